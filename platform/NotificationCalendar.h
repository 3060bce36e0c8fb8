#pragma once
// The calendar arithmetic of scheduled notifications: when a calendar trigger's date
// components next match local wall-clock time in the user's time zone (computed with
// ICU), and when a time-interval trigger comes due.

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

namespace velmora::platform {

class UserNotificationCenterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Date components of the Gregorian calendar; an absent component is not constrained.
// `weekday` counts 1 (Sunday) to 7 (Saturday).
struct DateComponents {
    std::optional<int> era, year, month, day, hour, minute, second, weekday;
    bool operator==(const DateComponents&) const = default;
};

// Fires when local time matches the components.
struct CalendarTrigger {
    DateComponents dateComponents;
    bool repeats = false;
    bool operator==(const CalendarTrigger&) const = default;
};

// Fires `timeInterval` seconds after it was scheduled (and every interval after that).
struct TimeIntervalTrigger {
    double timeInterval = 0;
    bool repeats = false;
    bool operator==(const TimeIntervalTrigger&) const = default;
};

using NotificationTrigger = std::variant<CalendarTrigger, TimeIntervalTrigger>;

// The next instant strictly after `after` (seconds since 1970) at which local time in
// `timeZone` (an Olson identifier; empty: the host's current zone) matches
// `components`, or none within the search bound (none for components no date can
// match, such as 30 February). Rules:
//   - Unconstrained units below the smallest given one are 0 ({hour: 8} is 08:00:00);
//     those above it are free ({minute: 45} matches every hour).
//   - A day without the given day of month (31 April, 29 February in a common year)
//     does not match: such months and years are skipped, never moved to a near day.
//   - A wall time that a daylight-saving change skips (02:30 on the spring-forward
//     day) fires at the first instant after the gap when the hour is given; with a
//     free hour the skipped times are simply left out.
//   - A wall time that occurs twice (autumn fall-back) fires once, at its first
//     occurrence.
//   - The search looks at most 28 years ahead (a full cycle of weekdays and leap days);
//     with a year given, it starts in that year, however far ahead it lies.
std::optional<double> nextMatchingDate(const DateComponents& components, double after,
                                       const std::string& timeZone = {});

// The components of `date` in `timeZone` (empty: the host's zone), all eight filled
// (era 1 is AD).
DateComponents dateComponentsOf(double date, const std::string& timeZone = {});

// The next fire date strictly after `after` of a trigger that was scheduled (or last
// fired) at `since`: for a calendar trigger the next matching date after `after`; for a
// time interval `since + interval`, or the next multiple past `after` when it repeats.
std::optional<double> nextFireDate(const NotificationTrigger& trigger, double since, double after,
                                   const std::string& timeZone = {});

// When a request with `trigger`, added at `since`, fires first: at once without a
// trigger, its trigger's next fire date, or at once for a one-off date that passed when
// it was added; none for a trigger that never fires.
std::optional<double> firstFireDate(const std::optional<NotificationTrigger>& trigger, double since,
                                    const std::string& timeZone = {});

// The first day of the week of the user's locale, 1 (Sunday) to 7 (Saturday).
int firstWeekdayOfLocale();

// The host's current time zone identifier ("Europe/Berlin"), read anew on each call.
std::string currentTimeZoneIdentifier();

double currentTime();

}  // namespace velmora::platform
