/*
 * Makes the text of a date element and works out how soon that text goes stale. Clock times and
 * long dates come from ICU; the other styles are built here from the distance to `now`, rounded to
 * whole seconds and split into units. The redraw functions mirror those styles: a text that counts
 * seconds needs a redraw each second, and a coarser one each minute. A change to which units a
 * style shows therefore has to be made in both places.
 */
#include "VelmoraKit/widgets/WidgetDateText.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace velmora {

namespace {
std::string formatWithICU(WidgetInstant date, icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icu::Locale::getDefault()));
    // ICU gives null when it cannot make the format; the text is then empty.
    if (!format) return {};
    icu::UnicodeString text;
    // UDate counts milliseconds since the Unix epoch, hence the factor 1000.
    format->format(static_cast<UDate>(unixSeconds(date) * 1000.0), text);
    std::string out;
    text.toUTF8String(out);
    // ICU separates the time from the day period with a narrow no-break space; a
    // plain space draws the same in every font we ship.
    for (auto pos = out.find("\xE2\x80\xAF"); pos != std::string::npos; pos = out.find("\xE2\x80\xAF", pos))
        out.replace(pos, 3, " ");
    return out;
}

struct Units {
    long long days, hours, minutes, seconds;
};

// Expects a total that is not negative, as remainders would carry the sign into every unit. 93784
// gives 1 day, 2 hours, 3 minutes, 4 seconds.
Units split(long long total) {
    return {total / 86400, (total % 86400) / 3600, (total % 3600) / 60, total % 60};
}
}  // namespace

std::string widgetDateText(WidgetInstant date, WidgetDateStyle style, WidgetInstant now) {
    double difference = unixSeconds(date) - unixSeconds(now);
    // Rounded before it is split, so 59.6 seconds is shown as a full minute and never as 60
    // seconds.
    long long magnitude = static_cast<long long>(std::llround(std::fabs(difference)));
    Units u = split(magnitude);
    char buffer[64];
    switch (style) {
    case WidgetDateStyle::time:
        return formatWithICU(date, icu::DateFormat::kNone, icu::DateFormat::kShort);
    case WidgetDateStyle::date:
        return formatWithICU(date, icu::DateFormat::kLong, icu::DateFormat::kNone);
    case WidgetDateStyle::relative: {
        struct Part {
            long long value;
            const char* one;
            const char* many;
        };
        const Part parts[] = {{u.days, "day", "days"}, {u.hours, "hr", "hr"}, {u.minutes, "min", "min"},
                              {u.seconds, "sec", "sec"}};
        std::string out;
        int shown = 0;
        // Leading zero units are skipped, then up to two are shown, stopping at the first zero.
        // 7805 seconds gives "2 hr, 10 min"; a day and five minutes gives "1 day", because the
        // hours between are zero.
        for (const auto& part : parts) {
            if (part.value == 0 || shown == 2) {
                if (shown > 0) break;  // only adjacent units: "2 hr" rather than "2 hr, 5 sec"
                continue;
            }
            if (shown++) out += ", ";
            out += std::to_string(part.value) + " " + (part.value == 1 ? part.one : part.many);
        }
        // Every unit was zero, as for a date less than half a second away.
        return out.empty() ? "0 sec" : out;
    }
    case WidgetDateStyle::offset: {
        const char* sign = difference < 0 ? "-" : "+";
        long long value;
        const char* unit;
        // The rest below the largest unit is dropped, not rounded: 7199 seconds ahead gives "+1
        // hour".
        if (u.days > 0) value = u.days, unit = "day";
        else if (u.hours > 0) value = u.hours, unit = "hour";
        else if (u.minutes > 0) value = u.minutes, unit = "minute";
        else value = u.seconds, unit = "second";
        // Zero takes no sign, so a date 0.4 seconds past gives "0 seconds" rather than "-0
        // seconds".
        std::snprintf(buffer, sizeof buffer, "%s%lld %s%s", value == 0 ? "" : sign, value, unit, value == 1 ? "" : "s");
        return buffer;
    }
    case WidgetDateStyle::timer: {
        // Taken from the whole magnitude, since u.hours leaves out full days: 90000 seconds gives
        // "25:00:00".
        long long hours = magnitude / 3600;
        if (hours > 0)
            std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", hours, u.minutes, u.seconds);
        else
            std::snprintf(buffer, sizeof buffer, "%lld:%02lld", u.minutes, u.seconds);
        return buffer;
    }
    }
    return {};
}

std::optional<std::chrono::milliseconds> widgetDateRedrawInterval(WidgetInstant date, WidgetDateStyle style,
                                                                  WidgetInstant now) {
    using namespace std::chrono_literals;
    // Past and future dates count alike. The answer holds for this `now` only: a relative date
    // 3700 seconds ahead gives a minute, and at 3500 seconds it gives one second.
    const double distance = std::fabs(unixSeconds(date) - unixSeconds(now));
    switch (style) {
    case WidgetDateStyle::time:
    case WidgetDateStyle::date: return std::nullopt;
    case WidgetDateStyle::timer: return 1000ms;
    // Seconds are one of the two units shown below an hour ("59 min, 59 sec").
    case WidgetDateStyle::relative: return distance < 3600 ? 1000ms : 60000ms;
    // The largest unit alone: seconds only below a minute.
    case WidgetDateStyle::offset: return distance < 60 ? 1000ms : 60000ms;
    }
    return std::nullopt;
}

namespace {
// `shortest` is carried through the recursion, so a stack's dates compete with those found before
// it.
void shortestRedrawInterval(const std::vector<ListWidgetElement>& elements, WidgetInstant now,
                            std::optional<std::chrono::milliseconds>& shortest) {
    for (const auto& element : elements) {
        if (const auto* date = element.as<WidgetDateElement>()) {
            if (!date->date) continue;
            auto interval = widgetDateRedrawInterval(*date->date, date->dateStyle, now);
            // A style that stays as drawn gives no interval and must not displace one already
            // found.
            if (interval && (!shortest || *interval < *shortest)) shortest = interval;
        } else if (const auto* stack = element.as<WidgetStackElement>()) {
            shortestRedrawInterval(stack->elements, now, shortest);
        }
    }
}
}  // namespace

std::optional<std::chrono::milliseconds> widgetRedrawInterval(const WidgetData& data, WidgetInstant now) {
    std::optional<std::chrono::milliseconds> shortest;
    if (const auto* list = data.list()) shortestRedrawInterval(list->elements, now, shortest);
    return shortest;
}

}  // namespace velmora
