/*
 * Keeps a page of notification rows in step with two sources, the notification manager and the
 * script watcher. A change in either goes through queueRefresh, which builds section models on the
 * screen's queue and hands them to setSectionModels on the main queue, where the widgets are
 * rebuilt. The screen registers as an observer when it first appears, not in its constructor, so
 * it must be owned by a shared_ptr by then. Adding and editing share one editor sheet, and a
 * removal updates the page at once without waiting for the manager's refresh. The two free
 * functions push the screen, with or without a script to limit it to.
 */
#include "Velmora/notifications/NotificationListScreen.h"

#include "Velmora/notifications/AddNotificationScreen.h"
#include "Velmora/notifications/EditableNotificationListCell.h"
#include "Velmora/notifications/NonEditableNotificationListCell.h"
#include "Velmora/notifications/model/NotificationDateText.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

NotificationListScreen::NotificationListScreen(std::shared_ptr<FileRepresentationWatcher> watcher,
                                               std::shared_ptr<UserNotificationManager> manager,
                                               FileRepresentationPtr fileRepresentation)
    : ui::SectionedListScreen({localized(Localizable::notificationListTitle()),
                               localized(Localizable::notificationListEmptyAddButtonTitle()),
                               localized(Localizable::notificationListEmptyTitle()),
                               localized(Localizable::notificationListEmptyDescription()),
                               localized(Localizable::notificationListTitle())},
                              nullptr, [this] { addNotification(); }),
      watcher_(std::move(watcher)),
      manager_(std::move(manager)),
      fileRepresentation_(std::move(fileRepresentation)) {
    // The first list fades in over the blank page.
    pages().set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    pages().set_transition_duration(200);
}

// shared_from_this cannot be used in a destructor, so the manager is given a shared_ptr that owns
// nothing: it is built from an empty one and carries only this screen's address. `registered_`
// skips the manager when the screen never appeared.
NotificationListScreen::~NotificationListScreen() {
    if (watcher_) watcher_->removeObserver(this);
    if (registered_) manager_->removeObserver(std::shared_ptr<UserNotificationManagerObserver>(std::shared_ptr<void>(), this));
}

// Appearing again, for example after a page pushed on top is left, must not register the observers
// twice, so only the first call does anything.
void NotificationListScreen::viewDidAppear() {
    if (registered_) return;
    registered_ = true;
    // One owner gives both observer pointers: each shares the screen's reference count but points
    // at a different base class. Both are added before the refresh below, which could otherwise
    // finish with nobody to tell.
    auto self = shared_from_this();
    if (watcher_) watcher_->addObserver(std::shared_ptr<FileRepresentationWatcherObserver>(self, this));
    manager_->addObserver(std::shared_ptr<UserNotificationManagerObserver>(self, this));
    // The refresh tells this screen, which builds its first list.
    manager_->refresh();
}

void NotificationListScreen::userNotificationManagerDidUpdate(UserNotificationManager& manager,
                                                              const std::vector<GroupedUserNotification>& notifications) {
    // The list is taken as an argument and copied, so the rebuild does not depend on the manager
    // keeping it unchanged.
    queueRefresh(notifications);
    if (auto notice = manager.takeStoreNotice())
        showMessage(localized(Localizable::notificationStoreUnreadableAlertTitle()),
                    localizedFormat(Localizable::storeKeptAsideMessageFormat(), {notice->problem, notice->keptAs.string()}));
}

void NotificationListScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList&) {
    // The manager's list is only read on the main thread, where it is replaced.
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    // Holds the screen weakly, as it may be gone by the time the main queue runs this. In that
    // case nothing is queued.
    platform::MainQueue::async([weak] {
        if (auto self = std::static_pointer_cast<NotificationListScreen>(weak.lock()))
            self->queueRefresh(self->manager_->groupedUserNotifications());
    });
}

