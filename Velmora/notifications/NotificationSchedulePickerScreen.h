#pragma once
// Where the user decides when a script notification fires: the repeat section (its title
// row showing the frequency, the inline frequency picker and, for selected days, the
// seven weekday rows) and the date section (its title row showing the date, time or
// minute, and the inline date picker), with the next fire date under it. The inline
// pickers open and close as revealers below their title rows, one at a time. Every change
// is handed to `didChangeSchedule` as a whole schedule at once; there is no Done, the
// user goes Back.

#include "Velmora/notifications/model/NotificationSchedulePickerModel.h"
#include "Velmora/ui/Screen.h"

#include <functional>

namespace velmora {

class NotificationScheduleDatePickerCell;
class NotificationScheduleFrequencyPickerCell;

class NotificationSchedulePickerScreen : public ui::Screen {
public:
    explicit NotificationSchedulePickerScreen(const UserNotificationSchedule& schedule);
    Gtk::Widget& view() override { return scroller_; }

    std::function<void(const UserNotificationSchedule&)> didChangeSchedule;
    const NotificationSchedulePickerModel& model() const { return model_; }

private:
    void update();
    void handBack(const UserNotificationSchedule& schedule);

    NotificationSchedulePickerModel model_;
    bool updating_ = false;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
    Gtk::ListBox repeatList_, dateList_;
    // In the title rows' lines.
    Gtk::Label* frequencyValue_ = nullptr;
    Gtk::Label* dateTitle_ = nullptr;
    Gtk::Label* dateValue_ = nullptr;
    Gtk::Label footer_;
    Gtk::Button* repeatTitle_ = nullptr;
    Gtk::Button* dateTitleButton_ = nullptr;
    NotificationScheduleFrequencyPickerCell* frequencyPicker_ = nullptr;
    NotificationScheduleDatePickerCell* datePicker_ = nullptr;
    std::vector<std::pair<UserNotificationSchedule::Day, Gtk::CheckButton*>> dayRows_;
};

}  // namespace velmora
