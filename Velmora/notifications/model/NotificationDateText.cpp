/*
 * Turns dates given in seconds since the Unix epoch into text through ICU, and into local clock
 * values through GLib. Both text functions open a formatter and pass it to one shared helper,
 * which closes it and converts its UTF-16 output to UTF-8. Failures are not reported as errors:
 * the text comes back empty, the clock time as zeros and the computed date as none.
 */
#include "Velmora/notifications/model/NotificationDateText.h"

#include <glib.h>
#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora {

namespace {

std::string utf8(const UChar* text, int32_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8(nullptr, 0, &needed, text, length, &status);
    std::string result(static_cast<std::size_t>(needed), '\0');
    // The sizing call has no buffer, so it reports an overflow while it measures. ICU functions do
    // nothing when handed a failed status, so it is cleared before the real conversion.
    status = U_ZERO_ERROR;
    u_strToUTF8(result.data(), needed, nullptr, text, length, &status);
    return U_SUCCESS(status) ? result : std::string();
}

// Takes over the formatter and closes it on success and failure alike, so callers must not use it
// afterwards. Text longer than the 256-unit buffer counts as a failure and gives an empty string.
std::string format(UDateFormat* formatter, double date) {
    if (!formatter) return {};
    UErrorCode status = U_ZERO_ERROR;
    UChar buffer[256];
    const int32_t length = udat_format(formatter, date * 1000.0, buffer, 256, nullptr, &status);
    udat_close(formatter);
    if (U_FAILURE(status)) return {};
    return utf8(buffer, std::min(length, int32_t(256)));
}

struct GDateTimeUnref {
    void operator()(GDateTime* d) const { g_date_time_unref(d); }
};
using DateTimePtr = std::unique_ptr<GDateTime, GDateTimeUnref>;

DateTimePtr local(double date) {
    // Flooring keeps fractional times before 1970 in the right second: -0.5 becomes -1, where a
    // plain cast would give 0.
    return DateTimePtr(g_date_time_new_from_unix_local(static_cast<gint64>(std::floor(date))));
}

}  // namespace

std::string notificationEntireDateText(double date) {
    UErrorCode status = U_ZERO_ERROR;
    UDateTimePatternGenerator* generator = udatpg_open(nullptr, &status);
    if (U_FAILURE(status)) return {};
    const char* skeleton = "EEE MMM dd yyyy HH:mm a";
    std::vector<UChar> wide;
    for (const char* c = skeleton; *c; ++c) wide.push_back(static_cast<UChar>(*c));
    UChar pattern[128];
    const int32_t length =
        udatpg_getBestPattern(generator, wide.data(), static_cast<int32_t>(wide.size()), pattern, 128, &status);
    udatpg_close(generator);
    if (U_FAILURE(status)) return {};
    UDateFormat* formatter = udat_open(UDAT_PATTERN, UDAT_PATTERN, nullptr, nullptr, 0, pattern, length, &status);
    return U_SUCCESS(status) ? format(formatter, date) : std::string();
}

std::string notificationTimeText(double date) {
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* formatter = udat_open(UDAT_SHORT, UDAT_NONE, nullptr, nullptr, 0, nullptr, 0, &status);
    return U_SUCCESS(status) ? format(formatter, date) : std::string();
}

LocalTime localTimeOf(double date) {
    auto d = local(date);
    if (!d) return {};
    return {g_date_time_get_hour(d.get()), g_date_time_get_minute(d.get())};
}

// The result can lie before `now`: at 15:42, asking for 9:30 gives 9:30 of the same day, already
// past.
std::optional<double> todayAt(double now, int hour, int minute) {
    auto today = local(now);
    if (!today) return std::nullopt;
    std::unique_ptr<GTimeZone, void (*)(GTimeZone*)> zone(g_time_zone_new_local(), g_time_zone_unref);
    DateTimePtr at(g_date_time_new(zone.get(), g_date_time_get_year(today.get()), g_date_time_get_month(today.get()),
                                   g_date_time_get_day_of_month(today.get()), hour, minute, 0));
    if (!at) return std::nullopt;
    return static_cast<double>(g_date_time_to_unix(at.get()));
}

}  // namespace velmora
