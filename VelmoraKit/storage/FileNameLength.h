#pragma once
// File names hold at most 255 bytes on the file systems scripts live on. Names made from
// a script's name (numbered copies, save sidecars, export files) are cut to fit, never
// inside a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::size_t longestFileName = 255;

// `text` cut to at most `room` bytes, not within a UTF-8 character.
inline std::string wholeCharactersWithin(std::string_view text, std::size_t room) {
    if (text.size() <= room) return std::string(text);
    std::size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return std::string(text.substr(0, keep));
}

}  // namespace velmora
