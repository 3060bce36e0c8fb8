#pragma once
// How the notification screens write a schedule's dates, in the user's locale and time
// zone: the full form (weekday, month, day, year and time) for fixed dates, the short
// time alone for times of day and minutes of the hour. Also the local-time arithmetic
// the schedule screens share.

#include <optional>
#include <string>

namespace velmora {

// The date with the locale's best pattern for "EEE MMM dd yyyy HH:mm a".
std::string notificationEntireDateText(double date);
// The time of the date in the locale's short time style.
std::string notificationTimeText(double date);

struct LocalTime {
    int hour = 0, minute = 0;
    bool operator==(const LocalTime&) const = default;
};
// The hour and minute of `date` in the local time zone.
LocalTime localTimeOf(double date);
// The day of `now` at `hour`:`minute`:00 local time (a time a daylight-saving change
// skips is taken forward); none only when the calendar cannot make the date.
std::optional<double> todayAt(double now, int hour, int minute);

}  // namespace velmora
