#pragma once
// What the schedule picker decides, without widgets: its two sections of rows (the
// repeat section with its title, the inline frequency picker and, for selected days, the
// seven weekday rows; the date section with its title and the inline date picker), which
// of them are open, the three values a schedule can be built from (a fixed date, a time
// of day, a minute of the hour) and the schedule it hands back after each change.
//
// The three values live side by side: a change of frequency only chooses which one the
// schedule is built from, so switching back brings back the value used before. At most
// one of the two inline pickers is open; the weekday rows belong to the frequency and
// stay when the date picker opens. Every event that changes a value returns the new
// schedule for the opener; opening and closing rows returns nothing.

#include "VelmoraKit/notifications/UserNotificationSchedule.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class NotificationSchedulePickerModel {
public:
    using Frequency = UserNotificationSchedule::Frequency;
    using Day = UserNotificationSchedule::Day;

    struct FrequencyCell {
        enum class Kind { day, title, picker } kind;
        Day day = Day::sunday;  // for `day` rows
        bool operator==(const FrequencyCell&) const = default;
    };
    enum class DateCell { title, picker };
    // Which control the open date picker shows.
    enum class DatePickerMode { dateAndTime, time, minute };

    explicit NotificationSchedulePickerModel(const UserNotificationSchedule& schedule, double now = platform::currentTime());

    const std::vector<FrequencyCell>& frequencyCells() const { return frequencyCells_; }
    const std::vector<DateCell>& dateCells() const { return dateCells_; }
    bool showsFrequencyPicker() const { return showsFrequencyPicker_; }
    bool showsDatePicker() const { return showsDatePicker_; }
    bool showsSelectedDaysPicker() const { return showsSelectedDaysPicker_; }

    Frequency selectedFrequency() const { return selectedFrequency_; }
    const std::set<Day>& selectedDays() const { return selectedDays_; }
    double selectedDate() const { return selectedDate_; }
    int selectedHour() const { return selectedHour_; }
    int selectedMinuteOfDay() const { return selectedMinuteOfDay_; }
    int selectedMinute() const { return selectedMinute_; }

    // Row selection.
    void selectDateTitle();
    void selectRepeatTitle();
    std::optional<UserNotificationSchedule> selectDay(Day day, double now = platform::currentTime());
    // Answers of the inline pickers.
    UserNotificationSchedule pickFrequency(Frequency frequency, double now = platform::currentTime());
    // `timeOfDay`: the date picker showed a time only, so only its hour and minute count.
    UserNotificationSchedule pickDate(double date, bool timeOfDay, double now = platform::currentTime());
    UserNotificationSchedule pickMinute(int minute, double now = platform::currentTime());

    UserNotificationSchedule makeSchedule(double now = platform::currentTime()) const;
    // The date the screen shows for the schedule: its next trigger date, or the fixed
    // date when there is none.
    double shownDate(double now = platform::currentTime()) const;

    std::string frequencyTitleValue() const;
    std::string dateTitle() const;
    std::string dateTitleValue(double now = platform::currentTime()) const;
    std::string footer(double now = platform::currentTime()) const;
    DatePickerMode datePickerMode() const;
    // The earliest date the date-and-time picker accepts.
    static double minimumDate(double now) { return now + 60; }

private:
    void openFrequencyPicker();
    void closeFrequencyPicker();
    void openSelectedDays();
    void closeSelectedDays();
    void openDatePicker();
    void closeDatePicker();

    double selectedDate_;
    int selectedHour_ = 12, selectedMinuteOfDay_ = 0;
    int selectedMinute_ = 30;
    Frequency selectedFrequency_;
    std::set<Day> selectedDays_;
    std::vector<FrequencyCell> frequencyCells_{{FrequencyCell::Kind::title}};
    std::vector<DateCell> dateCells_{DateCell::title};
    bool showsFrequencyPicker_ = false, showsDatePicker_ = false, showsSelectedDaysPicker_ = false;
};

std::string frequencyTitle(UserNotificationSchedule::Frequency frequency);

}  // namespace velmora
