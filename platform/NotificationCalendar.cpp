#include "platform/NotificationCalendar.h"

#include <unicode/ucal.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace velmora::platform {

namespace {

struct CalendarCloser {
    void operator()(UCalendar* c) const { ucal_close(c); }
};
using Calendar = std::unique_ptr<UCalendar, CalendarCloser>;

std::u16string utf16(const std::string& text) {
    std::u16string result;
    result.reserve(text.size());
    for (unsigned char c : text) result.push_back(char16_t(c));  // zone identifiers are ASCII
    return result;
}

// A Gregorian calendar in `timeZone` (empty: the host's), whose skipped wall times
// resolve to the first valid instant after the gap and whose repeated wall times
// resolve to their first occurrence.
Calendar openCalendar(const std::string& timeZone) {
    std::string zone = timeZone.empty() ? currentTimeZoneIdentifier() : timeZone;
    std::u16string id = utf16(zone);
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(reinterpret_cast<const UChar*>(id.c_str()), int32_t(id.size()),
                                "en_US@calendar=gregorian", UCAL_GREGORIAN, &status));
    if (U_FAILURE(status) || !calendar) throw UserNotificationCenterError("Could not open a calendar for " + zone);
    ucal_setAttribute(calendar.get(), UCAL_SKIPPED_WALL_TIME, UCAL_WALLTIME_NEXT_VALID);
    ucal_setAttribute(calendar.get(), UCAL_REPEATED_WALL_TIME, UCAL_WALLTIME_FIRST);
    return calendar;
}

// Civil dates by day number (days since 1970-01-01), proleptic Gregorian.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

struct Civil {
    int64_t year;
    unsigned month, day;
};

Civil civilFromDays(int64_t z) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

int weekdayOfDays(int64_t z) { return int(((z + 4) % 7 + 7) % 7) + 1; }  // 1970-01-01 was a Thursday (5)

bool inRange(const std::optional<int>& value, int low, int high) { return !value || (*value >= low && *value <= high); }

std::vector<int> candidates(const std::optional<int>& given, bool free, int count) {
    if (given) return {*given};
    if (!free) return {0};
    std::vector<int> all(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) all[size_t(i)] = i;
    return all;
}

constexpr int64_t searchDays = 28 * 366;

// The date a one-off calendar trigger names when it lies at or before `since`: its first
// match in the year its components give. None without a year (such a trigger matches
// again later) or when no date of that year matches.
std::optional<double> passedDate(const DateComponents& c, double since, const std::string& zone) {
    if (!c.year) return std::nullopt;
    // Two days before the year begins in any zone, so the search starts ahead of it.
    const double before = double(daysFromCivil(*c.year, 1, 1) - 2) * 86400.0;
    auto date = nextMatchingDate(c, before, zone);
    if (date && *date <= since) return date;
    return std::nullopt;
}

}  // namespace

std::string currentTimeZoneIdentifier() {
    UChar buffer[128];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = ucal_getHostTimeZone(buffer, 128, &status);
    if (U_FAILURE(status) || length <= 0) return "UTC";
    std::string id;
    for (int32_t i = 0; i < length; ++i) id.push_back(char(buffer[i]));
    return id;
}

double currentTime() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

DateComponents dateComponentsOf(double date, const std::string& timeZone) {
    Calendar calendar = openCalendar(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar.get(), date * 1000.0, &status);
    auto field = [&](UCalendarDateFields f) { return int(ucal_get(calendar.get(), f, &status)); };
    DateComponents c;
    c.era = field(UCAL_ERA);
    c.year = field(UCAL_YEAR);
    c.month = field(UCAL_MONTH) + 1;
    c.day = field(UCAL_DATE);
    c.hour = field(UCAL_HOUR_OF_DAY);
    c.minute = field(UCAL_MINUTE);
    c.second = field(UCAL_SECOND);
    c.weekday = field(UCAL_DAY_OF_WEEK);
    if (U_FAILURE(status)) throw UserNotificationCenterError("Could not read the date's components");
    return c;
}

