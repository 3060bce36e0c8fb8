/*
 * Shows the stored shortcuts and starts adding, editing and deleting them. A change in the manager
 * or the watcher queues a rebuild: an operation computes section models from both owners' lists,
 * then a task on the main queue swaps them in and builds the rows again. Deletions go through the
 * same queue as rebuilds. Queued work holds the manager strongly but the screen only weakly, so it
 * does not keep a closed screen alive.
 */
#include "Velmora/sirishortcuts/SiriShortcutListScreen.h"

#include "Velmora/sirishortcuts/AddSiriShortcutScreen.h"
#include "Velmora/sirishortcuts/SiriShortcutListCell.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

#include <iostream>

namespace velmora {

namespace {

// Takes a finished edit or add screen off its stack on the next turn: the button that
// finished it is on it.
void popOnNextTurn(AddSiriShortcutScreen& done) {
    std::weak_ptr<ui::Screen> weak = done.shared_from_this();
    platform::MainQueue::async([weak] {
        auto shown = weak.lock();
        auto* stack = shown ? shown->navigationStack() : nullptr;
        // Pops only while this screen is still on top; otherwise the pop would take off another
        // screen, for example when the user went back before this turn.
        if (stack && &stack->top() == shown.get()) stack->pop();
    });
}

// Shows the add screen over `window` in a window of its own, which its Save and Cancel
// close: it is a task of its own, not a page of what it was opened from.
void presentAddScreen(Gtk::Window& window, const std::shared_ptr<AddSiriShortcutScreen>& screen) {
    auto shown = ui::present(window, screen, ui::PresentationStyle::formSheet);
    // The screen stores the callbacks made here, so a strong reference in them would keep the
    // presentation alive as long as the screen.
    std::weak_ptr<ui::Presentation> weak = shown;
    auto close = [weak](AddSiriShortcutScreen&) {
        if (auto presentation = weak.lock()) presentation->dismiss();
    };
    screen->didFinish = close;
    screen->didCancel = close;
}

}  // namespace

SiriShortcutListScreen::SiriShortcutListScreen(std::shared_ptr<VoiceShortcutsManager> manager,
                                               std::shared_ptr<FileRepresentationWatcher> watcher)
    : ui::SectionedListScreen({localized(Localizable::siriShortcutListTitle()),
                               localized(Localizable::siriShortcutListEmptyAddButtonTitle()),
                               localized(Localizable::siriShortcutListEmptyTitle()),
                               localized(Localizable::siriShortcutListEmptyDescription()),
                               localized(Localizable::siriShortcutListLoadingTitle())},
                              std::make_unique<SiriShortcutListLoadingView>(), [this] { addSiriShortcut(); }),
      manager_(std::move(manager)),
      watcher_(std::move(watcher)) {}

SiriShortcutListScreen::~SiriShortcutListScreen() {
    // The watcher may be null, the manager may not: it is used without a check here and in
    // queueRefresh.
    if (watcher_) watcher_->removeObserver(this);
    manager_->removeObserver(this);
}

void SiriShortcutListScreen::viewDidAppear() {
    // Appearing again must not register the observers a second time or reload the store.
    if (registered_) return;
    registered_ = true;
    // The pointers passed below use the aliasing constructor of shared_ptr: they point to an
    // observer base but share the screen's own reference count. shared_from_this needs an existing
    // owner, so this cannot be done in the constructor.
    auto self = shared_from_this();
    if (watcher_) watcher_->addObserver(std::shared_ptr<FileRepresentationWatcherObserver>(self, this));
    manager_->addObserver(std::shared_ptr<VoiceShortcutsManagerObserver>(self, this));
    // Shows what the manager already holds without waiting for the reload.
    queueRefresh();
    // The reload tells this screen again, which rebuilds with what the store holds now.
    manager_->refresh();
}

void SiriShortcutListScreen::voiceShortcutsManagerDidUpdate(VoiceShortcutsManager& manager) {
    queueRefresh();
    // Said once, by the list: the store could not be read, where it went, and that the
    // list read before took its place.
    if (auto notice = manager.takeStoreNotice())
        showMessage(localized(Localizable::voiceShortcutStoreUnreadableAlertTitle()),
                    localizedFormat(Localizable::storeKeptAsideMessageFormat(), {notice->problem, notice->keptAs.string()}));
}

void SiriShortcutListScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList&) {
    // The list passed in is not used: the queued rebuild reads the watcher's list when it runs, so
    // several changes in a row end with the newest one.
    queueRefresh();
}

void SiriShortcutListScreen::queueRefresh() {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    // The operation gets its own references instead of `this`, as the screen may be gone by the
    // time it runs. The weak pointer is locked only in the task on the main queue.
    auto manager = manager_;
    auto watcher = watcher_;
    refreshListQueue_->addOperation([weak, manager, watcher] {
        // Both lists are copies taken under their owners' locks.
        auto sections = buildSiriShortcutSections(manager->voiceShortcuts(),
                                                  watcher ? watcher->fileRepresentations() : FileRepresentationList{});
        platform::MainQueue::async([weak, sections = std::move(sections)]() mutable {
            if (auto self = std::static_pointer_cast<SiriShortcutListScreen>(weak.lock()))
                self->setSectionModels(std::move(sections));
        });
    });
}

