/*
 * Reads widget JSON into checked C++ values and produces the dates, identifiers and link URLs that
 * go with it. Text enters through parseWidgetJSON, which refuses excessive nesting; a
 * WidgetJSONReader then wraps one object of the resulting tree and hands out values by key. Its
 * typed getters settle presence first, through requiredValue or optionalValue, and kind second,
 * and a failed check leaves as a WidgetDataError carrying the dotted path of the value.
 * Conversions from seconds or milliseconds to an instant all end in instantFromUnixSeconds, so its
 * clamping covers script dates and stored dates alike.
 */
#include "VelmoraKit/core/WidgetCoding.h"

#include "VelmoraKit/core/URLEncoding.h"
#include "platform/BoundedJSON.h"
#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

// The path joins the message only when there is one: "Bad value." at "styling.font" reads "Bad
// value. (at styling.font)". The base class is initialised before the members, so codingPath is
// still whole while the text is composed and is moved from only afterwards.
WidgetDataError::WidgetDataError(Kind kind, std::string message, std::string codingPath)
    : std::runtime_error(codingPath.empty() ? message : message + " (at " + codingPath + ")"),
      kind_(kind),
      codingPath_(std::move(codingPath)) {}

double unixSeconds(WidgetInstant instant) {
    using namespace std::chrono;
    return duration<double>(instant.time_since_epoch()).count();
}

WidgetInstant instantFromUnixSeconds(double seconds) {
    using namespace std::chrono;
    // Converting a double outside the tick type's range is undefined, so clamp first.
    if (std::isnan(seconds)) seconds = 0;
    // NaN has to be replaced before this step: it compares false with both bounds, so clamp would
    // hand it on unchanged to the cast.
    seconds = std::clamp(seconds, kEarliestInstantUnixSeconds, kLatestInstantUnixSeconds);
    return WidgetInstant(duration_cast<system_clock::duration>(duration<double>(seconds)));
}

// Checks NaN itself because instantFromUnixSeconds would turn it into 1970 instead of reporting no
// date. An input of 1500 becomes 1.5 seconds after 1970; infinities are not refused here and end
// at the clamped bounds.
std::optional<WidgetInstant> instantFromScriptMilliseconds(double milliseconds) {
    if (std::isnan(milliseconds)) return std::nullopt;
    return instantFromUnixSeconds(milliseconds / 1000.0);
}

// The Unix time 978307200 gives 0, and earlier instants give negative values: 1970 itself is
// -978307200.
double secondsSinceReferenceDate(WidgetInstant instant) {
    return unixSeconds(instant) - kReferenceDateUnixSeconds;
}

// The shift to the Unix scale comes before the clamp, since the bounds are Unix seconds. An input
// of 0 gives Unix second 978307200.
WidgetInstant instantFromReferenceSeconds(double seconds) {
    return instantFromUnixSeconds(seconds + kReferenceDateUnixSeconds);
}

std::string makeWidgetIdentifier() {
    GCharPtr uuid(g_uuid_string_random());
    // GLib writes the UUID in lower case, so it is converted to reach the upper-case form that
    // identifiers use.
    GCharPtr upper(g_ascii_strup(uuid.get(), -1));
    return upper.get();
}

// Walks the text one code point at a time, copying kept characters as their original bytes and
// escaping the others. "a b" becomes "a%20b".
std::optional<std::string> percentEncodeAlphanumerics(std::string_view text) {
    // The decoding calls below are undefined on malformed UTF-8, so this check must come first.
    // With an explicit length GLib also rejects text that contains a zero byte.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::nullopt;
    std::string out;
    // An escaped byte takes three characters, so three times the input is the largest possible
    // result and the loop never has to reallocate.
    out.reserve(text.size() * 3);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        gunichar c = g_utf8_get_char(p);
        const char* next = g_utf8_next_char(p);
        bool keep = false;
        // The categories span all of Unicode, not just ASCII: "é" is a lowercase letter and stays
        // as its two raw bytes, while punctuation, symbols and spaces fall to the default and are
        // escaped.
        switch (g_unichar_type(c)) {
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_SPACING_MARK:
        case G_UNICODE_ENCLOSING_MARK:
        case G_UNICODE_NON_SPACING_MARK:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            keep = true;
            break;
        default:
            break;
        }
        if (keep) {
            out.append(p, next);
        } else {
            // The whole UTF-8 sequence of the character is passed on, so a multi-byte symbol is
            // escaped byte by byte and never split between the two branches.
            out += url::percentEncode(std::string_view(p, std::size_t(next - p)), {});
        }
        p = next;
    }
    return out;
}

