/*
 * Shortens text to what a view can lay out, and makes file names showable. The cutting functions
 * step by whole UTF-8 characters and count code points, not bytes, so a cut never splits a
 * character. shownText repairs its input first, while the cell and label versions walk theirs as
 * given and so depend on valid UTF-8.
 */
#include "VelmoraKit/core/ShownText.h"

#include "platform/GRef.h"

#include <cstdio>
#include <glib.h>

#include <memory>

namespace velmora {

namespace {

bool breaksParagraph(gunichar c) {
    return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string shownText(const std::string& text) {
    std::string valid = text;
    // Validation with a length also rejects a NUL, and the repair replaces it, so the walk below
    // can stop at the terminator without losing text.
    if (!g_utf8_validate(valid.data(), gssize(valid.size()), nullptr)) {
        GCharPtr fixed(g_utf8_make_valid(valid.data(), gssize(valid.size())));
        valid = fixed.get();
    }
    std::string shown;
    std::size_t inLine = 0, hidden = 0;
    // Writes the count of a cut line once, before its break or at the end of the text: 20005
    // characters show as 20000 and "… (5 more characters)".
    auto endHidden = [&] {
        if (hidden) shown += " … (" + std::to_string(hidden) + " more characters)";
        hidden = 0;
    };
    for (const char* p = valid.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const std::size_t bytes = std::size_t(g_utf8_next_char(p) - p);
        if (breaksParagraph(c)) {
            endHidden();
            inLine = 0;
            shown.append(p, bytes);
        } else if (inLine < kMaximumShownLineCharacters) {
            ++inLine;
            shown.append(p, bytes);
        } else {
            ++hidden;
        }
    }
    endHidden();
    return shown;
}

std::string shownCellText(const std::string& text) {
    const char* end = text.c_str();
    for (std::size_t count = 0; *end && count < kMaximumCellCharacters; ++count) end = g_utf8_next_char(end);
    // Reaching the end in exactly the permitted number of characters means nothing was cut, so no
    // "…" is added.
    if (std::size_t(end - text.c_str()) >= text.size()) return text;
    return std::string(text.c_str(), end) + "…";
}

std::string shownLabelText(const std::string& text) {
    const char* end = text.c_str();
    std::size_t lines = 1;
    for (std::size_t count = 0; *end && count < kMaximumLabelCharacters; ++count) {
        // "\r\n" ends one line, not two.
        const bool endsLine = breaksParagraph(g_utf8_get_char(end)) && !(end[0] == '\r' && end[1] == '\n');
        const bool moreFollows = std::size_t(g_utf8_next_char(end) - text.c_str()) < text.size();
        // A break counts only when text follows it, so a final newline opens no further line. The
        // 500th counted break stops the walk in front of itself, leaving 500 lines.
        if (endsLine && moreFollows && ++lines > kMaximumLabelLines) break;
        end = g_utf8_next_char(end);
    }
    if (std::size_t(end - text.c_str()) >= text.size()) return text;
    return std::string(text.c_str(), end) + "…";
}

std::string shownFileName(const std::string& name) {
    GCharPtr shown(g_filename_display_name(name.c_str()));
    return shown.get();
}

bool isBidiControl(gunichar c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string shownNameWithVisibleControls(const std::string& name) {
    const std::string shown = shownFileName(name);
    std::string visible;
    for (const char* p = shown.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (isBidiControl(c)) {
            // The highest control is U+2069, so the written form takes eight characters and a
            // terminator.
            char code[16];
            std::snprintf(code, sizeof code, "[U+%04X]", unsigned(c));
            visible += code;
        } else {
            visible.append(p, g_utf8_next_char(p) - p);
        }
    }
    return visible;
}

}  // namespace velmora
