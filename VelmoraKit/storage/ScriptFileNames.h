#pragma once
// Rules for file names made from a script's name (new, renamed, imported and numbered
// scripts, save sidecars, export files).

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// File names hold at most 255 bytes on the file systems scripts live on; names made from
// a script's name are cut to fit, never inside a character.
inline constexpr std::size_t longestFileName = 255;

// `text` cut to at most `room` bytes, not within a UTF-8 character.
inline std::string wholeCharactersWithin(std::string_view text, std::size_t room) {
    if (text.size() <= room) return std::string(text);
    std::size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    return std::string(text.substr(0, keep));
}

// A name starting with a dot gives a hidden file, which the list never shows: its
// leading dots become "_".
inline std::string visibleFileName(std::string name) {
    for (auto& c : name) {
        if (c != '.') break;
        c = '_';
    }
    return name;
}

}  // namespace velmora
