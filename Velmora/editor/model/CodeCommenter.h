#pragma once

#include <string>
#include <vector>
#include <string_view>

namespace velmora {

// Comments or uncomments a block of lines with a line-comment marker. Works on plain
// text (code points), so it is the same for the editor and for tests.
class CodeCommenter {
public:
    explicit CodeCommenter(std::u32string commentNotation) : commentNotation_(std::move(commentNotation)) {}

    // When every line is commented, removes the marker after each line's leading
    // spaces (and one space after it); otherwise puts "marker " in front of every line
    // that has none. Lines are split at every line break and joined with "\n".
    std::u32string toggleComments(std::u32string_view text) const;

    const std::u32string& commentNotation() const { return commentNotation_; }

private:
    std::u32string commentNotation_;
};

// Line breaks the editor knows: line feed, carriage return (with "\r\n" as one break),
// and the Unicode line and paragraph separators.
bool isNewline(char32_t c);
// Horizontal white space: spaces, tabs and the other space separators.
bool isHorizontalWhiteSpace(char32_t c);
// Splits at each line break; "\r\n" counts as one.
std::vector<std::u32string> splitLines(std::u32string_view text);
std::u32string joinLines(const std::vector<std::u32string>& lines);

}  // namespace velmora