// Takes its own copy of the groups and moves it into the operation. The operation captures no
// `this`: what it needs from the screen (the watcher, the file name, a weak pointer) is copied
// here first, so the screen can go away while it runs.
void NotificationListScreen::queueRefresh(std::vector<GroupedUserNotification> groups) {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto watcher = watcher_;
    std::optional<std::string> only;
    // Without a script `only` stays empty and every group is listed. With one, the groups are cut
    // down to that script's file name before sections are built.
    if (fileRepresentation_) only = fileRepresentation_->fileName();
    refreshListQueue_->addOperation([weak, watcher, only, groups = std::move(groups)] {
        // The watcher's list is a copy taken under its lock.
        auto scripts = watcher ? watcher->fileRepresentations() : FileRepresentationList{};
        auto sections = buildNotificationListSections(only ? notificationsOfScript(groups, *only) : groups, scripts);
        // Widgets may be touched on the main thread only, so the finished sections travel back
        // there. The lambda is mutable so that it can move them out instead of copying them.
        platform::MainQueue::async([weak, sections = std::move(sections)]() mutable {
            if (auto self = std::static_pointer_cast<NotificationListScreen>(weak.lock()))
                self->setSectionModels(std::move(sections));
        });
    });
}

// Every rebuild ends here, whether it comes from the queue or from a removal. The models are
// replaced first because showSections reads them.
void NotificationListScreen::setSectionModels(std::vector<NotificationListSectionModel> sections) {
    sectionModels_ = std::move(sections);
    showSections();
    // An empty list selects the empty view. The switch comes before the transition is turned off
    // below, so the first one still crossfades.
    showPage(sectionModels_.empty());
    // The list fades in the first time only.
    pages().set_transition_type(Gtk::StackTransitionType::NONE);
}

// Throws all rows away and makes them anew in the order of the models, so no row state survives a
// rebuild.
void NotificationListScreen::showSections() {
    clearSections();
    for (const auto& section : sectionModels_) {
        // A section without a name is called by its footer text for screen readers.
        auto& list = appendSection(section.sectionName, notificationListSectionFooter(section),
                                   section.sectionName.value_or(notificationListSectionFooter(section)));
        for (const auto& cellModel : section.cellModels) {
            Gtk::ListBoxRow* row = nullptr;
            // Worked out once for both kinds of row. A notification with no next trigger gives no
            // date.
            const std::optional<std::string> date =
                cellModel.nextTriggerDate ? std::optional(notificationEntireDateText(*cellModel.nextTriggerDate)) : std::nullopt;
            if (section.isEditable) {
                auto* cell = Gtk::make_managed<EditableNotificationListCell>();
                cell->iconView().setScript(section.fileRepresentation);
                showLine(cell->titleLabel(), cellModel.title);
                showLine(cell->subtitleLabel(), cellModel.subtitle);
                showLine(cell->bodyLabel(), cellModel.body);
                showLine(cell->nextEventDateLabel(), date);
                showLine(cell->frequencyLabel(), notificationListFrequencyText(cellModel, true));
                // A row can be in an editable section and still have no script. It then shows no
                // arrow and cannot be activated; edit() checks the same condition.
                cell->setShowsDisclosureIndicator(cellModel.fileRepresentation != nullptr);
                cell->set_activatable(cellModel.fileRepresentation != nullptr);
                row = cell;
            } else {
                auto* cell = Gtk::make_managed<NonEditableNotificationListCell>();
                showLine(cell->titleLabel(), cellModel.title);
                showLine(cell->subtitleLabel(), cellModel.subtitle);
                showLine(cell->bodyLabel(), cellModel.body);
                showLine(cell->nextEventDateLabel(), date);
                showLine(cell->frequencyLabel(), notificationListFrequencyText(cellModel, false));
                row = cell;
            }
            // A screen reader names the row by what it shows first.
            ui::setAccessibleLabel(*row, firstShownText({cellModel.title, cellModel.body, cellModel.subtitle}));
            // Copied into the handlers below, so a removal still names the right requests after
            // `sectionModels_` has been replaced.
            const auto identifiers = cellModel.notificationIdentifiers;
            addRowActions(*row, "notification",
                          {{"remove", localized(Localizable::notificationListRemoveSwipeActionTitle()),
                            [this, identifiers] { remove(identifiers); }}},
                          [this, identifiers] { remove(identifiers); });
            list.append(*row);
        }
        // Rows are appended in the order of `cellModels`, so a row's index is also its model's:
        // the third row has index 2 and opens cellModels[2]. The handler keeps its own copy of the
        // section, which stays matched to this list's rows even when the screen's models change.
        list.signal_row_activated().connect([this, section](Gtk::ListBoxRow* row) {
            const auto index = static_cast<std::size_t>(row->get_index());
            if (section.isEditable && index < section.cellModels.size()) edit(section.cellModels[index]);
        });
    }
}

