#pragma once
// The schedule picker's inline date picker. Like wheels, each part of the value has a
// field of its own: year, month, day, hour and minute for a fixed date, hour and minute
// for a time of day, and the minute alone (00 to 59) for a minute of the hour. The owner
// chooses the mode, the earliest date and the value; each change the user makes is told
// to `didChangeDate` (with whether only the time of day counts) or `didSelectMinute`.
// Setting values from code tells nothing.

#include "Velmora/notifications/model/NotificationSchedulePickerModel.h"

#include <gtkmm.h>

#include <functional>
#include <optional>

namespace velmora {

class NotificationScheduleDatePickerCell : public Gtk::ListBoxRow {
public:
    using Mode = NotificationSchedulePickerModel::DatePickerMode;
    NotificationScheduleDatePickerCell();

    Mode mode() const { return mode_; }
    // Shows the fields of `mode` with `date` (local time), or the minute.
    void configure(Mode mode, double date, int minute, std::optional<double> minimumDate);
    Gtk::Revealer& revealer() { return revealer_; }

    std::function<void(double date, bool timeOfDay)> didChangeDate;
    std::function<void(int minute)> didSelectMinute;

private:
    void changed();

    Mode mode_ = Mode::dateAndTime;
    std::optional<double> minimumDate_;
    bool configuring_ = false;
    Gtk::Revealer revealer_;
    Gtk::Box fields_{Gtk::Orientation::HORIZONTAL, 6};
    Gtk::SpinButton year_, month_, day_, hour_, minute_, minuteOfHour_;
    Gtk::Label dateSeparator_{"–"}, timeSeparator_{":"};
};

}  // namespace velmora
