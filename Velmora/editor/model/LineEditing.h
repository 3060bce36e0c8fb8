#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A selection or a range in the text, in characters (code points) from its start, the
// unit the editor's buffer counts in. An empty range is a cursor.
struct TextRange {
    size_t start = 0;
    size_t end = 0;
    bool empty() const { return start == end; }
    bool operator==(const TextRange&) const = default;
};

// One replacement: the characters of `range` become `text`.
struct TextReplacement {
    TextRange range;
    std::u32string text;
};

// What an editing rule does: replacements applied one after the other (each range
// counts in the text the previous ones left), then the selection to show.
struct TextEdit {
    std::vector<TextReplacement> replacements;
    TextRange selection;
};

// Applies an edit to a text; used by tests and by anything that edits plain text.
std::u32string applyEdit(std::u32string text, const TextEdit& edit);

// The editor's typing rules and line commands as pure functions over (text, selection)
// → edit. The editor applies them only to what the user types or asks for, never to
// text it inserts itself. No result means "leave the text alone" (for `typing`:
// let the typed text in unchanged).
class LineEditing {
public:
    // One indentation level: a tab or some spaces; an empty text counts as two spaces.
    explicit LineEditing(std::u32string indentationText);

    const std::u32string& indentationText() const { return indentation_; }

    // The rules for a change the user is about to make: a line break keeps the line's
    // indentation (one more level after a line that ends with "{"), "}" on a line of
    // only white space is unindented. Anything else, pasted text included, goes in as is.
    std::optional<TextEdit> typing(std::u32string_view text, TextRange range, std::u32string_view replacement) const;

    std::optional<TextEdit> indent(std::u32string_view text, TextRange selection) const;
    std::optional<TextEdit> unindent(std::u32string_view text, TextRange selection) const;
    std::optional<TextEdit> toggleComment(std::u32string_view text, TextRange selection) const;
    std::optional<TextEdit> insertPair(std::u32string_view text, TextRange selection, std::u32string_view opening,
                                       std::u32string_view closing, bool insertsOpening) const;
    // The closing-brace rule: an edit when the brace goes on a line of only white space.
    std::optional<TextEdit> handleClosingBrace(std::u32string_view text, TextRange selection) const;

    std::optional<int> currentIndentationLevel(std::u32string_view text, TextRange selection) const;
    bool currentLineOpensCodeBlock(std::u32string_view text, TextRange selection) const;
    static bool isOnEmptyLine(std::u32string_view text, TextRange range);
    // From the start of the line holding the range's start to the end (before its line
    // break) of the line holding its end.
    static TextRange lineRange(std::u32string_view text, TextRange range);

private:
    std::optional<TextEdit> shiftLines(std::u32string_view text, TextRange selection, bool indenting) const;

    std::u32string indentation_;
};

std::u32string toUtf32(std::string_view utf8);
std::string toUtf8(std::u32string_view text);

}  // namespace velmora
