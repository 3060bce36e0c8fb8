#pragma once
// Rules for file names made from a script's name (new, renamed, imported and numbered
// scripts, save sidecars, export files).

#include "VelmoraKit/core/ShownText.h"

#include <glib.h>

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

// Whether `name` holds a character that changes the direction of the text around it
// (isBidiControl): such a name can read as another. Bytes that are no UTF-8 hold none.
inline bool containsDirectionControl(std::string_view name) {
    const char* p = name.data();
    const char* end = p + name.size();
    while (p < end) {
        const gunichar c = g_utf8_get_char_validated(p, end - p);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            ++p;
            continue;
        }
        if (isBidiControl(c)) return true;
        p = g_utf8_next_char(p);
    }
    return false;
}

}  // namespace velmora
