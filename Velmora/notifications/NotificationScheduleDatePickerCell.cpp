/*
 * Turns a group of spin buttons into a date, a time of day or a minute. configure() picks the
 * visible fields and fills them, and must be called whenever the mode, the value or the earliest
 * date changes. Edits to the date and time fields go through changed(), which reads the fields
 * together and reports one Unix time, while the minute field reports directly. A flag set during
 * configure() keeps the value changes made there from being reported as the user's.
 */
#include "Velmora/notifications/NotificationScheduleDatePickerCell.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

#include <glib.h>

#include <cmath>
#include <cstdio>

namespace velmora {

namespace {

// The spin button starts at `lower`. With `padded`, numbers below ten get a leading zero, so 7 is
// shown as "07".
void setUpSpin(Gtk::SpinButton& spin, double lower, double upper, const std::string& name, bool padded) {
    spin.set_adjustment(Gtk::Adjustment::create(lower, lower, upper, 1, 5, 0));
    spin.set_numeric(true);
    // Stepping past an end goes on at the other: minute 59 is followed by 0. The other fields do
    // not move with it.
    spin.set_wrap(true);
    spin.set_width_chars(upper > 100 ? 4 : 2);
    spin.set_orientation(Gtk::Orientation::VERTICAL);
    ui::setAccessibleLabel(spin, name);
    if (padded)
        spin.signal_output().connect(
            [&spin] {
                char text[8];
                std::snprintf(text, sizeof text, "%02d", static_cast<int>(std::lround(spin.get_value())));
                spin.set_text(text);
                // True tells GTK the text is already set, so it does not write its own unpadded
                // number over it.
                return true;
            },
            false);
}

}  // namespace

NotificationScheduleDatePickerCell::NotificationScheduleDatePickerCell() {
    setUpSpin(year_, 1970, 9999, localized(Localizable::notificationScheduleDatePickerYearTitle()), false);
    setUpSpin(month_, 1, 12, localized(Localizable::notificationScheduleDatePickerMonthTitle()), false);
    setUpSpin(day_, 1, 31, localized(Localizable::notificationScheduleDatePickerDayTitle()), false);
    setUpSpin(hour_, 0, 23, localized(Localizable::notificationScheduleDatePickerHourTitle()), true);
    setUpSpin(minute_, 0, 59, localized(Localizable::notificationScheduleDatePickerMinuteTitle()), true);
    setUpSpin(minuteOfHour_, 0, 59, localized(Localizable::notificationSchedulePickerMinuteOfHourTitle()), true);
    ui::hideFromScreenReaders(dateSeparator_);
    ui::hideFromScreenReaders(timeSeparator_);
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&year_, &month_, &day_, &dateSeparator_, &hour_,
                                                                  &timeSeparator_, &minute_, &minuteOfHour_}) {
        widget->set_valign(Gtk::Align::CENTER);
        fields_.append(*widget);
    }
    // The minute of the hour is left out, as it has its own callback and no date.
    for (auto* spin : {&year_, &month_, &day_, &hour_, &minute_})
        spin->signal_value_changed().connect([this] { changed(); });
    minuteOfHour_.signal_value_changed().connect([this] {
        if (!configuring_ && didSelectMinute) didSelectMinute(static_cast<int>(std::lround(minuteOfHour_.get_value())));
    });
    fields_.set_halign(Gtk::Align::CENTER);
    fields_.set_margin_top(8);
    fields_.set_margin_bottom(8);
    revealer_.set_child(fields_);
    revealer_.set_transition_type(Gtk::RevealerTransitionType::SLIDE_DOWN);
    set_child(revealer_);
    set_activatable(false);
    set_selectable(false);
}

void NotificationScheduleDatePickerCell::configure(Mode mode, double date, int minute, std::optional<double> minimumDate) {
    configuring_ = true;
    mode_ = mode;
    // Kept because changed() needs it later. The argument is a copy, so changed() can pass the
    // member itself back in.
    minimumDate_ = minimumDate;
    const bool fixed = mode == Mode::dateAndTime, minuteOnly = mode == Mode::minute;
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&year_, &month_, &day_, &dateSeparator_}) widget->set_visible(fixed);
    for (Gtk::Widget* widget : std::initializer_list<Gtk::Widget*>{&hour_, &timeSeparator_, &minute_}) widget->set_visible(!minuteOnly);
    minuteOfHour_.set_visible(minuteOnly);
    // This overload reads a Unix time in seconds as local time. Fractions are dropped first.
    auto local = Glib::DateTime::create_now_local(static_cast<gint64>(std::floor(date)));
    year_.set_value(local.get_year());
    month_.set_value(local.get_month());
    day_.set_value(local.get_day_of_month());
    hour_.set_value(local.get_hour());
    minute_.set_value(local.get_minute());
    // Filled in every mode, so the hidden field holds the current minute too.
    minuteOfHour_.set_value(minute);
    configuring_ = false;
}

void NotificationScheduleDatePickerCell::changed() {
    if (configuring_ || !didChangeDate) return;
    const bool timeOfDay = mode_ == Mode::time;
    Glib::DateTime picked;
    // Only hour and minute count here, and today's date is used to make them a full time. The
    // earliest date is not applied to it.
    if (timeOfDay) {
        auto today = Glib::DateTime::create_now_local();
        picked = Glib::DateTime::create_local(today.get_year(), today.get_month(), today.get_day_of_month(), hour_.get_value_as_int(),
                                              minute_.get_value_as_int(), 0);
    } else {
        // A day the month does not have is the month's last day.
        const int days = g_date_get_days_in_month(static_cast<GDateMonth>(month_.get_value_as_int()),
                                                  static_cast<GDateYear>(year_.get_value_as_int()));
        // For 31 February 2023 `days` is 28, so the result is 28 February at the chosen time.
        picked = Glib::DateTime::create_local(year_.get_value_as_int(), month_.get_value_as_int(),
                                              std::min(day_.get_value_as_int(), days), hour_.get_value_as_int(),
                                              minute_.get_value_as_int(), 0);
    }
    // Parts GLib cannot make into a date give an empty value, and the owner is told nothing.
    if (!picked) return;
    double date = static_cast<double>(picked.to_unix());
    // Earlier than the picker allows: the earliest date it allows, shown back.
    if (!timeOfDay && minimumDate_ && date < *minimumDate_) {
        // The fields are set again before the owner is told, so both end up with the same date.
        date = *minimumDate_;
        configure(mode_, date, minuteOfHour_.get_value_as_int(), minimumDate_);
    }
    didChangeDate(date, timeOfDay);
}

}  // namespace velmora
