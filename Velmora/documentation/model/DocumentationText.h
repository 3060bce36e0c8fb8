#pragma once
// Text comparisons of the documentation browser, all locale-independent: titles are
// compared lower-cased (simple Unicode case mapping) after canonical composition, so
// "é" typed composed or decomposed finds the same entries.

#include <string>
#include <string_view>

namespace velmora::documentation {

// Lower-cased and canonically composed (NFC); invalid UTF-8 is replaced, never thrown.
std::string folded(std::string_view text);
// Upper-cased and canonically composed.
std::string upperCased(std::string_view text);
// The first user-perceived character: the first code point with the combining marks,
// variation selectors and joined code points that follow it. Empty for empty text.
std::string firstCharacter(std::string_view text);
// Whether `haystack` contains `needle` as whole characters; both already folded.
bool containsFolded(const std::string& haystack, const std::string& needle);

}  // namespace velmora::documentation
