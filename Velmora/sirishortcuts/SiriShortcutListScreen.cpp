#include "Velmora/sirishortcuts/SiriShortcutListScreen.h"

#include "Velmora/ui/ListEmptyView.h"
#include "Velmora/sirishortcuts/AddSiriShortcutScreen.h"
#include "Velmora/ui/SectionLabel.h"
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
        if (stack && &stack->top() == shown.get()) stack->pop();
    });
}

}  // namespace

SiriShortcutListScreen::SiriShortcutListScreen(std::shared_ptr<VoiceShortcutsManager> manager,
                                               std::shared_ptr<FileRepresentationWatcher> watcher)
    : ui::Screen(localized(Localizable::siriShortcutListTitle())), manager_(std::move(manager)), watcher_(std::move(watcher)) {
    add_ = ui::makeIconButton("list-add-symbolic", localized(Localizable::siriShortcutListEmptyAddButtonTitle()));
    add_->signal_clicked().connect([this] { addSiriShortcut(); });
    addEndButton(*add_);

    loading_ = std::make_unique<SiriShortcutListLoadingView>();
    empty_ = std::make_unique<ListEmptyView>();
    empty_->titleLabel().set_text(localized(Localizable::siriShortcutListEmptyTitle()));
    empty_->descriptionLabel().set_text(localized(Localizable::siriShortcutListEmptyDescription()));
    empty_->setAddButtonTitle(localized(Localizable::siriShortcutListEmptyAddButtonTitle()));
    empty_->addButton().signal_clicked().connect([this] { addSiriShortcut(); });

    sections_.set_margin_start(16);
    sections_.set_margin_end(16);
    sections_.set_margin_top(6);
    sections_.set_margin_bottom(16);
    scroller_.set_child(sections_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Titled pages: GTK names an untitled page after its type to a screen reader.
    pages_.add(*loading_, "loading", localized(Localizable::siriShortcutListLoadingTitle()));
    pages_.add(*empty_, "empty", localized(Localizable::siriShortcutListEmptyTitle()));
    pages_.add(scroller_, "list", localized(Localizable::siriShortcutListTitle()));
    pages_.set_visible_child("loading");
    pages_.set_vexpand(true);
    pages_.set_size_request(440, 480);
}

SiriShortcutListScreen::~SiriShortcutListScreen() {
    if (watcher_) watcher_->removeObserver(this);
    manager_->removeObserver(this);
    if (menu_) menu_->unparent();
}

void SiriShortcutListScreen::viewDidAppear() {
    if (registered_) return;
    registered_ = true;
    auto self = shared_from_this();
    if (watcher_) watcher_->addObserver(std::shared_ptr<FileRepresentationWatcherObserver>(self, this));
    manager_->addObserver(std::shared_ptr<VoiceShortcutsManagerObserver>(self, this));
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

void SiriShortcutListScreen::showMessage(const std::string& title, const std::string& message) {
    auto* window = this->window();
    if (!window) return;
    auto alert = ui::AlertWindow::create(title, message);
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    alert->present(ui::topWindow(*window));
}

void SiriShortcutListScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList&) {
    queueRefresh();
}

void SiriShortcutListScreen::queueRefresh() {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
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
    pages_.set_visible_child(sectionModels_.empty() ? "empty" : "list");
    showSections();
}

void SiriShortcutListScreen::showSections() {
    // The menu hangs from the list's box, which stays, not from a row about to go: a
    // popover taken from its row while it closes leaves GTK asking a surface that is gone
    // where the pointer is.
    if (menu_) menu_->popdown();
    for (auto* child = sections_.get_first_child(); child;) {
        auto* next = child->get_next_sibling();
        if (child != menu_) sections_.remove(*child);
        child = next;
    }
    for (const auto& section : sectionModels_) {
        sections_.append(*sectionLabel(section.sectionName, true));
        auto* list = Gtk::make_managed<Gtk::ListBox>();
        list->add_css_class("boxed-list");
        list->set_selection_mode(Gtk::SelectionMode::NONE);
        ui::setAccessibleLabel(*list, section.sectionName);
        for (const auto& cellModel : section.cellModels) {
            auto* cell = Gtk::make_managed<SiriShortcutListCell>();
            cell->iconView().setScript(section.fileRepresentation);
            const std::string title = siriShortcutRowTitle(cellModel.invocationPhrase);
            cell->titleLabel().set_text(title);
            ui::setAccessibleLabel(*cell, title);
            cell->setShowsArguments(!cellModel.arguments.empty());
            cell->setArguments(cellModel.arguments);
            const auto shortcut = cellModel.voiceShortcut;
            auto click = Gtk::GestureClick::create();
            click->set_button(GDK_BUTTON_SECONDARY);
            click->signal_pressed().connect([this, cell, shortcut](int, double x, double y) {
                showContextMenu(*cell, shortcut, x, y);
            });
            cell->add_controller(click);
            auto keys = Gtk::EventControllerKey::create();
            keys->signal_key_pressed().connect(
                [this, shortcut](guint key, guint, Gdk::ModifierType) {
                    if (key != GDK_KEY_Delete && key != GDK_KEY_KP_Delete && key != GDK_KEY_BackSpace) return false;
                    remove(shortcut.identifier);
                    return true;
                },
                false);
            cell->add_controller(keys);
            list->append(*cell);
        }
        list->signal_row_activated().connect([this, section](Gtk::ListBoxRow* row) {
            const auto index = static_cast<std::size_t>(row->get_index());
            if (index < section.cellModels.size()) edit(section.cellModels[index].voiceShortcut);
        });
        sections_.append(*list);
        if (auto footer = siriShortcutSectionFooter(section); !footer.empty()) sections_.append(*sectionLabel(footer, false));
    }
}

void SiriShortcutListScreen::showContextMenu(Gtk::Widget& row, const platform::VoiceShortcut& shortcut, double x, double y) {
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("edit", [this, shortcut] { edit(shortcut); });
    actions->add_action("delete", [this, identifier = shortcut.identifier] { remove(identifier); });
    auto model = Gio::Menu::create();
    model->append(localized(Localizable::siriShortcutListEditActionTitle()), "shortcut.edit");
    model->append(localized(Localizable::siriShortcutListDeleteActionTitle()), "shortcut.delete");
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
        menu_->set_parent(sections_);
        menu_->set_has_arrow(false);
    }
    menu_->set_menu_model(model);
    menu_->insert_action_group("shortcut", actions);
    double atX = x, atY = y;
    row.translate_coordinates(sections_, x, y, atX, atY);
    Gdk::Rectangle at(static_cast<int>(atX), static_cast<int>(atY), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
}

void SiriShortcutListScreen::addSiriShortcut() {
    auto* window = this->window();
    if (!window) return;
    auto screen = std::make_shared<AddSiriShortcutScreen>(manager_, watcher_);
    auto shown = ui::present(*window, screen, ui::PresentationStyle::formSheet);
    std::weak_ptr<ui::Presentation> weak = shown;
    auto close = [weak](AddSiriShortcutScreen&) {
        if (auto presentation = weak.lock()) presentation->dismiss();
    };
    screen->didFinish = close;
    screen->didCancel = close;
}

void SiriShortcutListScreen::edit(const platform::VoiceShortcut& shortcut) {
    auto* stack = navigationStack();
    if (!stack) return;
    auto screen = std::make_shared<AddSiriShortcutScreen>(manager_, watcher_, AddSiriShortcutForm(shortcut));
    screen->didFinish = popOnNextTurn;
    screen->didCancel = popOnNextTurn;
    stack->push(screen);
}

void SiriShortcutListScreen::remove(const std::string& identifier) {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto manager = manager_;
    auto shown = sectionModels_;
    // On the list's queue, after any rebuild queued before it: the row goes from the
    // store and from what the list shows, and the manager reloads the store.
    refreshListQueue_->addOperation([weak, manager, identifier, shown = std::move(shown)]() mutable {
        try {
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
    auto screen = std::make_shared<AddSiriShortcutScreen>(std::move(manager), std::move(watcher),
                                                          AddSiriShortcutForm::forScript(script->fileName()));
    screen->didFinish = popOnNextTurn;
    screen->didCancel = popOnNextTurn;
    stack.push(screen);
}

}  // namespace velmora
