#include "Velmora/notifications/NotificationListScreen.h"

#include "Velmora/notifications/AddNotificationScreen.h"
#include "Velmora/notifications/EditableNotificationListCell.h"
#include "Velmora/notifications/NonEditableNotificationListCell.h"
#include "Velmora/notifications/model/NotificationDateText.h"
#include "Velmora/ui/ListEmptyView.h"
#include "Velmora/ui/SectionLabel.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/MainQueue.h"

namespace velmora {

NotificationListScreen::NotificationListScreen(std::shared_ptr<FileRepresentationWatcher> watcher,
                                               std::shared_ptr<UserNotificationManager> manager,
                                               FileRepresentationPtr fileRepresentation)
    : ui::Screen(localized(Localizable::notificationListTitle())),
      watcher_(std::move(watcher)),
      manager_(std::move(manager)),
      fileRepresentation_(std::move(fileRepresentation)) {
    add_ = ui::makeIconButton("list-add-symbolic", localized(Localizable::notificationListEmptyAddButtonTitle()));
    add_->signal_clicked().connect([this] { addNotification(); });
    addEndButton(*add_);

    empty_ = std::make_unique<ListEmptyView>();
    empty_->titleLabel().set_text(localized(Localizable::notificationListEmptyTitle()));
    empty_->descriptionLabel().set_text(localized(Localizable::notificationListEmptyDescription()));
    empty_->setAddButtonTitle(localized(Localizable::notificationListEmptyAddButtonTitle()));
    empty_->addButton().signal_clicked().connect([this] { addNotification(); });

    sections_.set_margin_start(16);
    sections_.set_margin_end(16);
    sections_.set_margin_top(6);
    sections_.set_margin_bottom(16);
    scroller_.set_child(sections_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // Titled pages: GTK names an untitled page after its type to a screen reader. Until
    // the first list is built the screen shows nothing.
    pages_.add(loading_, "loading", localized(Localizable::notificationListTitle()));
    pages_.add(*empty_, "empty", localized(Localizable::notificationListEmptyTitle()));
    pages_.add(scroller_, "list", localized(Localizable::notificationListTitle()));
    pages_.set_visible_child("loading");
    pages_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    pages_.set_transition_duration(200);
    pages_.set_vexpand(true);
    pages_.set_size_request(440, 480);
}

NotificationListScreen::~NotificationListScreen() {
    if (watcher_) watcher_->removeObserver(this);
    if (registered_) manager_->removeObserver(std::shared_ptr<UserNotificationManagerObserver>(std::shared_ptr<void>(), this));
    if (menu_) menu_->unparent();
}

void NotificationListScreen::viewDidAppear() {
    if (registered_) return;
    registered_ = true;
    auto self = shared_from_this();
    if (watcher_) watcher_->addObserver(std::shared_ptr<FileRepresentationWatcherObserver>(self, this));
    manager_->addObserver(std::shared_ptr<UserNotificationManagerObserver>(self, this));
    // The refresh tells this screen, which builds its first list.
    manager_->refresh();
}

void NotificationListScreen::userNotificationManagerDidUpdate(UserNotificationManager& manager,
                                                              const std::vector<GroupedUserNotification>& notifications) {
    queueRefresh(notifications);
    if (auto notice = manager.takeStoreNotice())
        showMessage(localized(Localizable::notificationStoreUnreadableAlertTitle()),
                    localizedFormat(Localizable::storeKeptAsideMessageFormat(), {notice->problem, notice->keptAs.string()}));
}

void NotificationListScreen::showMessage(const std::string& title, const std::string& message) {
    auto* window = this->window();
    if (!window) return;
    auto alert = ui::AlertWindow::create(title, message);
    alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel, std::function<void()>());
    alert->present(ui::topWindow(*window));
}

void NotificationListScreen::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList&) {
    // The manager's list is only read on the main thread, where it is replaced.
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    platform::MainQueue::async([weak] {
        if (auto self = std::static_pointer_cast<NotificationListScreen>(weak.lock()))
            self->queueRefresh(self->manager_->groupedUserNotifications());
    });
}

void NotificationListScreen::queueRefresh(std::vector<GroupedUserNotification> groups) {
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    auto watcher = watcher_;
    std::optional<std::string> only;
    if (fileRepresentation_) only = fileRepresentation_->fileName();
    refreshListQueue_->addOperation([weak, watcher, only, groups = std::move(groups)] {
        // The watcher's list is a copy taken under its lock.
        auto scripts = watcher ? watcher->fileRepresentations() : FileRepresentationList{};
        auto sections = buildNotificationListSections(only ? notificationsOfScript(groups, *only) : groups, scripts);
        platform::MainQueue::async([weak, sections = std::move(sections)]() mutable {
            if (auto self = std::static_pointer_cast<NotificationListScreen>(weak.lock()))
                self->setSectionModels(std::move(sections));
        });
    });
}

void NotificationListScreen::setSectionModels(std::vector<NotificationListSectionModel> sections) {
    sectionModels_ = std::move(sections);
    showSections();
    pages_.set_visible_child(sectionModels_.empty() ? "empty" : "list");
    // The list fades in the first time only.
    pages_.set_transition_type(Gtk::StackTransitionType::NONE);
}