// Absent link, undecodable text and a result that GLib refuses as a URI all come back as nullopt,
// so callers cannot tell these cases apart.
std::optional<std::string> widgetOpenURL(const std::optional<std::string>& rawURL) {
    if (!rawURL) return std::nullopt;
    auto encoded = percentEncodeAlphanumerics(*rawURL);
    if (!encoded) return std::nullopt;
    std::string url = "velmora://widget/openURL?url=" + *encoded;
    if (!g_uri_is_valid(url.c_str(), G_URI_FLAGS_NONE, nullptr)) return std::nullopt;
    return url;
}

// --- strict reading -------------------------------------------------------------

namespace {
// The words carry their article because they are placed directly after "but found" in messages.
// The default case covers the signed, unsigned and floating-point number types together.
const char* kindName(const nlohmann::json& value) {
    switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::binary: return "binary data";
    case nlohmann::json::value_t::discarded: return "nothing";
    default: return "a number";
    }
}
}  // namespace

void WidgetJSONReader::fail(WidgetDataError::Kind kind, const std::string& message,
                            const std::string& path) {
    throw WidgetDataError(kind, message, path);
}

// Keeps a reference to the value, not a copy, so the JSON tree must outlive the reader and
// whatever references or pointers it hands out. After this check the lookups below can rely on
// having an object. An empty path stands for the document root.
WidgetJSONReader::WidgetJSONReader(const nlohmann::json& value, std::string path)
    : object_(value), path_(std::move(path)) {
    if (!value.is_object())
        fail(WidgetDataError::Kind::typeMismatch,
             std::string("Expected an object but found ") + kindName(value) + ".", path_);
}

