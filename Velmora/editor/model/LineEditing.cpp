#include "Velmora/editor/model/LineEditing.h"

#include "Velmora/editor/model/CodeCommenter.h"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace velmora {

std::u32string toUtf32(std::string_view utf8) {
    // Invalid bytes become U+FFFD rather than cutting the text short.
    std::unique_ptr<char, decltype(&g_free)> valid(g_utf8_make_valid(utf8.data(), gssize(utf8.size())), g_free);
    glong length = 0;
    std::unique_ptr<gunichar, decltype(&g_free)> chars(g_utf8_to_ucs4_fast(valid.get(), -1, &length), g_free);
    return std::u32string(reinterpret_cast<const char32_t*>(chars.get()), size_t(length));
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    char buffer[6];
    for (char32_t c : text) {
        gint n = g_unichar_to_utf8(gunichar(c), buffer);
        out.append(buffer, size_t(n));
    }
    return out;
}

std::u32string applyEdit(std::u32string text, const TextEdit& edit) {
    for (const auto& replacement : edit.replacements) {
        size_t start = std::min(replacement.range.start, text.size());
        size_t end = std::clamp(replacement.range.end, start, text.size());
        text.replace(start, end - start, replacement.text);
    }
    return text;
}

namespace {

bool valid(std::u32string_view text, TextRange range) {
    return range.start <= range.end && range.end <= text.size();
}

std::u32string repeated(const std::u32string& unit, int times) {
    std::u32string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

}  // namespace

LineEditing::LineEditing(std::u32string indentationText)
    : indentation_(indentationText.empty() ? std::u32string(U"  ") : std::move(indentationText)) {}

TextRange LineEditing::lineRange(std::u32string_view text, TextRange range) {
    size_t start = std::min(range.start, text.size());
    while (start > 0 && !isNewline(text[start - 1]))
        --start;
    size_t end = std::clamp(range.end, start, text.size());
    while (end < text.size() && !isNewline(text[end]))
        ++end;
    return {start, end};
}

std::optional<int> LineEditing::currentIndentationLevel(std::u32string_view text, TextRange selection) const {
    if (!valid(text, selection))
        return std::nullopt;
    TextRange lines = lineRange(text, selection);
    std::u32string_view line = text.substr(lines.start, lines.end - lines.start);
    int level = 0;
    while (line.substr(0, indentation_.size()) == indentation_) {
        ++level;
        line.remove_prefix(indentation_.size());
    }
    return level;
}

bool LineEditing::currentLineOpensCodeBlock(std::u32string_view text, TextRange selection) const {
    if (!valid(text, selection))
        return false;
    TextRange lines = lineRange(text, selection);
    // ".*\{ *$" without options: the text ends with "{" and nothing but spaces after it
    // on its last line (the dot does not cross a line break, the dollar is the end).
    std::u32string_view line = text.substr(lines.start, lines.end - lines.start);
    size_t end = line.size();
    while (end > 0 && line[end - 1] == U' ')
        --end;
    return end > 0 && line[end - 1] == U'{';
}

bool LineEditing::isOnEmptyLine(std::u32string_view text, TextRange range) {
    if (!valid(text, range) || !range.empty())
        return false;
    bool before = range.start == 0 || isNewline(text[range.start - 1]);
    bool after = range.start == text.size() || isNewline(text[range.start]) ||
                 isHorizontalWhiteSpace(text[range.start]);
    return before && after;
}

std::optional<TextEdit> LineEditing::typing(std::u32string_view text, TextRange range,
                                            std::u32string_view replacement) const {
    if (replacement == U"\n") {
        auto level = currentIndentationLevel(text, range);
        if (!level)
            return std::nullopt;
        std::u32string inserted = U"\n" + repeated(indentation_, *level);
        if (currentLineOpensCodeBlock(text, range))
            inserted += indentation_;
        size_t caret = range.start + inserted.size();
        return TextEdit{{{range, std::move(inserted)}}, {caret, caret}};
    }
    if (replacement == U"}")
        return handleClosingBrace(text, range);
    return std::nullopt;
}

std::optional<TextEdit> LineEditing::shiftLines(std::u32string_view text, TextRange selection, bool indenting) const {
    if (!valid(text, selection))
        return std::nullopt;
    TextRange lines = lineRange(text, selection);
    std::vector<std::u32string> split = splitLines(text.substr(lines.start, lines.end - lines.start));
    long firstDelta = 0;
    for (size_t i = 0; i < split.size(); ++i) {
        std::u32string& line = split[i];
        long delta = 0;
        if (indenting) {
            line.insert(0, indentation_);
            delta = long(indentation_.size());
        } else if (line.compare(0, indentation_.size(), indentation_) == 0) {
            line.erase(0, indentation_.size());
            delta = -long(indentation_.size());
        }
        if (i == 0)
            firstDelta = delta;
    }
    std::u32string joined = joinLines(split);
    long totalDelta = long(joined.size()) - long(lines.end - lines.start);
    size_t newLength = size_t(long(text.size()) + totalDelta);
    size_t replacedEnd = lines.start + joined.size();

    TextEdit edit{{{lines, std::move(joined)}}, {replacedEnd, replacedEnd}};
    // The selection follows its text; an end that stood in indentation that went away
    // stays at its line's start instead of moving onto the line before.
    long start = std::max(long(selection.start) + firstDelta, long(lines.start));
    long end = std::max(long(selection.end) + totalDelta, start);
    if (size_t(end) <= newLength)
        edit.selection = {size_t(start), size_t(end)};
    return edit;
}

std::optional<TextEdit> LineEditing::indent(std::u32string_view text, TextRange selection) const {
    return shiftLines(text, selection, true);
}

std::optional<TextEdit> LineEditing::unindent(std::u32string_view text, TextRange selection) const {
    return shiftLines(text, selection, false);
}

std::optional<TextEdit> LineEditing::handleClosingBrace(std::u32string_view text, TextRange selection) const {
    if (!valid(text, selection))
        return std::nullopt;
    TextRange lines = lineRange(text, selection);
    for (size_t i = lines.start; i < lines.end; ++i)
        if (!isHorizontalWhiteSpace(text[i]))
            return std::nullopt;
    std::u32string afterBrace(text);
    afterBrace.replace(selection.start, selection.end - selection.start, U"}");
    size_t caret = selection.start + 1;
    auto unindented = unindent(afterBrace, {caret, caret});
    TextEdit edit{{{selection, U"}"}}, {caret, caret}};
    if (unindented) {
        edit.replacements.insert(edit.replacements.end(), unindented->replacements.begin(),
                                 unindented->replacements.end());
        edit.selection = unindented->selection;
    }
    return edit;
}

std::optional<TextEdit> LineEditing::toggleComment(std::u32string_view text, TextRange selection) const {
    if (!valid(text, selection))
        return std::nullopt;
    if (isOnEmptyLine(text, selection)) {
        size_t caret = selection.start + 3;
        return TextEdit{{{selection, U"// "}}, {caret, caret}};
    }
    TextRange lines = lineRange(text, selection);
    std::u32string_view old = text.substr(lines.start, lines.end - lines.start);
    std::u32string toggled = CodeCommenter(U"//").toggleComments(old);
    size_t newEnd = lines.start + toggled.size();
    TextEdit edit{{{lines, toggled}}, {newEnd, newEnd}};
    if (!old.empty())
        edit.selection = {lines.start, newEnd};
    return edit;
}

std::optional<TextEdit> LineEditing::insertPair(std::u32string_view text, TextRange selection,
                                                std::u32string_view opening, std::u32string_view closing,
                                                bool insertsOpening) const {
    if (!valid(text, selection))
        return std::nullopt;
    if (selection.empty()) {
        std::u32string_view side = insertsOpening ? opening : closing;
        if (side == U"}")
            if (auto braced = handleClosingBrace(text, selection))
                return braced;
        size_t caret = selection.start + side.size();
        return TextEdit{{{selection, std::u32string(side)}}, {caret, caret}};
    }
    std::u32string wrapped = std::u32string(opening);
    wrapped += text.substr(selection.start, selection.end - selection.start);
    wrapped += closing;
    size_t end = selection.start + wrapped.size();
    return TextEdit{{{selection, std::move(wrapped)}}, {selection.start, end}};
}

}  // namespace velmora