void NotificationListScreen::remove(const std::vector<std::string>& identifiers) {
    // By the row's identifiers, never by its place: a rebuild may have moved it. The
    // refresh runs after the removal on the centre's queue, so no later rebuild (a script
    // renamed, say) brings the row back, and a script's settings count it gone. A removal
    // that fails says why; the refresh then shows the row again.
    std::weak_ptr<ui::Screen> weakSelf = weak_from_this();
    manager_->removePendingNotifications(identifiers, [weakSelf](const std::string& failure) {
        if (auto self = std::static_pointer_cast<NotificationListScreen>(weakSelf.lock()))
            self->showMessage(localized(Localizable::notificationListFailedRemovingAlertTitle()), failure);
    });
    manager_->refresh();
    // A copy of the current models without the removed row, so the page need not wait for the
    // manager to answer.
    auto sections = removingNotification(sectionModels_, identifiers);
    // Rebuilt on the next turn: the menu or key handler that asked is on the row.
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    platform::MainQueue::async([weak, sections = std::move(sections)]() mutable {
        if (auto self = std::static_pointer_cast<NotificationListScreen>(weak.lock())) self->setSectionModels(std::move(sections));
    });
}

// With a script the new notification is for that script and the choice is locked. Without one the
// editor starts with no script and lets the user pick.
void NotificationListScreen::addNotification() {
    presentEditor(fileRepresentation_, std::nullopt, fileRepresentation_ == nullptr);
}

// The script cannot be changed while editing, as `canPickScript` is false here.
void NotificationListScreen::edit(const NotificationListCellModel& cell) {
    if (!cell.fileRepresentation) return;
    presentEditor(cell.fileRepresentation, cell.groupedUserNotification, false);
}

// No group means a new notification, a group means editing that one. Does nothing while the screen
// is not in a window, as the sheet needs one to be shown on.
void NotificationListScreen::presentEditor(FileRepresentationPtr script, std::optional<GroupedUserNotification> group,
                                           bool canPickScript) {
    auto* window = this->window();
    if (!window) return;
    auto screen = std::make_shared<AddNotificationScreen>(watcher_, std::move(script), manager_, std::move(group), canPickScript);
    auto shown = ui::present(*window, screen, ui::PresentationStyle::formSheet);
    // The callbacks below are stored on the editor screen. A weak pointer keeps them from holding
    // the presentation alive.
    std::weak_ptr<ui::Presentation> weakShown = shown;
    // An edited form is left by Cancel or Save only.
    shown->shouldDismiss = [weakScreen = std::weak_ptr<AddNotificationScreen>(screen)] {
        // If the editor is already gone, nothing is left to lose and the sheet may close.
        auto editor = weakScreen.lock();
        return !editor || editor->shouldDismiss();
    };
    // Captured by itself rather than through `this`, so saving still refreshes the manager if the
    // list has been closed meanwhile.
    auto manager = manager_;
    screen->didCancel = [weakShown](AddNotificationScreen&) {
        if (auto presentation = weakShown.lock()) presentation->dismiss();
    };
    screen->didAddNotification = [weakShown, manager](AddNotificationScreen&) {
        manager->refresh();
        if (auto presentation = weakShown.lock()) presentation->dismiss();
    };
}

void showNotificationList(ui::NavigationStack& stack, std::shared_ptr<FileRepresentationWatcher> watcher,
                          std::shared_ptr<UserNotificationManager> manager) {
    stack.push(std::make_shared<NotificationListScreen>(std::move(watcher), std::move(manager)));
}

void showNotificationListForScript(ui::NavigationStack& stack, const FileRepresentationPtr& script,
                                   std::shared_ptr<FileRepresentationWatcher> watcher,
                                   std::shared_ptr<UserNotificationManager> manager) {
    // A null script would make the screen list every notification, so nothing is pushed then.
    if (!script || !manager) return;
    stack.push(std::make_shared<NotificationListScreen>(std::move(watcher), std::move(manager), script));
}

}  // namespace velmora