void NotificationListScreen::showSections() {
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
        if (section.sectionName) sections_.append(*sectionLabel(*section.sectionName, true));
        auto* list = Gtk::make_managed<Gtk::ListBox>();
        list->add_css_class("boxed-list");
        list->set_selection_mode(Gtk::SelectionMode::NONE);
        const std::string footer = notificationListSectionFooter(section);
        ui::setAccessibleLabel(*list, section.sectionName.value_or(footer));
        if (!section.sectionName) list->set_margin_top(12);
        for (const auto& cellModel : section.cellModels) {
            Gtk::ListBoxRow* row = nullptr;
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
                cell->setShowsDisclosureIndicator(cellModel.fileRepresentation != nullptr);
                cell->set_activatable(cellModel.fileRepresentation != nullptr);
                row = cell;
            } else {
                auto* cell = Gtk::make_managed<NonEditableNotificationListCell>();
                cell->titleLabel().set_text(cellModel.title.value_or(""));
                showLine(cell->subtitleLabel(), cellModel.subtitle);
                showLine(cell->bodyLabel(), cellModel.body);
                showLine(cell->nextEventDateLabel(), date);
                showLine(cell->frequencyLabel(), notificationListFrequencyText(cellModel, false));
                row = cell;
            }
            // A screen reader names the row by what it shows first.
            ui::setAccessibleLabel(*row, cellModel.title.value_or(cellModel.body.value_or(cellModel.subtitle.value_or(""))));
            const auto identifiers = cellModel.notificationIdentifiers;
            auto click = Gtk::GestureClick::create();
            click->set_button(GDK_BUTTON_SECONDARY);
            click->signal_pressed().connect([this, row, identifiers](int, double x, double y) {
                showContextMenu(*row, identifiers, x, y);
            });
            row->add_controller(click);
            auto keys = Gtk::EventControllerKey::create();
            keys->signal_key_pressed().connect(
                [this, identifiers](guint key, guint, Gdk::ModifierType) {
                    if (key != GDK_KEY_Delete && key != GDK_KEY_KP_Delete && key != GDK_KEY_BackSpace) return false;
                    remove(identifiers);
                    return true;
                },
                false);
            row->add_controller(keys);
            list->append(*row);
        }
        list->signal_row_activated().connect([this, section](Gtk::ListBoxRow* row) {
            const auto index = static_cast<std::size_t>(row->get_index());
            if (section.isEditable && index < section.cellModels.size()) edit(section.cellModels[index]);
        });
        sections_.append(*list);
        if (!footer.empty()) sections_.append(*sectionLabel(footer, false));
    }
}

void NotificationListScreen::showContextMenu(Gtk::Widget& row, const std::vector<std::string>& identifiers, double x, double y) {
    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("remove", [this, identifiers] { remove(identifiers); });
    auto model = Gio::Menu::create();
    model->append(localized(Localizable::notificationListRemoveSwipeActionTitle()), "notification.remove");
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
        menu_->set_parent(sections_);
        menu_->set_has_arrow(false);
    }
    menu_->set_menu_model(model);
    menu_->insert_action_group("notification", actions);
    double atX = x, atY = y;
    row.translate_coordinates(sections_, x, y, atX, atY);
    Gdk::Rectangle at(static_cast<int>(atX), static_cast<int>(atY), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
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
    auto sections = removingNotification(sectionModels_, identifiers);
    // Rebuilt on the next turn: the menu or key handler that asked is on the row.
    std::weak_ptr<ui::Screen> weak = weak_from_this();
    platform::MainQueue::async([weak, sections = std::move(sections)]() mutable {
        if (auto self = std::static_pointer_cast<NotificationListScreen>(weak.lock())) self->setSectionModels(std::move(sections));
    });
}

void NotificationListScreen::addNotification() {
    presentEditor(fileRepresentation_, std::nullopt, fileRepresentation_ == nullptr);
}

void NotificationListScreen::edit(const NotificationListCellModel& cell) {
    if (!cell.fileRepresentation) return;
    presentEditor(cell.fileRepresentation, cell.groupedUserNotification, false);
}

void NotificationListScreen::presentEditor(FileRepresentationPtr script, std::optional<GroupedUserNotification> group,
                                           bool canPickScript) {
    auto* window = this->window();
    if (!window) return;
    auto screen = std::make_shared<AddNotificationScreen>(watcher_, std::move(script), manager_, std::move(group), canPickScript);
    auto shown = ui::present(*window, screen, ui::PresentationStyle::formSheet);
    std::weak_ptr<ui::Presentation> weakShown = shown;
    // An edited form is left by Cancel or Save only.
    shown->shouldDismiss = [weakScreen = std::weak_ptr<AddNotificationScreen>(screen)] {
        auto editor = weakScreen.lock();
        return !editor || editor->shouldDismiss();
    };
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
    if (!script || !manager) return;
    stack.push(std::make_shared<NotificationListScreen>(std::move(watcher), std::move(manager), script));
}

}  // namespace velmora