void SiriShortcutListScreen::setSectionModels(std::vector<SiriShortcutSectionModel> sections) {
    sectionModels_ = std::move(sections);
    showPage(sectionModels_.empty());
    showSections();
}

void SiriShortcutListScreen::showSections() {
    // Without this, each refresh would add its sections below the old ones.
    clearSections();
    for (const auto& section : sectionModels_) {
        auto& list = appendSection(section.sectionName, siriShortcutSectionFooter(section), section.sectionName);
        for (const auto& cellModel : section.cellModels) {
            auto* cell = Gtk::make_managed<SiriShortcutListCell>();
            cell->iconView().setScript(section.fileRepresentation);
            const std::string title = siriShortcutRowTitle(cellModel.invocationPhrase);
            cell->titleLabel().set_text(title);
            ui::setAccessibleLabel(*cell, title);
            cell->setShowsArguments(!cellModel.arguments.empty());
            cell->setArguments(cellModel.arguments);
            // A copy, since the actions below can run after sectionModels_ has been replaced.
            const auto shortcut = cellModel.voiceShortcut;
            addRowActions(*cell, "shortcut",
                          {{"edit", localized(Localizable::siriShortcutListEditActionTitle()), [this, shortcut] { edit(shortcut); }},
                           {"delete", localized(Localizable::siriShortcutListDeleteActionTitle()),
                            [this, identifier = shortcut.identifier] { remove(identifier); }}},
                          [this, identifier = shortcut.identifier] { remove(identifier); });
            list.append(*cell);
        }
        // The section is captured by value because a refresh replaces sectionModels_. One row is
        // appended per cell model, in order, so the row index is also the cell index: index 2
        // edits the third shortcut. GTK gives -1 for a row that is in no list; as a size_t that is
        // a huge number, which the bounds check turns away.
        list.signal_row_activated().connect([this, section](Gtk::ListBoxRow* row) {
            const auto index = static_cast<std::size_t>(row->get_index());
            if (index < section.cellModels.size()) edit(section.cellModels[index].voiceShortcut);
        });
    }
}

void SiriShortcutListScreen::addSiriShortcut() {
    auto* window = this->window();
    if (!window) return;
    presentAddScreen(*window, std::make_shared<AddSiriShortcutScreen>(manager_, watcher_));
}

void SiriShortcutListScreen::edit(const platform::VoiceShortcut& shortcut) {
    auto* stack = navigationStack();
    if (!stack) return;
    // The form takes over the shortcut's identifier, which makes isEditing() true; a form made for
    // a new shortcut has none.
    auto screen = std::make_shared<AddSiriShortcutScreen>(manager_, watcher_, AddSiriShortcutForm(shortcut));
    screen->didFinish = popOnNextTurn;
    screen->didCancel = popOnNextTurn;
    stack->push(screen);
}

void SiriShortcutListScreen::remove(const std::string& identifier) {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto manager = manager_;
    // Copied before the operation is queued, so the operation does not read sectionModels_ while
    // the main queue may be replacing it.
    auto shown = sectionModels_;
    // On the list's queue, after any rebuild queued before it: the row goes from the
    // store and from what the list shows, and the manager reloads the store.
    refreshListQueue_->addOperation([weak, manager, identifier, shown = std::move(shown)]() mutable {
        try {
            // The store comes first: the shown models are only trimmed once this call has returned
            // without throwing.
            manager->center().deleteVoiceShortcut(identifier);
        } catch (const std::exception& error) {
            // The row stays; the user is told why.
            std::cerr << "velmora: cannot delete the voice shortcut: " << error.what() << '\n';
            platform::MainQueue::async([weak, message = std::string(error.what())] {
                if (auto self = std::static_pointer_cast<SiriShortcutListScreen>(weak.lock()))
                    self->showMessage(localized(Localizable::siriShortcutListFailedDeletingAlertTitle()), message);
            });
            return;
        }
        auto sections = removingSiriShortcut(std::move(shown), identifier);
        platform::MainQueue::async([weak, sections = std::move(sections)]() mutable {
            if (auto self = std::static_pointer_cast<SiriShortcutListScreen>(weak.lock()))
                self->setSectionModels(std::move(sections));
        });
        // The reload comes back through voiceShortcutsManagerDidUpdate, whose rebuild from the
        // store replaces the trimmed copy shown in the meantime.
        manager->refresh();
    });
}

void showSiriShortcutList(ui::NavigationStack& stack, std::shared_ptr<VoiceShortcutsManager> manager,
                          std::shared_ptr<FileRepresentationWatcher> watcher) {
    stack.push(std::make_shared<SiriShortcutListScreen>(std::move(manager), std::move(watcher)));
}

void openVoiceShortcutsForScript(ui::NavigationStack& stack, const FileRepresentationPtr& script,
                                 std::shared_ptr<VoiceShortcutsManager> manager,
                                 std::shared_ptr<FileRepresentationWatcher> watcher) {
    if (!script || !manager) return;
    if (manager->scriptShortcut(script->fileName())) {
        showSiriShortcutList(stack, std::move(manager), std::move(watcher));
        return;
    }
    // The add screen opens in a window of its own over the one holding the top screen; it is not
    // pushed on the stack.
    auto* window = stack.top().window();
    if (!window) return;
    presentAddScreen(*window, std::make_shared<AddSiriShortcutScreen>(std::move(manager), std::move(watcher),
                                                                      AddSiriShortcutForm::forScript(script->fileName())));
}

}  // namespace velmora
