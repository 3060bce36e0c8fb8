// `RelativeDateTimeFormatter`: a date described relative to another ("in 2 days",
// "yesterday") in the words of a locale, by ICU. Like the platform formatter scripts
// know, the description names the largest calendar unit in which the two dates
// differ (years, months, weeks, days, hours, minutes, seconds), counted in whole units.

#include "VelmoraKit/bridges/CurrentLocale.h"
#include "VelmoraKit/runtime/Bridge.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class RelativeDateTimeFormatterBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(RelativeDateTimeFormatterBridge)
public:
    enum class Style { numeric = 0, named = 1 };

    static void declare(ClassBuilder<RelativeDateTimeFormatterBridge>& c) {
        c.constructor()
            .property<&RelativeDateTimeFormatterBridge::locale, &RelativeDateTimeFormatterBridge::setLocale>("locale")
            .method<&RelativeDateTimeFormatterBridge::string>("string", {"date", "referenceDate"})
            .method<&RelativeDateTimeFormatterBridge::useNamedDateTimeStyle>("useNamedDateTimeStyle")
            .method<&RelativeDateTimeFormatterBridge::useNumericDateTimeStyle>("useNumericDateTimeStyle");
    }

    std::optional<std::string> locale() const { return locale_; }
    // Any identifier is taken as it is; ICU falls back to the root locale's words for
    // one it does not know. Null, undefined and other values fail the type check.
    void setLocale(std::string identifier) { locale_ = std::move(identifier); }

    std::optional<std::string> string(Date date, Date referenceDate) const {
        const double target = millisecondsOf(date), reference = millisecondsOf(referenceDate);
        if (!std::isfinite(target) || !std::isfinite(reference)) return std::nullopt;  // an Invalid Date

        UErrorCode status = U_ZERO_ERROR;
        icu::Locale icuLocale(locale_.c_str());
        std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icu::TimeZone::createDefault(), icuLocale, status));
        if (U_FAILURE(status)) return std::nullopt;
        calendar->setTime(reference, status);
        struct Unit {
            UCalendarDateFields field;
            URelativeDateTimeUnit unit;
        };
        static const Unit units[] = {
            {UCAL_YEAR, UDAT_REL_UNIT_YEAR},   {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
            {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
            {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR}, {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
            {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
        };
        // Each difference moves the calendar on by the whole units counted, so the
        // next, smaller unit counts only the remainder.
        int32_t offset = 0;
        URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
        for (const Unit& u : units) {
            int32_t difference = calendar->fieldDifference(target, u.field, status);
            if (U_FAILURE(status)) return std::nullopt;
            if (difference != 0) {
                offset = difference;
                unit = u.unit;
                break;
            }
        }

        icu::RelativeDateTimeFormatter formatter(icuLocale, nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
        if (U_FAILURE(status)) return std::nullopt;
        icu::UnicodeString text;
        if (style_ == Style::named) formatter.format(double(offset), unit, text, status);
        else formatter.formatNumeric(double(offset), unit, text, status);
        if (U_FAILURE(status)) return std::nullopt;
        std::string out;
        return text.toUTF8String(out);
    }

    void useNamedDateTimeStyle() { style_ = Style::named; }
    void useNumericDateTimeStyle() { style_ = Style::numeric; }

private:
    std::string locale_ = ::velmora::locale::currentIdentifier();
    Style style_ = Style::named;
};

VELMORA_INSTALL_BRIDGE(RelativeDateTimeFormatterBridge)

}  // namespace velmora
