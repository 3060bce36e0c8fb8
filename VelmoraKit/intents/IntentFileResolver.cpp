/*
 * Sorts a script's output by its JSON type into text, JSON, a file path, null or an error. Strings
 * and plain values are answered at once. Arrays and objects are first searched for members that
 * cannot be written, then copied with whole doubles turned into integers, then serialized; an
 * array is labelled text and an object JSON. Nothing is kept between calls, but the text of a
 * fractional number depends on the process's C locale.
 */
#include "VelmoraKit/intents/IntentFileResolver.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace velmora::intents {
using json = nlohmann::json;
using Resolved = IntentFileResolver::ResolvedFile;

namespace {

Resolved textFile(const std::string& text) {
    return {Resolved::Kind::text, std::vector<uint8_t>(text.begin(), text.end()), {}};
}

// Script numbers are doubles; whole ones are written without a fraction ("1", not "1.0").
json wholeNumbersAsIntegers(const json& value) {
    if (value.is_number_float()) {
        double d = value.get<double>();
        // The bounds are -2^63, which fits, and 2^63, which does not, hence the strict comparison
        // above; a cast outside them would be undefined. So 2.0 becomes 2, while 1e19 stays a
        // double.
        if (std::isfinite(d) && d == std::round(d) && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return json(static_cast<int64_t>(d));
        return value;
    }
    if (value.is_array()) {
        json result = json::array();
        for (const auto& member : value) result.push_back(wholeNumbersAsIntegers(member));
        return result;
    }
    if (value.is_object()) {
        json result = json::object();
        for (auto it = value.begin(); it != value.end(); ++it) result[it.key()] = wholeNumbersAsIntegers(it.value());
        return result;
    }
    return value;
}

// A single such member at any depth refuses the whole container. The check has to come before
// serializing, because dump() does not throw for these values but writes a placeholder or its own
// form.
bool containsDiscarded(const json& value) {
    if (value.is_discarded() || value.is_binary()) return true;
    if (value.is_array() || value.is_object())
        for (const auto& member : value)
            if (containsDiscarded(member)) return true;
    return false;
}

std::string integerText(double value) {
    // Beyond the 64-bit range the digits of the double itself are written.
    if (value >= -9.2233720368547758e18 && value < 9.2233720368547758e18)
        return std::to_string(static_cast<int64_t>(value));
    // The largest double has 309 digits before the point, so sign and terminator fit as well.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return buffer;
}

}  // namespace

std::string IntentFileResolver::numberText(double value) {
    // Infinity equals its own rounding, so it must leave before the whole-number test.
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    if (std::isnan(value)) return "nan";
    if (value == std::round(value)) return integerText(value);
    // Shortest digits that read back as the same double, laid out as fixed notation
    // for exponents from -4 to 15 and as d.ddde±XX beyond.
    char buffer[64];
    // Scientific form separates digits from exponent, so the text can be laid out by hand: 1234.5
    // arrives as 1.2345e+03, giving the digits 12345 and the exponent 3.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, end);
    auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    int exponent = std::stoi(sci.substr(ePos + 1));
    bool negative = mantissa[0] == '-';
    // The sign is set aside so that it is not counted as a digit, and put back at the end.
    if (negative) mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa)
        if (c != '.') digits += c;
    std::string text;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // 0.00015 has the digits 15 and the exponent -4: three zeros go after the point, then
            // the digits.
            text = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
        } else {
            // With exponent 3, four digits stand before the point: 12345 becomes 1234.5.
            size_t intDigits = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= intDigits) text = digits + std::string(intDigits - digits.size(), '0');
            else text = digits.substr(0, intDigits) + "." + digits.substr(intDigits);
        }
    } else {
        // 0.00000015 has the exponent -7 and becomes 1.5e-07; the exponent gets at least two
        // digits.
        text = digits.substr(0, 1);
        if (digits.size() > 1) text += "." + digits.substr(1);
        char exp[16];
        std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        text += exp;
    }
    if (negative) text = "-" + text;
    // to_chars ignores the locale, so the point is replaced afterwards. The separator is a string
    // because it may take several bytes.
    const char* separator = std::localeconv()->decimal_point;
    if (separator && *separator && std::string(separator) != ".") {
        std::string localized;
        for (char c : text) {
            if (c == '.') localized += separator;
            else localized += c;
        }
        text = localized;
    }
    return text;
}

std::variant<Resolved, IntentFileResolverError> IntentFileResolver::resolve(const json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Only an absolute path to an existing regular file becomes a file: a relative text
        // is never read against the working directory, so plain answers stay text.
        struct stat info;
        // A text with a NUL inside is refused as a path, since stat() would see only the part
        // before it. stat() follows links, so a link to a regular file counts as a file.
        if (!text.empty() && text[0] == '/' && text.find('\0') == std::string::npos &&
            stat(text.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return Resolved{Resolved::Kind::file, {}, text};
        return textFile(text);
    }
    if (value.is_boolean()) return textFile(value.get<bool>() ? "true" : "false");
    if (value.is_number_integer()) {
        // Unsigned values are read as such, because those above the signed 64-bit maximum would
        // not survive the other branch.
        if (value.is_number_unsigned()) return textFile(std::to_string(value.get<uint64_t>()));
        return textFile(std::to_string(value.get<int64_t>()));
    }
    if (value.is_number_float()) return textFile(numberText(value.get<double>()));
    if (value.is_null()) return Resolved{Resolved::Kind::null, {}, {}};
    if (!(value.is_array() || value.is_object()) || containsDiscarded(value)) return IntentFileResolverError{};
    std::string serialized;
    // dump() throws when a string or key is not valid UTF-8.
    try {
        serialized = wholeNumbersAsIntegers(value).dump();
    } catch (const json::exception&) {
        return IntentFileResolverError{};
    }
    // Non-finite numbers have no JSON form.
    if (serialized.find("null") != std::string::npos) {
        // dump() writes infinity and NaN as null. Finding that word only hints at it, since a real
        // null or a string may contain it too, so the original value is searched: {"a": null}
        // passes, an infinite member is an error.
        std::function<bool(const json&)> hasNonFinite = [&](const json& v) {
            if (v.is_number_float() && !std::isfinite(v.get<double>())) return true;
            if (v.is_array() || v.is_object())
                for (const auto& m : v)
                    if (hasNonFinite(m)) return true;
            return false;
        };
        if (hasNonFinite(value)) return IntentFileResolverError{};
    }
    std::vector<uint8_t> data(serialized.begin(), serialized.end());
    if (value.is_array()) return Resolved{Resolved::Kind::text, std::move(data), {}};
    return Resolved{Resolved::Kind::json, std::move(data), {}};
}

}  // namespace velmora::intents
