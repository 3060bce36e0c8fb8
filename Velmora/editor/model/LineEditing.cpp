/*
 * Works out text edits for typing, indenting, commenting and pairing without changing the text it
 * is given. Each command checks the selection, widens it to whole lines where it needs to, and
 * returns replacements together with the selection to show afterwards. The closing-brace rule
 * builds on unindent, so its edit has two steps that must be applied in order, as applyEdit does.
 * Positions count code points, which is why the conversions between UTF-8 and UTF-32 live here
 * too.
 */
#include "Velmora/editor/model/LineEditing.h"

#include "Velmora/editor/model/CodeCommenter.h"
#include "platform/GRef.h"

#include <algorithm>
#include <glib.h>
#include <memory>

namespace velmora {

std::u32string toUtf32(std::string_view utf8) {
    // Invalid bytes become U+FFFD rather than cutting the text short.
    GCharPtr valid(g_utf8_make_valid(utf8.data(), gssize(utf8.size())));
    // The repaired copy is valid and ends in a zero byte, which the fast conversion needs: it
    // checks nothing and gets -1 as the length. The character count comes back through length.
    glong length = 0;
    std::unique_ptr<gunichar, GFreeDeleter> chars(g_utf8_to_ucs4_fast(valid.get(), -1, &length));
    return std::u32string(reinterpret_cast<const char32_t*>(chars.get()), size_t(length));
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    // Six bytes is the most g_unichar_to_utf8 writes. It adds no terminator, so the append takes
    // the returned count.
    char buffer[6];
    for (char32_t c : text) {
        gint n = g_unichar_to_utf8(gunichar(c), buffer);
        out.append(buffer, size_t(n));
    }
    return out;
}

std::u32string applyEdit(std::u32string text, const TextEdit& edit) {
    for (const auto& replacement : edit.replacements) {
        // Clamped against the text as the earlier replacements left it: a range past the end
        // becomes an insertion at the end, and a reversed one an insertion at its start.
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

// The indentation must never be empty: currentIndentationLevel strips it in a loop that would not
// end otherwise.
LineEditing::LineEditing(std::u32string indentationText)
    : indentation_(indentationText.empty() ? std::u32string(U"  ") : std::move(indentationText)) {}

// In "ab\ncd" a cursor at 4 gives {3, 5}, and one at 2, just before the break, gives {0, 2}. Ends
// beyond the text are clamped, so this can be called without checking first.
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
    // Counts whole units from the start of the first selected line. With two spaces as the unit,
    // five leading spaces give level 2 and the odd one is ignored; a tab does not count.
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

// Only for a cursor at the start of a line, and only the one character after it is examined.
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
    // Must match exactly: pasted text that merely contains a line break goes in as typed.
    if (replacement == U"\n") {
        auto level = currentIndentationLevel(text, range);
        if (!level)
            return std::nullopt;
        std::u32string inserted = U"\n" + repeated(indentation_, *level);
        if (currentLineOpensCodeBlock(text, range))
            inserted += indentation_;
        // With two spaces as the unit, Return at the end of "  if {" (position 6) inserts the
        // break and four spaces, five characters, so the caret lands at 11.
        size_t caret = range.start + inserted.size();
        return TextEdit{{{range, std::move(inserted)}}, {caret, caret}};
    }
    if (replacement == U"}")
        return handleClosingBrace(text, range);
    return std::nullopt;
}

// Shared by indent and unindent. Rewrites the touched lines as one replacement and maps both ends
// of the selection through tables of line starts, old and new, which need one entry for each line
// in split.
std::optional<TextEdit> LineEditing::shiftLines(std::u32string_view text, TextRange selection, bool indenting) const {
    if (!valid(text, selection))
        return std::nullopt;
    TextRange lines = lineRange(text, selection);
    std::u32string_view old = text.substr(lines.start, lines.end - lines.start);
    std::vector<std::u32string> split = splitLines(old);
    // Where each line starts in the old text, with "\r\n" as one break as splitLines has it.
    std::vector<size_t> oldStarts{0};
    for (size_t i = 0; i < old.size(); ++i) {
        if (!isNewline(old[i]))
            continue;
        if (old[i] == U'\r' && i + 1 < old.size() && old[i + 1] == U'\n')
            ++i;
        oldStarts.push_back(i + 1);
    }
    std::vector<size_t> oldLengths, removed(split.size(), 0);
    for (size_t i = 0; i < split.size(); ++i) {
        std::u32string& line = split[i];
        // Taken before the line is changed, because moved needs the old length.
        oldLengths.push_back(line.size());
        if (indenting) {
            line.insert(0, indentation_);
        } else if (line.compare(0, indentation_.size(), indentation_) == 0) {
            // Only a complete unit is removed: with four spaces as the unit, a line indented by
            // two stays as it is and its removed entry stays 0.
            line.erase(0, indentation_.size());
            removed[i] = indentation_.size();
        }
    }
    std::vector<size_t> newStarts;
    // Counts one character for each break in the joined text, even where the old text had "\r\n".
    for (size_t i = 0, start = 0; i < split.size(); start += split[i].size() + 1, ++i)
        newStarts.push_back(start);
    // The selection follows its text, line by line: a position in indentation that went
    // away stays at its own line's start. Moving it by the whole change instead would put
    // an end there onto the line before, and the next command would leave its line out.
    auto moved = [&](size_t position) {
        size_t offset = position - lines.start;
        size_t line = size_t(std::upper_bound(oldStarts.begin(), oldStarts.end(), offset) - oldStarts.begin()) - 1;
        // The cap puts a position inside "\r\n" at the end of its line.
        size_t column = std::min(offset - oldStarts[line], oldLengths[line]);
        // The inner minimum keeps the unsigned subtraction from wrapping when the column lies
        // within the removed indentation.
        size_t newColumn = indenting ? column + indentation_.size() : column - std::min(column, removed[line]);
        return lines.start + newStarts[line] + newColumn;
    };
    return TextEdit{{{lines, joinLines(split)}}, {moved(selection.start), moved(selection.end)}};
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
    // The whole line is checked, on both sides of the cursor and inside the selection. An empty
    // line passes, since the loop has nothing to reject.
    for (size_t i = lines.start; i < lines.end; ++i)
        if (!isHorizontalWhiteSpace(text[i]))
            return std::nullopt;
    // Unindenting is computed on a copy that already holds the brace, because the second
    // replacement counts in the text the first one leaves. With four spaces as the unit and the
    // cursor after four spaces, the first step gives "    }" with the caret at 5, the second "}"
    // with the caret at 1.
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
        // Three is the length of the inserted "// ", so typing goes on after the space.
        size_t caret = selection.start + 3;
        return TextEdit{{{selection, U"// "}}, {caret, caret}};
    }
    TextRange lines = lineRange(text, selection);
    std::u32string_view old = text.substr(lines.start, lines.end - lines.start);
    std::u32string toggled = CodeCommenter(U"//").toggleComments(old);
    size_t newEnd = lines.start + toggled.size();
    TextEdit edit{{{lines, toggled}}, {newEnd, newEnd}};
    // Selecting the full toggled lines lets a second toggle act on the same lines.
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
        // A lone "}" follows the same rule as a typed one; when the line holds other text, the
        // rule gives no edit and the brace goes in plainly below.
        if (side == U"}")
            if (auto braced = handleClosingBrace(text, selection))
                return braced;
        size_t caret = selection.start + side.size();
        return TextEdit{{{selection, std::u32string(side)}}, {caret, caret}};
    }
    // With text selected, both sides go in whatever insertsOpening says, and the selection grows
    // to include them: "foo" at 4 to 7 becomes "(foo)" at 4 to 9.
    std::u32string wrapped = std::u32string(opening);
    wrapped += text.substr(selection.start, selection.end - selection.start);
    wrapped += closing;
    size_t end = selection.start + wrapped.size();
    return TextEdit{{{selection, std::move(wrapped)}}, {selection.start, end}};
}

}  // namespace velmora
