#pragma once
// When a script notification fires: a date, a repeat frequency and, for selected
// days, the weekdays. Turns itself into calendar triggers of our notification centre
// and back, and tells its next fire date in the user's current time zone.

#include "platform/UserNotificationCenter.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

class UserNotificationSchedule {
public:
    enum class Frequency { none, hourly, daily, weekly, monthly, yearly, selectedDays };
    // Weekday numbers are the position plus one: Sunday 1 to Saturday 7.
    enum class Day { sunday, monday, tuesday, wednesday, thursday, friday, saturday };

    UserNotificationSchedule(std::optional<double> date, Frequency frequency, std::set<Day> selectedDays = {})
        : date(date), frequency(frequency), selectedDays(std::move(selectedDays)) {}
    // None when the trigger cannot be read as a schedule.
    static std::optional<UserNotificationSchedule> fromCalendarTrigger(const platform::CalendarTrigger& trigger,
                                                                       std::optional<Frequency> frequency,
                                                                       double now = platform::currentTime());

    std::vector<platform::CalendarTrigger> createTriggers() const;
    std::optional<double> nextTriggerDate(double now = platform::currentTime()) const;

    std::optional<double> date;  // seconds since 1970
    Frequency frequency;
    std::set<Day> selectedDays;

    bool operator==(const UserNotificationSchedule&) const = default;

    static std::string rawValue(Frequency frequency);
    static std::optional<Frequency> frequencyFromRawValue(const std::string& raw);
    static std::string title(Frequency frequency);
    static const std::vector<Frequency>& allFrequencies();

    static std::string rawValue(Day day);
    static std::optional<Day> dayFromRawValue(const std::string& raw);
    static std::string title(Day day);
    static int weekdayNumber(Day day) { return int(day) + 1; }
    static const std::vector<Day>& allDays();
    // The seven days starting at the first weekday of the user's locale.
    static std::vector<Day> allDaysOrderedWithRespectToLocale();
    // The distinct days of `days`, in locale order.
    static std::vector<Day> orderedWithRespectToLocale(const std::vector<Day>& days);
};

}  // namespace velmora
