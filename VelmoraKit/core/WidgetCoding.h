#pragma once
// Shared rules of the serialized widget: how values are read strictly from JSON, how
// dates and identifiers are written, and how an element's link text becomes its URL.

#include "VelmoraKit/core/WidgetDataError.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

using WidgetInstant = std::chrono::system_clock::time_point;

// Serialized dates are seconds since 1 January 2001 00:00:00 UTC.
inline constexpr double kReferenceDateUnixSeconds = 978307200.0;
double secondsSinceReferenceDate(WidgetInstant instant);
WidgetInstant instantFromReferenceSeconds(double seconds);
double unixSeconds(WidgetInstant instant);
// An instant holds about 292 years either side of 1970 (nanosecond ticks), while scripts
// and widget documents may carry any number. Conversions clamp to 1700-01-01 through
// 2250-01-01, which leaves room for date arithmetic at either end; infinities go to
// the nearer end and NaN, which names no moment, to 1970.
inline constexpr double kEarliestInstantUnixSeconds = -8520336000.0;  // 1700-01-01 00:00:00 UTC
inline constexpr double kLatestInstantUnixSeconds = 8835955200.0;     // 2250-01-01 00:00:00 UTC
WidgetInstant instantFromUnixSeconds(double seconds);
// A script's Date (milliseconds since 1970) as an instant; an invalid Date is no date.
std::optional<WidgetInstant> instantFromScriptMilliseconds(double milliseconds);

// A fresh random UUID in its 36-character upper-case form.
std::string makeWidgetIdentifier();

// "velmora://widget/openURL?url=" followed by the raw link percent-encoded with only
// letters, marks and digits kept; none when there is no link or it is no valid text.
std::optional<std::string> widgetOpenURL(const std::optional<std::string>& rawURL);
// The percent-encoding alone; none for text that is not valid UTF-8.
std::optional<std::string> percentEncodeAlphanumerics(std::string_view text);

// How deep stacks may nest in a widget read from outside input. Deeper trees are
// refused instead of exhausting the stack while decoding or drawing them.
inline constexpr int kMaxWidgetNesting = 64;

// Strict reading of one JSON object: required keys must be present and non-null,
// optional keys read missing and null alike as absent, and every value must have the
// expected JSON kind. Failures name the coding path.
class WidgetJSONReader {
public:
    WidgetJSONReader(const nlohmann::json& value, std::string path);

    const nlohmann::json& object() const { return object_; }
    const std::string& path() const { return path_; }
    std::string childPath(std::string_view key) const;

    // The value under `key`, or nullptr when it is missing or null.
    const nlohmann::json* optionalValue(std::string_view key) const;
    const nlohmann::json& requiredValue(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    double number(std::string_view key) const;
    std::optional<double> optionalNumber(std::string_view key) const;
    int64_t integer(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<WidgetInstant> optionalDate(std::string_view key) const;
    const nlohmann::json& array(std::string_view key) const;

    // Kind checks shared with values that are not objects (arrays of numbers...).
    static double asNumber(const nlohmann::json& value, const std::string& path);
    static const nlohmann::json& asArray(const nlohmann::json& value, const std::string& path);
    static std::string asString(const nlohmann::json& value, const std::string& path);

    [[noreturn]] static void fail(WidgetDataError::Kind kind, const std::string& message,
                                  const std::string& path);

private:
    const nlohmann::json& object_;
    std::string path_;
};

// Parses widget JSON text from outside input. Refuses malformed text and documents
// nested deeper than a widget can legitimately be, before building the tree.
nlohmann::json parseWidgetJSON(std::string_view text);

}  // namespace velmora
