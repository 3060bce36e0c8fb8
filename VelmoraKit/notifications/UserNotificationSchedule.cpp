/*
 * Converts between a repeat schedule and calendar triggers, and supplies the stored texts, titles
 * and locale order of frequencies and weekdays. Going out, the schedule's date is split into
 * components and only those that define the repetition are kept, with one trigger for each
 * selected day. Coming back, the frequency is taken from the caller or worked out from which
 * components are set. The next fire date is computed from the same triggers, so it agrees with
 * what gets scheduled.
 */
#include "VelmoraKit/notifications/UserNotificationSchedule.h"

#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>

namespace velmora {

using platform::CalendarTrigger;
using platform::DateComponents;

namespace {
// Indexed by the enum's number, so the order must match Frequency. The texts are also what the
// user info stores: changing one makes requests saved with the old text lose their frequency when
// read.
const char* const frequencyRaw[] = {"none", "hourly", "daily", "weekly", "monthly", "yearly", "selectedDays"};
// Same rule for Day: Sunday first, in enum order.
const char* const dayRaw[] = {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
}  // namespace

std::string UserNotificationSchedule::rawValue(Frequency frequency) { return frequencyRaw[int(frequency)]; }
std::string UserNotificationSchedule::rawValue(Day day) { return dayRaw[int(day)]; }

std::optional<UserNotificationSchedule::Frequency> UserNotificationSchedule::frequencyFromRawValue(const std::string& raw) {
    // The bound is the length of frequencyRaw, and Frequency(i) relies on the table order. The
    // match is case-sensitive, and an unknown text gives none.
    for (int i = 0; i < 7; ++i)
        if (raw == frequencyRaw[i]) return Frequency(i);
    return std::nullopt;
}

std::optional<UserNotificationSchedule::Day> UserNotificationSchedule::dayFromRawValue(const std::string& raw) {
    for (int i = 0; i < 7; ++i)
        if (raw == dayRaw[i]) return Day(i);
    return std::nullopt;
}

std::string UserNotificationSchedule::title(Frequency frequency) {
    switch (frequency) {
    case Frequency::none: return localized(Localizable::notificationSchedulePickerRepeatFrequencyNone());
    case Frequency::hourly: return localized(Localizable::notificationSchedulePickerRepeatFrequencyHourly());
    case Frequency::daily: return localized(Localizable::notificationSchedulePickerRepeatFrequencyDaily());
    case Frequency::weekly: return localized(Localizable::notificationSchedulePickerRepeatFrequencyWeekly());
    case Frequency::monthly: return localized(Localizable::notificationSchedulePickerRepeatFrequencyMonthly());
    case Frequency::yearly: return localized(Localizable::notificationSchedulePickerRepeatFrequencyYearly());
    case Frequency::selectedDays: return localized(Localizable::notificationSchedulePickerRepeatFrequencySelectedDays());
    }
    // Reached only for a number outside the enum; with no default label, compilers can warn when a
    // new frequency has no title.
    return {};
}

std::string UserNotificationSchedule::title(Day day) {
    switch (day) {
    case Day::sunday: return localized(Localizable::notificationSchedulePickerDaySunday());
    case Day::monday: return localized(Localizable::notificationSchedulePickerDayMonday());
    case Day::tuesday: return localized(Localizable::notificationSchedulePickerDayTuesday());
    case Day::wednesday: return localized(Localizable::notificationSchedulePickerDayWednesday());
    case Day::thursday: return localized(Localizable::notificationSchedulePickerDayThursday());
    case Day::friday: return localized(Localizable::notificationSchedulePickerDayFriday());
    case Day::saturday: return localized(Localizable::notificationSchedulePickerDaySaturday());
    }
    return {};
}

const std::vector<UserNotificationSchedule::Frequency>& UserNotificationSchedule::allFrequencies() {
    static const std::vector<Frequency> all = {Frequency::none,    Frequency::hourly, Frequency::daily,       Frequency::weekly,
                                               Frequency::monthly, Frequency::yearly, Frequency::selectedDays};
    return all;
}

const std::vector<UserNotificationSchedule::Day>& UserNotificationSchedule::allDays() {
    // Sunday must stay first: the rotation for the locale uses positions in this list.
    static const std::vector<Day> all = {Day::sunday,   Day::monday, Day::tuesday, Day::wednesday,
                                         Day::thursday, Day::friday, Day::saturday};
    return all;
}

std::vector<UserNotificationSchedule::Day> UserNotificationSchedule::allDaysOrderedWithRespectToLocale() {
    // Turns the locale's weekday number into an index from 0 to 6; the clamp keeps the iterators
    // below inside the list. With Monday first the number is 2, so k is 1: Monday to Saturday are
    // copied, then Sunday is appended.
    const int k = std::clamp(platform::firstWeekdayOfLocale(), 1, 7) - 1;
    std::vector<Day> ordered(allDays().begin() + k, allDays().end());
    ordered.insert(ordered.end(), allDays().begin(), allDays().begin() + k);
    return ordered;
}

std::vector<UserNotificationSchedule::Day> UserNotificationSchedule::orderedWithRespectToLocale(const std::vector<Day>& days) {
    std::vector<Day> result;
    // Walking the ordered week instead of the input both sorts and removes duplicates. In a locale
    // starting on Monday, Friday, Monday, Friday becomes Monday, Friday.
    for (Day day : allDaysOrderedWithRespectToLocale())
        if (std::find(days.begin(), days.end(), day) != days.end()) result.push_back(day);
    return result;
}

std::vector<CalendarTrigger> UserNotificationSchedule::createTriggers() const {
    // Without a date there is no time of day to repeat at, so even selected days give no trigger.
    if (!date) return {};
    const DateComponents all = platform::dateComponentsOf(*date);
    DateComponents c;
    bool repeats = true;
    switch (frequency) {
    case Frequency::none:
        c = all;
        // A one-time trigger keeps the full date, which already fixes the weekday.
        c.weekday.reset();
        repeats = false;
        break;
    // The components left out are what lets a trigger recur. For Wednesday 5 March, 14:30, hourly
    // keeps minute 30, daily 14:30, weekly weekday 4 at 14:30, monthly day 5 at 14:30, and yearly
    // adds month 3.
    case Frequency::hourly: c.minute = all.minute; break;
    case Frequency::daily: c.hour = all.hour, c.minute = all.minute; break;
    case Frequency::weekly: c.weekday = all.weekday, c.hour = all.hour, c.minute = all.minute; break;
    case Frequency::monthly: c.day = all.day, c.hour = all.hour, c.minute = all.minute; break;
    case Frequency::yearly: c.day = all.day, c.month = all.month, c.hour = all.hour, c.minute = all.minute; break;
    case Frequency::selectedDays: {
        std::vector<CalendarTrigger> triggers;
        // A trigger holds one weekday, so each day gets its own. Monday and Friday at 9:15 give
        // weekdays 2 and 6, both at 9:15 and repeating. An empty set gives no triggers, and the
        // date's own weekday plays no part.
        for (Day day : selectedDays) {
            DateComponents d;
            d.weekday = weekdayNumber(day);
            d.hour = all.hour;
            d.minute = all.minute;
            triggers.push_back({d, true});
        }
        return triggers;
    }
    }
    return {CalendarTrigger{c, repeats}};
}

std::optional<double> UserNotificationSchedule::nextTriggerDate(double now) const {
    std::optional<double> earliest;
    for (const auto& trigger : createTriggers()) {
        auto next = platform::nextMatchingDate(trigger.dateComponents, now);
        // With several selected days the soonest match wins. Triggers without a match are passed
        // over, and the result is none if that leaves nothing.
        if (next && (!earliest || *next < *earliest)) earliest = next;
    }
    return earliest;
}

std::optional<UserNotificationSchedule> UserNotificationSchedule::fromCalendarTrigger(const CalendarTrigger& trigger,
                                                                                       std::optional<Frequency> frequency,
                                                                                       double now) {
    // The date becomes the next match counted from `now`, not the one the schedule was made with.
    // A round trip keeps the time pattern but may move the date.
    const std::optional<double> date = platform::nextMatchingDate(trigger.dateComponents, now);
    const DateComponents& c = trigger.dateComponents;
    if (frequency) {
        // A frequency from the caller is taken as it is, without comparing it with the trigger's
        // components.
        if (*frequency != Frequency::selectedDays) return UserNotificationSchedule(date, *frequency);
        // The check keeps the cast to Day within the enum: weekday 1 becomes Sunday and 7
        // Saturday. The result names a single day, since each selected day was given its own
        // trigger.
        if (!c.weekday || *c.weekday < 1 || *c.weekday > 7) return std::nullopt;
        return UserNotificationSchedule(date, *frequency, {Day(*c.weekday - 1)});
    }
    // The tests go from most to least specific, and the order matters: a yearly trigger also has
    // all that monthly, daily and hourly ask for, so testing those first would hide it. A
    // selected-days trigger without its frequency reads as weekly, because both set weekday, hour
    // and minute.
    if (c.era && c.year && c.month && c.day && c.hour && c.minute && c.second)
        return UserNotificationSchedule(date, Frequency::none);
    if (c.day && c.month && c.hour && c.minute) return UserNotificationSchedule(date, Frequency::yearly);
    if (c.day && c.hour && c.minute) return UserNotificationSchedule(date, Frequency::monthly);
    if (c.weekday && c.hour && c.minute) return UserNotificationSchedule(date, Frequency::weekly);
    if (c.hour && c.minute) return UserNotificationSchedule(date, Frequency::daily);
    if (c.minute) return UserNotificationSchedule(date, Frequency::hourly);
    return std::nullopt;
}

}  // namespace velmora
