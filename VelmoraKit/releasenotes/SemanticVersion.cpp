/*
 * Turns version text into three numbers and back, and words the errors thrown on the way.
 * SemanticVersion::parse splits the text at full stops, checks the number of pieces, then sends
 * each through parseBase10Integer, which signals failure as nullopt; parse turns that into an
 * exception carrying the piece. Nothing is kept between calls.
 */
#include "VelmoraKit/releasenotes/SemanticVersion.h"

#include <limits>
#include <vector>

namespace velmora {

namespace {
std::string describe(SemanticVersionError::Kind kind, const std::string& payload) {
    switch (kind) {
    case SemanticVersionError::Kind::unsupportedNumberOfComponents:
        return "The version \"" + payload + "\" does not have two or three components.";
    case SemanticVersionError::Kind::invalidComponent:
        return "The version component \"" + payload + "\" is not an integer.";
    case SemanticVersionError::Kind::versionNotFoundInBundle:
        return "The app has no version number.";
    }
    return "Invalid version.";
}
}  // namespace

// The base is initialised before the members, so describe reads the payload before it is moved
// from.
SemanticVersionError::SemanticVersionError(Kind kind, std::string payload)
    : std::runtime_error(describe(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

std::optional<std::int64_t> parseBase10Integer(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // Accumulate the magnitude unsigned; the negative range reaches one further.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t digit = std::uint64_t(c - '0');
        // Tested before multiplying, so the magnitude cannot wrap. After 922337203685477580, a
        // digit 8 is refused for a positive number, since (limit - 8) / 10 is 922337203685477579,
        // but accepted after a minus sign.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The minimum is returned directly because its magnitude has no positive int64_t counterpart
    // to negate.
    if (negative) return magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    return std::int64_t(magnitude);
}

SemanticVersion SemanticVersion::parse(std::string_view text) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    while (true) {
        auto dot = text.find('.', start);
        // Empty pieces are kept: "1.4." gives "1", "4" and "", which fails as an invalid
        // component, while an empty text gives one piece and fails the count.
        components.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (components.size() != 2 && components.size() != 3)
        throw SemanticVersionError(SemanticVersionError::Kind::unsupportedNumberOfComponents, std::string(text));
    std::int64_t values[3] = {0, 0, 0};
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto value = parseBase10Integer(components[i]);
        if (!value) throw SemanticVersionError(SemanticVersionError::Kind::invalidComponent, std::string(components[i]));
        values[i] = *value;
    }
    return SemanticVersion{values[0], values[1], values[2]};
}

std::string SemanticVersion::toString() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace velmora
