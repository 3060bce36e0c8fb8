// The editor's typing rules and line commands, driven by marked-up texts: "‸" is the
// cursor, "«" and "»" bound a selection. Each case is typed or run and the resulting
// text and selection compared with the expected mark-up.

#include "Velmora/editor/model/CodeCommenter.h"
#include "Velmora/editor/model/LineEditing.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Tests LineEditing and CodeCommenter through tables of readable texts. parse turns a marked-up
// string into text and selection, the command under test returns an optional TextEdit, and after
// applies it and renders the result with its marks for comparison. Positions count char32_t code
// points, so an emoji is one step. CodeCommenter works on whole text without a selection, so its
// tables compare plain strings.
struct Marked {
    std::u32string text;
    TextRange selection;
};

// Marks are not copied into the text, so the offsets taken from its size are those the editor
// would see. A closing mark needs an opening one before it, since start is read without a check.
Marked parse(std::string_view markup) {
    Marked marked;
    std::optional<size_t> start;
    for (char32_t c : toUtf32(markup)) {
        if (c == U'‸') {
            marked.selection = {marked.text.size(), marked.text.size()};
        } else if (c == U'«') {
            start = marked.text.size();
        } else if (c == U'»') {
            marked.selection = {*start, marked.text.size()};
        } else {
            marked.text.push_back(c);
        }
    }
    return marked;
}

std::string render(const std::u32string& text, TextRange selection) {
    std::u32string out;
    // Runs one past the last character so that a mark at the very end of the text is drawn too.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (selection.empty() && i == selection.start)
            out += U'‸';
        else if (!selection.empty() && i == selection.start)
            out += U'«';
        else if (!selection.empty() && i == selection.end)
            out += U'»';
        if (i < text.size())
            out += text[i];
    }
    return toUtf8(out);
}

// What the user sees after an edit, or the input unchanged when there is none.
std::string after(const std::optional<TextEdit>& edit, const Marked& before) {
    if (!edit)
        return render(before.text, before.selection);
    // The edit's selection refers to the text after the edit, so it is drawn into the new text and
    // not the old.
    return render(applyEdit(before.text, *edit), edit->selection);
}

struct TypingCase {
    const char* name;
    const char* indentation;
    const char* before;
    const char* typed;
    const char* expected;  // nullptr: the typed text goes in unchanged
};

class Typing : public ::testing::TestWithParam<TypingCase> {};

TEST_P(Typing, AppliesTheRules) {
    const auto& c = GetParam();
    LineEditing editing(toUtf32(c.indentation));
    Marked before = parse(c.before);
    auto edit = editing.typing(before.text, before.selection, toUtf32(c.typed));
    // No expected text means the rules must stay out of it: an empty result tells the editor to
    // insert the typed text itself.
    if (!c.expected) {
        EXPECT_FALSE(edit) << "expected the text to go in unchanged, got " << after(edit, before);
        return;
    }
    ASSERT_TRUE(edit);
    EXPECT_EQ(after(edit, before), c.expected);
}

// A new line gets as many units as its line has whole units in front, plus one when the line ends
// in an opening brace, spaces after it allowed but not a tab. Three spaces count as one unit of
// two. The whole line is examined, not just the part before the cursor, so a break typed right
// before the brace still adds a level. A closing brace typed on a line of pure indentation takes
// one unit away: four spaces become two.
INSTANTIATE_TEST_SUITE_P(
    LineEditing, Typing,
    ::testing::Values(
        TypingCase{"BreakKeepsLevel", "  ", "  let a = 1‸", "\n", "  let a = 1\n  ‸"},
        TypingCase{"BreakAfterBraceAddsLevel", "  ", "  if (x) {‸", "\n", "  if (x) {\n    ‸"},
        TypingCase{"BraceWithTrailingSpacesOpens", "  ", "f() {   ‸", "\n", "f() {   \n  ‸"},
        TypingCase{"BraceThenTabDoesNotOpen", "  ", "f() {\t‸", "\n", "f() {\t\n‸"},
        TypingCase{"OnlyWholeUnitsCount", "  ", "   x  ‸", "\n", "   x  \n  ‸"},
        TypingCase{"BreakBeforeBraceOfLineStillOpens", "  ", "if (x) ‸{", "\n", "if (x) \n  ‸{"},
        TypingCase{"TabIndentationIgnoresSpaces", "\t", "    x‸", "\n", "    x\n‸"},
        TypingCase{"TabIndentationCountsTabs", "\t", "\t\tx {‸", "\n", "\t\tx {\n\t\t\t‸"},
        TypingCase{"FourSpaces", "    ", "        x‸", "\n", "        x\n        ‸"},
        TypingCase{"BreakReplacesSelection", "  ", "  a«bc»d", "\n", "  a\n  ‸d"},
        TypingCase{"EmojiBeforeBrace", "  ", "  s = '😀' {‸", "\n", "  s = '😀' {\n    ‸"},
        TypingCase{"BraceOnIndentOnlyLineUnindents", "  ", "if (x) {\n    ‸", "}", "if (x) {\n  }‸"},
        TypingCase{"BraceOnEmptyLine", "  ", "a\n‸", "}", "a\n}‸"},
        TypingCase{"BraceAfterCodeGoesInAsTyped", "  ", "  x = {‸", "}", nullptr},
        TypingCase{"OtherTextUnchanged", "  ", "  x‸", "y", nullptr},
        TypingCase{"PastedLinesUnchanged", "  ", "  x {‸", "\n\n", nullptr},
        TypingCase{"CarriageReturnEndsLine", "  ", "a {\r  b‸", "\n", "a {\r  b\n  ‸"},
        TypingCase{"ParagraphSeparatorEndsLine", "  ", "a {\u2029  b‸", "\n", "a {\u2029  b\n  ‸"},
        TypingCase{"LineSeparatorEndsLine", "  ", "    a\u2028b {‸", "\n", "    a\u2028b {\n  ‸"}),
    [](const auto& info) { return std::string(info.param.name); });

