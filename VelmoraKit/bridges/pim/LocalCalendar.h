#pragma once
// The user's calendar as the PIM bridges read it: the local time zone (TZ), the
// locale's first weekday, and a clock tests can fix.

#include "PimTypes.h"

#include <functional>
#include <utility>

namespace velmora {

enum class CalendarUnit { day, weekOfMonth };

class LocalCalendar {
public:
    // The current moment; tests replace it to query "today" at a fixed time.
    static Date now();
    static void setClock(std::function<Date()> clock);  // empty: the system clock

    // 1 Sunday … 7 Saturday, from the locale.
    static int firstWeekday();

    // Start and end (one second before the next unit begins) of the unit that holds `date`.
    static std::pair<Date, Date> range(CalendarUnit unit, Date date);

    // Calendar fields of `date` in the local zone, with or without the time of day.
    static DateComponents components(Date date, bool withTime);
    // The moment the fields name in the local zone; none when they name no date.
    static std::optional<Date> date(const DateComponents& components);

    // Whether the zone database knows the identifier ("Europe/Paris" yes, "Mars/Base" no).
    static bool isKnownTimeZone(const std::string& identifier);

    // The identifier of the local zone ("Europe/Paris"), or "UTC".
    static std::string localZoneIdentifier();
};

}  // namespace velmora
