#pragma once
// The form on which the user creates or edits one scheduled script notification: the
// script it runs (chosen through the script picker when the list allows it), its title,
// subtitle and body, its schedule, sound and rich-content switch, its action buttons and
// its text arguments. Save schedules one request per trigger of the schedule and, when
// editing, removes the edited notification's requests afterwards; a failure is said in
// an alert and the form stays as it was. The test row sends the same content once, half
// a second later. Cancel runs `didCancel`; a save `didAddNotification`; whoever showed
// the screen closes it. An edited form refuses the window's own close (`shouldDismiss`).

#include "Velmora/notifications/model/AddNotificationForm.h"
#include "Velmora/notifications/model/NotificationSaving.h"
#include "Velmora/ui/KeyValueListView.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/storage/FileRepresentationWatcher.h"

#include <functional>

namespace velmora {

class AddNotificationScheduleCell;
class Localizable;
class TextFieldCell;

class AddNotificationScreen : public ui::Screen {
public:
    AddNotificationScreen(std::shared_ptr<FileRepresentationWatcher> watcher, FileRepresentationPtr fileRepresentation,
                          std::shared_ptr<UserNotificationManager> manager,
                          std::optional<GroupedUserNotification> groupedUserNotification, bool canPickScript,
                          std::shared_ptr<NotificationScheduling> scheduling = nullptr);
    ~AddNotificationScreen() override;
    Gtk::Widget& view() override { return scroller_; }

    std::function<void(AddNotificationScreen&)> didCancel, didAddNotification;

    const AddNotificationForm& form() const { return form_; }
    bool shouldDismiss() const { return !form_.didEdit(); }

    void addNotification();
    void sendTestNotification();

private:
    void build();
    // A section of the editor: header, list and footer.
    void appendSection(Gtk::ListBox& list, const Localizable& header, const Localizable& footer);
    // The texts, the schedule, the sound and the rich-content switch.
    void buildNotificationRows();
    void buildTestSection();
    void showScript();
    void showSchedule();
    void showSound();
    void showActions();
    void showTestNotification();
    void updateSaveButton();
    void pickScript();
    void editSchedule();
    void presentSoundPicker();
    void editAction(std::optional<std::size_t> index);
    void presentSchedulingError(const std::optional<UserNotificationManagerError>& error);

    std::shared_ptr<FileRepresentationWatcher> watcher_;
    FileRepresentationPtr fileRepresentation_;
    std::shared_ptr<NotificationScheduling> scheduling_;
    AddNotificationForm form_;
    TestNotificationSender tester_;
    bool saving_ = false;
    // Expires with the screen: what its rows post to the main queue checks it.
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
    Gtk::Button cancel_, save_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
    Gtk::ListBox scriptList_, notificationList_, actionsList_;
    KeyValueListView argumentsList_;
    Gtk::ListBox testList_;
    Gtk::Label* testFooter_ = nullptr;
    TextFieldCell* titleCell_ = nullptr;
    TextFieldCell* subtitleCell_ = nullptr;
    TextFieldCell* bodyCell_ = nullptr;
    AddNotificationScheduleCell* scheduleCell_ = nullptr;
    Gtk::Label soundDetail_;
    Gtk::Switch richSwitch_;
};

}  // namespace velmora
