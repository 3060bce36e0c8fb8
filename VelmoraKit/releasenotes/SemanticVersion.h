#pragma once
// A release version of three signed 64-bit numbers, parsed from two or three
// full-stop-separated base-10 integers ("1.4" is 1.4.0) and ordered lexicographically.

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

class SemanticVersionError : public std::runtime_error {
public:
    enum class Kind { unsupportedNumberOfComponents, invalidComponent, versionNotFoundInBundle };
    SemanticVersionError(Kind kind, std::string payload);

    Kind kind() const { return kind_; }
    // The whole input text, or the component that did not convert; empty for
    // versionNotFoundInBundle.
    const std::string& payload() const { return payload_; }

private:
    Kind kind_;
    std::string payload_;
};

struct SemanticVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    // Throws SemanticVersionError.
    static SemanticVersion parse(std::string_view text);

    friend auto operator<=>(const SemanticVersion&, const SemanticVersion&) = default;
    std::string toString() const;
};

// The strict base-10 conversion: an optional sign and one or more ASCII digits, nothing
// else, within the signed 64-bit range.
std::optional<std::int64_t> parseBase10Integer(std::string_view text);

}  // namespace velmora
