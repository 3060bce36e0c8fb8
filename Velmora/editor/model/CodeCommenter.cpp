/*
 * Toggles a line-comment marker over a block of text: the text is split into lines, each line is
 * checked for the marker, and the lines are joined again with line feeds. A first pass settles
 * whether to remove or add before a second pass changes the lines, so the block goes one way as a
 * whole.
 */
#include "Velmora/editor/model/CodeCommenter.h"

#include <algorithm>

namespace velmora {

bool isNewline(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\u2028' || c == U'\u2029';
}

bool isHorizontalWhiteSpace(char32_t c) {
    switch (c) {
    case U' ':
    case U'\t':
    case U'\u00A0':
    case U'\u1680':
    case U'\u202F':
    case U'\u205F':
    case U'\u3000':
        return true;
    default:
        return c >= U'\u2000' && c <= U'\u200A';
    }
}

std::vector<std::u32string> splitLines(std::u32string_view text) {
    std::vector<std::u32string> lines;
    std::u32string current;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (!isNewline(c)) {
            current.push_back(c);
            continue;
        }
        lines.push_back(std::move(current));
        // A moved-from string has no guaranteed content, so it is emptied before the next line.
        current.clear();
        if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n')
            ++i;
    }
    // Runs for an empty rest too: "a\n" gives "a" and "", so joinLines puts the final break back.
    lines.push_back(std::move(current));
    return lines;
}

std::u32string joinLines(const std::vector<std::u32string>& lines) {
    std::u32string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            joined.push_back(U'\n');
        joined += lines[i];
    }
    return joined;
}

namespace {

char32_t foldCase(char32_t c) {
    return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

// Where the marker starts on a commented line: after its leading spaces (not tabs),
// compared without regard to case. npos when the line is not commented.
size_t markerPosition(const std::u32string& line, const std::u32string& notation) {
    size_t spaces = 0;
    while (spaces < line.size() && line[spaces] == U' ')
        ++spaces;
    if (line.size() - spaces < notation.size())
        return std::u32string::npos;
    for (size_t i = 0; i < notation.size(); ++i)
        if (foldCase(line[spaces + i]) != foldCase(notation[i]))
            return std::u32string::npos;
    return spaces;
}

}  // namespace

std::u32string CodeCommenter::toggleComments(std::u32string_view text) const {
    std::vector<std::u32string> lines = splitLines(text);
    // An empty line counts as uncommented. With "//" as the marker, the lines "// a" and "b"
    // become "// a" and "// b", and a second toggle gives "a" and "b".
    bool allCommented = std::all_of(lines.begin(), lines.end(), [&](const std::u32string& line) {
        return markerPosition(line, commentNotation_) != std::u32string::npos;
    });
    for (auto& line : lines) {
        size_t marker = markerPosition(line, commentNotation_);
        if (allCommented) {
            size_t removed = commentNotation_.size();
            // In "  // x" the marker sits at 2 and three characters go, which leaves the
            // indentation: "  x".
            if (marker + removed < line.size() && line[marker + removed] == U' ')
                ++removed;
            line.erase(marker, removed);
        } else if (marker == std::u32string::npos) {
            line = commentNotation_ + U" " + line;
        }
    }
    return joinLines(lines);
}

}  // namespace velmora
