#pragma once
// Small helpers the app, the framework and the extensions share.

#include "VelmoraKit/core/Color.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The first element, or none for an empty list.
template <typename T>
std::optional<T> head(const std::vector<T>& values) {
    if (values.empty()) return std::nullopt;
    return values.front();
}

// Every element after the first; empty for an empty list.
template <typename T>
std::vector<T> tail(const std::vector<T>& values) {
    if (values.empty()) return {};
    return std::vector<T>(values.begin() + 1, values.end());
}

// Without `suffix` (or `prefix`) when the text ends (starts) with it in whole
// user-perceived characters; otherwise unchanged. "e" and a combining accent end with
// the accent's bytes, yet not with the accent: their one character is "é".
std::string removeSuffix(const std::string& text, const std::string& suffix);
std::string removePrefix(const std::string& text, const std::string& prefix);
// The number of user-perceived characters (grapheme clusters).
std::size_t characterCount(std::string_view text);

// A colour from hexadecimal digits: blanks trimmed, "#" dropped, "AB" and "ABC" repeated
// to six digits, six digits taking full alpha, RRGGBBAA otherwise; any other length is
// opaque black. Digits are read as far as they go.
Color::Components colorFromHex(std::string_view hex);
// Six digits RRGGBB with the given alpha; any other length (eight included) is opaque black.
Color::Components colorFromHex(std::string_view hex, double alpha);

// Valid UTF-8, where a zero byte is the character U+0000 as in any other UTF-8 decoder
// (GLib's validation stops at it): script text may hold it, and reading it back must
// not take the text for another encoding.
bool isUTF8(std::string_view text);

// The bytes as text in the encoding they most likely use (a byte-order mark, UTF-8,
// UTF-16 or UTF-32 by its zero bytes, else Windows-1252); none when nothing fits.
std::optional<std::string> toStringUsingRecommendedEncoding(const std::vector<std::uint8_t>& data);

}  // namespace velmora
