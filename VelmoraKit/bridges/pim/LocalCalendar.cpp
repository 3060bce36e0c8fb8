/*
 * Turns moments into local calendar fields and back, finds the day or week around a moment, and
 * names the local zone, using GLib for zones and date arithmetic and ICU for the locale's first
 * weekday. Moments are read through localDateTime, which gives null for a Date it cannot convert;
 * range then throws, while components returns its fields unfilled. The only state kept here
 * between calls is the replaceable clock, guarded by a mutex.
 */
#include "LocalCalendar.h"

#include "platform/GRef.h"

#include <unicode/ucal.h>
#include <unicode/uloc.h>

#include <glib.h>

#include <chrono>
#include <cmath>
#include <mutex>

namespace velmora {

namespace {

std::mutex clockMutex;
// The replacement clock, empty until setClock installs one. Callers hold clockMutex, and now()
// also runs the function under it, so an installed clock must not call now() or setClock() itself:
// the mutex is not recursive.
std::function<Date()>& clockFunction() {
    static std::function<Date()> clock;
    return clock;
}

struct TimeZoneDeleter {
    void operator()(GTimeZone* z) const { g_time_zone_unref(z); }
};
struct DateTimeDeleter {
    void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
using TimeZonePtr = std::unique_ptr<GTimeZone, TimeZoneDeleter>;
using DateTimePtr = std::unique_ptr<GDateTime, DateTimeDeleter>;

DateTimePtr localDateTime(Date date) {
    const double ms = millisecondsOf(date);
    // Rounds down rather than toward zero, so a moment before 1970 stays in its own second: -500
    // ms becomes -1, which is 23:59:59 UTC on 31 December 1969.
    const double seconds = std::floor(ms / 1000);
    // An invalid Date (NaN) names no moment, and converting it to an integer is undefined;
    // GLib itself refuses what lies past the year 9999.
    if (!(std::abs(seconds) < 1e15)) return nullptr;
    TimeZonePtr zone(g_time_zone_new_local());
    DateTimePtr utc(g_date_time_new_from_unix_utc(int64_t(seconds)));
    if (!utc) return nullptr;
    return DateTimePtr(g_date_time_to_timezone(utc.get(), zone.get()));
}

Date dateOf(GDateTime* dt) { return dateFromMilliseconds(double(g_date_time_to_unix(dt)) * 1000.0); }

}  // namespace

Date LocalCalendar::now() {
    std::lock_guard lock(clockMutex);
    if (clockFunction()) return clockFunction()();
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

void LocalCalendar::setClock(std::function<Date()> clock) {
    std::lock_guard lock(clockMutex);
    clockFunction() = std::move(clock);
}

int LocalCalendar::firstWeekday() {
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* calendar = ucal_open(nullptr, -1, uloc_getDefault(), UCAL_GREGORIAN, &status);
    if (U_FAILURE(status) || !calendar) return 1;
    const int first = ucal_getAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK);  // 1 Sunday … 7 Saturday
    ucal_close(calendar);
    return first >= 1 && first <= 7 ? first : 1;
}

std::pair<Date, Date> LocalCalendar::range(CalendarUnit unit, Date date) {
    DateTimePtr local = localDateTime(date);
    if (!local) throw LocalizedError("Failed creating start date.");
    TimeZonePtr zone(g_time_zone_new_local());
    DateTimePtr start(g_date_time_new(zone.get(), g_date_time_get_year(local.get()), g_date_time_get_month(local.get()),
                                      g_date_time_get_day_of_month(local.get()), 0, 0, 0));
    if (!start) throw LocalizedError("Failed creating start date.");
    int days = 1;
    if (unit == CalendarUnit::weekOfMonth) {
        // GLib counts Monday as 1 and Sunday as 7; the remainder makes Sunday 1 and Monday 2, the
        // numbering firstWeekday() uses.
        const int weekday = g_date_time_get_day_of_week(start.get()) % 7 + 1;  // 1 Sunday … 7 Saturday
        // Days since the week began; adding 7 keeps the remainder from going negative. With Monday
        // first (2), a Wednesday (4) goes back 2 days and a Sunday (1) goes back 6.
        const int back = (weekday - firstWeekday() + 7) % 7;
        // The week is not cut at the month's edge: with Monday first, Wednesday 1 May 2024 gives a
        // start of 29 April.
        start.reset(g_date_time_add_days(start.get(), -back));
        days = 7;
    }
    DateTimePtr next(g_date_time_add_days(start.get(), days));
    if (!start || !next) throw LocalizedError("Failed creating start date.");
    // The length is what the calendar says (23 or 25 hours next to a change of
    // daylight-saving time); the end is its last whole second.
    return {dateOf(start.get()), dateFromMilliseconds(millisecondsOf(dateOf(next.get())) - 1000)};
}

DateComponents LocalCalendar::components(Date date, bool withTime) {
    DateTimePtr local = localDateTime(date);
    DateComponents c;
    if (!local) return c;
    c.year = g_date_time_get_year(local.get());
    c.month = g_date_time_get_month(local.get());
    c.day = g_date_time_get_day_of_month(local.get());
    // Time fields left unset here are read as 0 by date(), so a date without its time converts
    // back to local midnight.
    if (withTime) {
        c.hour = g_date_time_get_hour(local.get());
        c.minute = g_date_time_get_minute(local.get());
        c.second = g_date_time_get_second(local.get());
    }
    return c;
}

std::optional<Date> LocalCalendar::date(const DateComponents& c) {
    if (c.year < 1 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31) return std::nullopt;
    TimeZonePtr zone(g_time_zone_new_local());
    DateTimePtr dt(g_date_time_new(zone.get(), c.year, c.month, c.day, c.hour.value_or(0), c.minute.value_or(0),
                                   c.second.value_or(0)));
    // The range check above lets 31 April through; GLib refuses it with null.
    if (!dt) return std::nullopt;
    return dateOf(dt.get());
}

bool LocalCalendar::isKnownTimeZone(const std::string& identifier) {
    if (identifier.empty()) return false;
    // This constructor gives null for an unknown name, where g_time_zone_new would fall back to
    // UTC. It also accepts offsets such as "+02:00", which therefore count as known.
    TimeZonePtr zone(g_time_zone_new_identifier(identifier.c_str()));
    return zone != nullptr;
}

std::string LocalCalendar::localZoneIdentifier() {
    TimeZonePtr zone(g_time_zone_new_local());
    const char* id = g_time_zone_get_identifier(zone.get());
    std::string text = id ? id : "UTC";
    // TZ=":Europe/Paris" or a path under the zone database names the zone too.
    if (!text.empty() && text[0] == ':') text.erase(0, 1);
    const std::string marker = "zoneinfo/";
    // "/usr/share/zoneinfo/Europe/Paris" becomes "Europe/Paris"; text without the marker stays as
    // it is.
    if (auto at = text.find(marker); at != std::string::npos) text.erase(0, at + marker.size());
    if (text == "localtime" || text.empty()) {
        GCharPtr target(g_file_read_link("/etc/localtime", nullptr));
        if (target) {
            std::string link = target.get();
            // Searching for the marker handles absolute and relative link targets alike. When
            // /etc/localtime is no link, or points elsewhere, the answer is "UTC".
            if (auto at = link.find(marker); at != std::string::npos) return link.substr(at + marker.size());
        }
        return "UTC";
    }
    return text;
}

}  // namespace velmora
