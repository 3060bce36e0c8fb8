/*
 * Prepares text for comparison and searches it. Case mapping and first-character extraction both
 * repair the UTF-8 before walking it by code point, and both use the same canonical composition.
 * The search does neither step itself, so its two arguments must have been through the folding
 * first.
 */
#include "Velmora/documentation/model/DocumentationText.h"

#include "platform/GRef.h"

#include <glib.h>

#include <memory>

namespace velmora::documentation {

namespace {

// Invalid sequences become U+FFFD so every later step sees valid UTF-8.
std::string valid(std::string_view text) {
    GCharPtr fixed(g_utf8_make_valid(text.data(), gssize(text.size())));
    return fixed.get();
}

// GLib returns null for text it cannot normalize; the input then comes back unchanged.
std::string normalized(const std::string& text) {
    GCharPtr composed(g_utf8_normalize(text.c_str(), -1, G_NORMALIZE_NFC));
    return composed ? std::string(composed.get()) : text;
}

// Maps one code point to one code point, so a letter whose upper case is two letters is not
// expanded. Composition comes last, so the result is composed whatever the mapping produced.
template <typename Map>
std::string mapped(std::string_view text, Map map) {
    const std::string input = valid(text);
    std::string output;
    output.reserve(input.size());
    for (const char* p = input.c_str(); *p; p = g_utf8_next_char(p)) {
        char buffer[8];
        int length = g_unichar_to_utf8(map(g_utf8_get_char(p)), buffer);
        output.append(buffer, size_t(length));
    }
    return normalized(output);
}

bool extendsCharacter(gunichar c) {
    return g_unichar_ismark(c) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || c == 0x200D ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

}  // namespace

std::string folded(std::string_view text) { return mapped(text, g_unichar_tolower); }

std::string upperCased(std::string_view text) { return mapped(text, g_unichar_toupper); }

// Composes first, then extends the end past the first code point. For a woman, U+200D and a
// laptop, the joiner counts as extending and sets joined, the laptop is taken because of it, and a
// letter after that stops the loop.
std::string firstCharacter(std::string_view text) {
    const std::string input = normalized(valid(text));
    if (input.empty()) return {};
    const char* p = g_utf8_next_char(input.c_str());
    bool joined = false;
    while (*p) {
        gunichar c = g_utf8_get_char(p);
        if (joined) {
            joined = false;
        } else if (!extendsCharacter(c)) {
            break;
        }
        if (c == 0x200D) joined = true;
        p = g_utf8_next_char(p);
    }
    return std::string(input.c_str(), size_t(p - input.c_str()));
}

bool containsFolded(const std::string& haystack, const std::string& needle) {
    // find would report an empty needle at offset 0, so it is ruled out here.
    if (needle.empty()) return false;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        // A match must end on a character boundary: a combining mark right after it
        // belongs to a different character.
        const char* after = haystack.c_str() + at + needle.size();
        // Searching for x in x, U+0302, x rejects the first hit because of the mark, and accepts
        // the second at the end of the text.
        if (!*after || !g_unichar_ismark(g_utf8_get_char(after))) return true;
    }
    return false;
}

}  // namespace velmora::documentation