// Under "styling" the key "font" gives "styling.font"; at the root, where the path is empty, it
// gives "font" without a leading dot.
std::string WidgetJSONReader::childPath(std::string_view key) const {
    return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

const nlohmann::json* WidgetJSONReader::optionalValue(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
}

// A missing key and a null value are reported as different kinds. The missing case is tested first
// because the end iterator must not be dereferenced.
const nlohmann::json& WidgetJSONReader::requiredValue(std::string_view key) const {
    auto it = object_.find(key);
    if (it == object_.end())
        fail(WidgetDataError::Kind::keyNotFound, "No value for the required key \"" + std::string(key) + "\".",
             childPath(key));
    if (it->is_null())
        fail(WidgetDataError::Kind::valueNotFound, "The required key \"" + std::string(key) + "\" is null.",
             childPath(key));
    return *it;
}

// Takes integers and floats alike but not booleans, which are a kind of their own in this library.
// Integers beyond 2^53 may be rounded in the conversion to double.
double WidgetJSONReader::asNumber(const nlohmann::json& value, const std::string& path) {
    if (!value.is_number())
        fail(WidgetDataError::Kind::typeMismatch, std::string("Expected a number but found ") + kindName(value) + ".",
             path);
    return value.get<double>();
}

const nlohmann::json& WidgetJSONReader::asArray(const nlohmann::json& value, const std::string& path) {
    if (!value.is_array())
        fail(WidgetDataError::Kind::typeMismatch, std::string("Expected an array but found ") + kindName(value) + ".",
             path);
    return value;
}

std::string WidgetJSONReader::asString(const nlohmann::json& value, const std::string& path) {
    if (!value.is_string())
        fail(WidgetDataError::Kind::typeMismatch, std::string("Expected a string but found ") + kindName(value) + ".",
             path);
    return value.get<std::string>();
}

std::string WidgetJSONReader::string(std::string_view key) const {
    return asString(requiredValue(key), childPath(key));
}

// Only a missing or null value counts as absent; a present value of another kind still throws, so
// a wrong type is not mistaken for an omitted one.
std::optional<std::string> WidgetJSONReader::optionalString(std::string_view key) const {
    const auto* v = optionalValue(key);
    if (!v) return std::nullopt;
    return asString(*v, childPath(key));
}

double WidgetJSONReader::number(std::string_view key) const {
    return asNumber(requiredValue(key), childPath(key));
}

std::optional<double> WidgetJSONReader::optionalNumber(std::string_view key) const {
    const auto* v = optionalValue(key);
    if (!v) return std::nullopt;
    return asNumber(*v, childPath(key));
}

// Integer values are returned directly, without a detour through double that could lose digits
// above 2^53. Other values go through asNumber, which rejects non-numbers.
int64_t WidgetJSONReader::integer(std::string_view key) const {
    const auto& v = requiredValue(key);
    if (v.is_number_integer()) {
        // Unsigned values can exceed the signed range: 9223372036854775807 is accepted, while
        // 9223372036854775808 would turn negative in the conversion and is refused.
        if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            fail(WidgetDataError::Kind::dataCorrupted, "The number does not fit an integer.", childPath(key));
        return v.get<int64_t>();
    }
    // 4.0 gives 4 and 4.5 fails. The limits of 9.2e18 lie slightly inside the int64_t range, which
    // keeps the cast defined; they also stop infinities, and NaN fails the comparison with its own
    // truncation.
    double d = asNumber(v, childPath(key));
    // A float that holds a whole number exactly is an integer as well.
    if (std::trunc(d) != d || d < -9.2e18 || d > 9.2e18)
        fail(WidgetDataError::Kind::dataCorrupted, "The number is not a whole number.", childPath(key));
    return static_cast<int64_t>(d);
}

bool WidgetJSONReader::boolean(std::string_view key) const {
    const auto& v = requiredValue(key);
    if (!v.is_boolean())
        fail(WidgetDataError::Kind::typeMismatch, std::string("Expected a boolean but found ") + kindName(v) + ".",
             childPath(key));
    return v.get<bool>();
}

// The stored number counts from 2001, so 86400 reads as 2 January 2001. The finiteness check must
// precede the conversion, which would otherwise clamp an infinity or turn NaN into a date.
std::optional<WidgetInstant> WidgetJSONReader::optionalDate(std::string_view key) const {
    auto seconds = optionalNumber(key);
    if (!seconds) return std::nullopt;
    // No number in JSON text is infinite or NaN; a document built in memory may hold
    // one, and it names no moment. Far dates are kept, clamped to what an instant holds.
    if (!std::isfinite(*seconds))
        fail(WidgetDataError::Kind::dataCorrupted, "The date is out of range.", childPath(key));
    return instantFromReferenceSeconds(*seconds);
}

const nlohmann::json& WidgetJSONReader::array(std::string_view key) const {
    return asArray(requiredValue(key), childPath(key));
}

nlohmann::json parseWidgetJSON(std::string_view text) {
    // Two JSON levels per nested stack (the element object and its "elements" array),
    // plus the levels of the deepest value inside an element.
    constexpr int maxDepth = 2 * kMaxWidgetNesting + 16;
    // The parser reports the outermost container at depth 0, so with maxDepth at 2 * 64 + 16 = 144
    // a document may have 145 levels and the 146th throws. That is why the comparison below adds
    // one.
    nlohmann::json::parser_callback_t guard = [](int depth, nlohmann::json::parse_event_t event,
                                                 nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth > maxDepth)
            throw WidgetDataError(WidgetDataError::Kind::limitExceeded, "The widget is nested too deeply.");
        return true;
    };
    // The limit error is not a nlohmann exception, so it passes the handler below and keeps its
    // own kind; syntax errors are turned into dataCorrupted. In a text that is both malformed and
    // too deep, whichever problem the parser meets first is reported.
    try {
        // The guard makes the parse slow on long arrays (see platform::jsonTextNesting):
        // only a text that nests too deep is parsed with it, for the error it stops at.
        if (platform::jsonTextNesting(text) <= std::size_t(maxDepth) + 1) return nlohmann::json::parse(text.begin(), text.end());
        return nlohmann::json::parse(text.begin(), text.end(), guard);
    } catch (const nlohmann::json::exception& e) {
        throw WidgetDataError(WidgetDataError::Kind::dataCorrupted,
                              std::string("The widget data is not valid JSON: ") + e.what());
    }
}

}  // namespace velmora
