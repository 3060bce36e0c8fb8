#pragma once
// The schedule picker's inline frequency picker: the seven repeat frequencies as one
// group of choices, in the order none, hourly, daily, weekly, monthly, yearly, selected
// days. Choosing one tells `didSelectFrequency`; selecting from code tells nothing.

#include "VelmoraKit/notifications/UserNotificationSchedule.h"

#include <gtkmm.h>

#include <functional>

namespace velmora {

class NotificationScheduleFrequencyPickerCell : public Gtk::ListBoxRow {
public:
    NotificationScheduleFrequencyPickerCell();

    const std::vector<UserNotificationSchedule::Frequency>& frequencies() const { return UserNotificationSchedule::allFrequencies(); }
    void select(UserNotificationSchedule::Frequency frequency);
    Gtk::Revealer& revealer() { return revealer_; }

    std::function<void(UserNotificationSchedule::Frequency)> didSelectFrequency;

private:
    bool selecting_ = false;
    Gtk::Revealer revealer_;
    Gtk::Box choices_{Gtk::Orientation::VERTICAL, 2};
    std::vector<Gtk::CheckButton*> buttons_;
};

}  // namespace velmora