std::optional<double> nextMatchingDate(const DateComponents& c, double after, const std::string& timeZone) {
    if (!std::isfinite(after)) return std::nullopt;
    if (!inRange(c.month, 1, 12) || !inRange(c.day, 1, 31) || !inRange(c.hour, 0, 23) || !inRange(c.minute, 0, 59) ||
        !inRange(c.second, 0, 59) || !inRange(c.weekday, 1, 7) || !inRange(c.era, 0, 1))
        return std::nullopt;
    // Before Christ lies in the past; the search only looks ahead.
    if (c.era && *c.era == 0) return std::nullopt;

    Calendar calendar = openCalendar(timeZone);
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(calendar.get(), after * 1000.0, &status);
    const int startYear = ucal_get(calendar.get(), UCAL_YEAR, &status);
    const int startMonth = ucal_get(calendar.get(), UCAL_MONTH, &status) + 1;
    const int startDay = ucal_get(calendar.get(), UCAL_DATE, &status);
    if (U_FAILURE(status)) return std::nullopt;
    if (c.year && *c.year < startYear) return std::nullopt;

    const bool hourFree = !c.hour && (c.minute || c.second);
    const bool minuteFree = !c.minute && c.second;
    const auto hours = candidates(c.hour, hourFree, 24);
    const auto minutes = candidates(c.minute, minuteFree, 60);
    const auto seconds = candidates(c.second, false, 60);
    const double afterMillis = after * 1000.0;

    // A given year later than this one is where the search begins: the day-by-day walk
    // looks only so far ahead, and a date decades away is as valid as tomorrow.
    const int64_t first = c.year && *c.year > startYear ? daysFromCivil(*c.year, 1, 1)
                                                        : daysFromCivil(startYear, unsigned(startMonth), unsigned(startDay));
    for (int64_t z = first; z <= first + searchDays; ++z) {
        const Civil civil = civilFromDays(z);
        if (c.year && civil.year > *c.year) break;
        if (c.year && civil.year != *c.year) continue;
        if (c.month && int(civil.month) != *c.month) continue;
        if (c.day && int(civil.day) != *c.day) continue;
        if (c.weekday && weekdayOfDays(z) != *c.weekday) continue;
        for (int h : hours)
            for (int m : minutes)
                for (int s : seconds) {
                    status = U_ZERO_ERROR;
                    ucal_clear(calendar.get());
                    ucal_setDateTime(calendar.get(), int32_t(civil.year), int32_t(civil.month) - 1, int32_t(civil.day), h,
                                     m, s, &status);
                    const UDate millis = ucal_getMillis(calendar.get(), &status);
                    if (U_FAILURE(status)) continue;
                    if (millis <= afterMillis) continue;
                    // A wall time in a spring-forward gap came back as the gap's end.
                    ucal_setMillis(calendar.get(), millis, &status);
                    const bool skipped = ucal_get(calendar.get(), UCAL_HOUR_OF_DAY, &status) != h ||
                                         ucal_get(calendar.get(), UCAL_MINUTE, &status) != m;
                    if (skipped && !c.hour) continue;
                    return millis / 1000.0;
                }
    }
    return std::nullopt;
}

std::optional<double> nextFireDate(const NotificationTrigger& trigger, double since, double after,
                                   const std::string& timeZone) {
    if (auto* calendar = std::get_if<CalendarTrigger>(&trigger))
        return nextMatchingDate(calendar->dateComponents, after, timeZone);
    const auto& interval = std::get<TimeIntervalTrigger>(trigger);
    if (!(interval.timeInterval > 0) || !std::isfinite(interval.timeInterval)) return std::nullopt;
    double date = since + interval.timeInterval;
    if (date > after || !interval.repeats) return date > after ? std::optional<double>(date) : std::nullopt;
    const double periods = std::floor((after - since) / interval.timeInterval) + 1;
    return since + periods * interval.timeInterval;
}

int firstWeekdayOfLocale() {
    // Read anew each time: the locale of the process may change between calls.
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") locale = "en_US";
    UErrorCode status = U_ZERO_ERROR;
    Calendar calendar(ucal_open(u"UTC", -1, locale.c_str(), UCAL_GREGORIAN, &status));
    if (U_FAILURE(status) || !calendar) return 1;
    return ucal_getAttribute(calendar.get(), UCAL_FIRST_DAY_OF_WEEK);
}

std::optional<double> firstFireDate(const std::optional<NotificationTrigger>& trigger, double since,
                                    const std::string& timeZone) {
    if (!trigger) return since;
    if (auto next = nextFireDate(*trigger, since, since, timeZone)) return next;
    // A one-off date that passed before the request was added is due at once, not never:
    // dates are kept to the second, so a script's "in a moment" reaches the store after
    // its second has begun whenever scheduling takes longer than what is left of it.
    if (auto* calendar = std::get_if<CalendarTrigger>(&*trigger); calendar && !calendar->repeats)
        return passedDate(calendar->dateComponents, since, timeZone);
    return std::nullopt;
}

}  // namespace velmora::platform