// The command is a short name that the test below translates into a call; the indentation is fixed
// at two spaces for all rows.
struct CommandCase {
    const char* name;
    const char* command;  // indent, unindent, comment, paren, brace-close, quote-open
    const char* before;
    const char* expected;
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, EditLinesAndKeepTheSelection) {
    const auto& c = GetParam();
    LineEditing editing(U"  ");
    Marked before = parse(c.before);
    std::string_view command = c.command;
    std::optional<TextEdit> edit;
    if (command == "indent")
        edit = editing.indent(before.text, before.selection);
    else if (command == "unindent")
        edit = editing.unindent(before.text, before.selection);
    else if (command == "comment")
        edit = editing.toggleComment(before.text, before.selection);
    else if (command == "paren")
        edit = editing.insertPair(before.text, before.selection, U"(", U")", true);
    else if (command == "brace-close")
        edit = editing.insertPair(before.text, before.selection, U"{", U"}", false);
    else if (command == "quote-open")
        edit = editing.insertPair(before.text, before.selection, U"\"", U"\"", true);
    // A misspelt command name in the table also ends up here, as an empty edit, and is printed.
    ASSERT_TRUE(edit) << command;
    EXPECT_EQ(after(edit, before), c.expected);
}

// Commands work on each line the selection touches and shift its ends with the text. When
// unindenting removes the spaces around an end, that end stops at the start of its line: in "q\n ‸
// x" two spaces go but the cursor moves back only one. Changed lines are joined again with a plain
// line feed. Commenting from a cursor inside a line selects the whole line, while a cursor at the
// line's start stays a cursor behind the new marker. Wrapping a selection keeps the added pair
// selected.
INSTANTIATE_TEST_SUITE_P(
    LineEditing, Commands,
    ::testing::Values(
        CommandCase{"IndentThreeLines", "indent", "a\nb«c\nd\ne»f\ng", "a\n  b«c\n  d\n  e»f\ng"},
        CommandCase{"IndentCursor", "indent", "x‸y", "  x‸y"},
        CommandCase{"UnindentLeavesUnprefixedLines", "unindent", "«  a\nb\n    c»", "«a\nb\n  c»"},
        CommandCase{"UnindentCursorInIndentationStaysOnLine", "unindent", "q\n ‸ x", "q\n‸x"},
        CommandCase{"UnindentCrLfJoinedWithLineFeed", "unindent", "«  a\r\n  b»", "«a\nb»"},
        // An end in indentation that goes away stays on its own line, so the same lines
        // are still selected for the next command.
        CommandCase{"UnindentEndAtIndentedLineStart", "unindent", "«a\n»  b", "«a\n»b"},
        CommandCase{"UnindentEndInIndentation", "unindent", "«  a\n » b\n  c", "«a\n»b\n  c"},
        CommandCase{"UnindentEndInIndentationAfterCrLf", "unindent", "«  a\r\n » b", "«a\n»b"},
        CommandCase{"UnindentEndAfterIndentationMoves", "unindent", "«  a\n    b»c", "«a\n  b»c"},
        CommandCase{"IndentEndAtLineStart", "indent", "«a\n»b", "  «a\n  »b"},
        CommandCase{"CommentEmptyLine", "comment", "a\n‸\nb", "a\n// ‸\nb"},
        CommandCase{"CommentBeforeIndentation", "comment", "x\n‸  y", "x\n// ‸  y"},
        CommandCase{"CommentLineSelectsIt", "comment", "  le‸t a", "«//   let a»"},
        CommandCase{"UncommentLine", "comment", "//   le‸t a", "«  let a»"},
        CommandCase{"CommentMixedSelection", "comment", "«a\n// b»", "«// a\n// b»"},
        CommandCase{"CommentSelectionWithEmoji", "comment", "«😀 a\n😀 b»", "«// 😀 a\n// 😀 b»"},
        CommandCase{"ParenWrapsSelection", "paren", "f«a + b»;", "f«(a + b)»;"},
        CommandCase{"ParenWrapsEmoji", "paren", "«😀»", "«(😀)»"},
        CommandCase{"ParenInsertsOpeningAtCursor", "paren", "f‸", "f(‸"},
        CommandCase{"ClosingBraceOnIndentOnlyLine", "brace-close", "{\n    ‸", "{\n  }‸"},
        CommandCase{"ClosingBraceAfterCode", "brace-close", "{ a ‸", "{ a }‸"},
        CommandCase{"QuoteWraps", "quote-open", "«hi»", "«\"hi\"»"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineEditing, SelectionOutsideTheTextChangesNothing) {
    LineEditing editing(U"  ");
    std::u32string text = U"abc";
    // Starts inside the three characters but ends beyond them, so a check of the start alone would
    // not catch it.
    TextRange outside{2, 9};
    EXPECT_FALSE(editing.indent(text, outside));
    EXPECT_FALSE(editing.toggleComment(text, outside));
    EXPECT_FALSE(editing.typing(text, outside, U"\n"));
    EXPECT_FALSE(editing.insertPair(text, outside, U"(", U")", true));
    EXPECT_FALSE(editing.currentIndentationLevel(text, outside));
}

TEST(LineEditing, EmptyIndentationFallsBackToTwoSpaces) {
    EXPECT_EQ(LineEditing(U"").indentationText(), U"  ");
}

TEST(LineEditing, InvalidUtf8BecomesReplacementCharacters) {
    // The explicit length covers the three bytes. 0xFF cannot occur in UTF-8, so it becomes one
    // U+FFFD, and the brace after it must survive.
    std::u32string text = toUtf32(std::string_view("a\xff{", 3));
    EXPECT_EQ(text, U"a\uFFFD{");
    // One code point here, four bytes in UTF-8.
    EXPECT_EQ(toUtf8(U"😀"), "😀");
}

// Whole texts before and after one toggle; no selection is involved.
struct CommentCase {
    const char* name;
    const char* before;
    const char* expected;
};

class Commenter : public ::testing::TestWithParam<CommentCase> {};

TEST_P(Commenter, TogglesLikeTheTable) {
    // The marker is passed without a space; the toggler adds one when commenting.
    EXPECT_EQ(toUtf8(CodeCommenter(U"//").toggleComments(toUtf32(GetParam().before))), GetParam().expected);
}

// One line without a marker is enough to comment the whole text, and a line that already has one
// does not get a second. An empty line counts as uncommented, so it gets a marker too. Only when
// each line is marked are the markers removed, with one following space if there is one: "//   x"
// gives "  x". Spaces before a marker are skipped, a tab is not, so a tabbed comment is commented
// again. CR LF is a single break.
INSTANTIATE_TEST_SUITE_P(
    CodeCommenter, Commenter,
    ::testing::Values(CommentCase{"IndentedLine", "  x", "//   x"},
                      CommentCase{"MarkerAtStart", "//   x", "  x"},
                      CommentCase{"MarkerAfterSpaces", "  // x", "  x"},
                      CommentCase{"MarkerWithoutSpace", "  //x", "  x"},
                      CommentCase{"OneUncommentedLine", "a\n// b", "// a\n// b"},
                      CommentCase{"EmptyLineGetsMarker", "// a\n\n// b", "// a\n// \n// b"},
                      CommentCase{"AllCommented", "// a\n// \n// b", "a\n\nb"},
                      CommentCase{"TabBeforeMarkerIsNotComment", "\t// a", "// \t// a"},
                      CommentCase{"LineBreakKindsJoinWithLineFeed", "a\r\nb\rc\u2028d\u2029e",
                                  "// a\n// b\n// c\n// d\n// e"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodeCommenter, OtherNotationIsMatchedWithoutCase) {
    // Both spellings count as comments, so the lines are uncommented; a comparison by exact case
    // would have put rem in front of them.
    EXPECT_EQ(toUtf8(CodeCommenter(U"rem").toggleComments(U"REM a\nRem b")), "a\nb");
    EXPECT_EQ(toUtf8(CodeCommenter(U"#").toggleComments(U"a")), "# a");
}

}  // namespace
}  // namespace velmora
