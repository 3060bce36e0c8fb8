// The script's DateFormatter: dates to text and back, by a pattern or by the date and
// time styles, in a chosen locale (ICU underneath).

#include "VelmoraKit/runtime/Bridge.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class DateFormatterBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(DateFormatterBridge)
public:
    DateFormatterBridge() : locale_(icu::Locale::getDefault().getName()) {}

    std::optional<std::string> dateFormat() const {
        if (pattern_) return pattern_;
        auto formatter = makeFormatter();
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(formatter.get());
        if (!simple) return std::string();
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        std::string out;
        return pattern.toUTF8String(out);
    }
    // A pattern replaces the styles; a style set later replaces the pattern.
    void setDateFormat(std::string pattern) { pattern_ = std::move(pattern); }

    std::optional<std::string> locale() const { return locale_; }
    void setLocale(std::string identifier) { locale_ = std::move(identifier); }

    std::optional<std::string> string(Date date) const {
        // An Invalid Date has no text; a pattern wrote it as a year in the millions.
        if (!std::isfinite(millisecondsOf(date))) return std::nullopt;
        auto formatter = makeFormatter();
        if (!formatter) return std::string();
        icu::UnicodeString text;
        formatter->format(static_cast<UDate>(millisecondsOf(date)), text);
        std::string out;
        return text.toUTF8String(out);
    }

    std::optional<Date> date(std::string text) const {
        auto formatter = makeFormatter();
        if (!formatter) return std::nullopt;
        formatter->setLenient(false);
        icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
        if (longestDigitRun(input) > digitsOneRunMayHold(*formatter)) return std::nullopt;
        // A text without its era is read in today's era. ICU reads it in the calendar's
        // default era, which is today's for most calendars but the first sixty-year
        // cycle for the Chinese and Korean ones: a year of the cycle ("bing-wu", and so
        // the long and full styles' texts) was read about 4,600 years back.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> calendar(formatter->getCalendar()->clone());
        if (!calendar) return std::nullopt;
        calendar->setTime(icu::Calendar::getNow(), status);
        const int32_t era = calendar->get(UCAL_ERA, status);
        if (U_FAILURE(status)) return std::nullopt;
        calendar->clear();
        calendar->set(UCAL_ERA, era);
        icu::ParsePosition position(0);
        formatter->parse(input, *calendar, position);
        if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
        // A field out of its range (the non-lenient calendar refuses it) reads as no date.
        const UDate parsed = calendar->getTime(status);
        if (U_FAILURE(status)) return std::nullopt;
        return dateFromMilliseconds(parsed);
    }

    template <int Style>
    void useDateStyle() {
        dateStyle_ = Style;
        pattern_.reset();
    }
    template <int Style>
    void useTimeStyle() {
        timeStyle_ = Style;
        pattern_.reset();
    }

    static void declare(ClassBuilder<DateFormatterBridge>& c) {
        c.constructor()
            .property<&DateFormatterBridge::dateFormat, &DateFormatterBridge::setDateFormat>("dateFormat")
            .property<&DateFormatterBridge::locale, &DateFormatterBridge::setLocale>("locale")
            .method<&DateFormatterBridge::string>("string", {"date"})
            .method<&DateFormatterBridge::date>("date", {"text"})
            .method<&DateFormatterBridge::useDateStyle<0>>("useNoDateStyle")
            .method<&DateFormatterBridge::useDateStyle<1>>("useShortDateStyle")
            .method<&DateFormatterBridge::useDateStyle<2>>("useMediumDateStyle")
            .method<&DateFormatterBridge::useDateStyle<3>>("useLongDateStyle")
            .method<&DateFormatterBridge::useDateStyle<4>>("useFullDateStyle")
            .method<&DateFormatterBridge::useTimeStyle<0>>("useNoTimeStyle")
            .method<&DateFormatterBridge::useTimeStyle<1>>("useShortTimeStyle")
            .method<&DateFormatterBridge::useTimeStyle<2>>("useMediumTimeStyle")
            .method<&DateFormatterBridge::useTimeStyle<3>>("useLongTimeStyle")
            .method<&DateFormatterBridge::useTimeStyle<4>>("useFullTimeStyle");
    }

private:
    // ICU reads each numeric field into a 32-bit integer: from ten digits on a field
    // comes back wrong, and a fraction of a second of 35 digits or more divides by a
    // power of ten that has overflowed to zero, which kills the process.
    static constexpr int32_t kFieldDigits = 9;

    // One unbroken run of digits is read by one field, unless fields abut in the pattern
    // ("yyyyMMdd"), where each reads no more than its own width.
    static int32_t digitsOneRunMayHold(const icu::DateFormat& formatter) {
        const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(&formatter);
        if (!simple) return kFieldDigits;
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        int32_t most = kFieldDigits;
        int32_t abutting = 0;
        bool quoted = false;
        for (int32_t i = 0; i < pattern.length();) {
            const char16_t c = pattern[i];
            const bool letter = !quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'));
            if (!letter) {
                if (c == u'\'') quoted = !quoted;
                abutting = 0;
                ++i;
                continue;
            }
            int32_t width = 0;
            for (; i < pattern.length() && pattern[i] == c; ++i) ++width;
            abutting += std::min(width, kFieldDigits);
            most = std::max(most, abutting);
        }
        return most;
    }

    // Any decimal digit counts: ICU reads Arabic-Indic or fullwidth digits as well.
    static int32_t longestDigitRun(const icu::UnicodeString& text) {
        int32_t longest = 0;
        int32_t run = 0;
        for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
            run = u_isdigit(text.char32At(i)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }

    static icu::DateFormat::EStyle icuStyle(int style) {
        switch (style) {
        case 1: return icu::DateFormat::kShort;
        case 2: return icu::DateFormat::kMedium;
        case 3: return icu::DateFormat::kLong;
        case 4: return icu::DateFormat::kFull;
        default: return icu::DateFormat::kNone;
        }
    }

    // None without a pattern and without styles: such a formatter writes empty text.
    std::unique_ptr<icu::DateFormat> makeFormatter() const {
        icu::Locale locale(locale_.c_str());
        UErrorCode status = U_ZERO_ERROR;
        if (pattern_) {
            auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(*pattern_), locale, status);
            if (U_FAILURE(status)) return nullptr;
            return f;
        }
        if (dateStyle_ == 0 && timeStyle_ == 0) return nullptr;
        return std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createDateTimeInstance(icuStyle(dateStyle_), icuStyle(timeStyle_), locale));
    }

    std::optional<std::string> pattern_;
    std::string locale_;
    int dateStyle_ = 0;
    int timeStyle_ = 0;
};

VELMORA_INSTALL_BRIDGE(DateFormatterBridge)

}  // namespace velmora
