#pragma once
// The coding keys offered beside the editor (indent, comment, brackets, point, quote,
// equals, hide keyboard) and what each does to the code.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class ScriptKeyboardAccessory {
    indent = 0,
    unindent,
    toggleComment,
    leftCurlyBracket,
    rightCurlyBracket,
    leftSquareBracket,
    rightSquareBracket,
    leftParenthesis,
    rightParenthesis,
    dot,
    quote,
    equal,
    hideKeyboard,
};

// A key's face: a title, or for hide keyboard an icon name.
std::string_view accessoryTitle(ScriptKeyboardAccessory key);
// A spoken name for the key (the title alone reads poorly: "⇥", "//").
std::string accessoryAccessibleName(ScriptKeyboardAccessory key);

// The row's keys in order; `std::nullopt` marks the gap between groups.
std::vector<std::optional<ScriptKeyboardAccessory>> accessoryRow();
// The eight groups offered where the keys sit in a toolbar (hide keyboard is not among them).
std::vector<std::vector<ScriptKeyboardAccessory>> accessoryGroups();

struct AccessoryAction {
    enum class Kind { indent, unindent, toggleComment, insertPair, insertText, resignFocus };
    Kind kind;
    std::u32string_view opening, closing;  // insertPair
    bool insertsOpening = true;            // insertPair
    std::u32string_view text;              // insertText
};
AccessoryAction accessoryAction(ScriptKeyboardAccessory key);

}  // namespace velmora
