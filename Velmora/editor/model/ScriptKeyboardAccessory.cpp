/*
 * Gives each coding key its face, its spoken name and its effect, and lays the keys out in groups.
 * These are stateless lookups: accessoryRow() is flattened from accessoryGroups(), so a change to
 * the groups shows in both layouts. An action only describes an edit; carrying it out on the text
 * is left to the caller.
 */
#include "Velmora/editor/model/ScriptKeyboardAccessory.h"
#include "VelmoraKit/localization/Localizable.h"

#include <optional>

namespace velmora {

// The views point at string literals, so they stay valid for the whole run of the program.
std::string_view accessoryTitle(ScriptKeyboardAccessory key) {
    switch (key) {
    case ScriptKeyboardAccessory::indent: return "\u21E5";
    case ScriptKeyboardAccessory::unindent: return "\u21E4";
    case ScriptKeyboardAccessory::toggleComment: return "//";
    case ScriptKeyboardAccessory::leftCurlyBracket: return "{";
    case ScriptKeyboardAccessory::rightCurlyBracket: return "}";
    case ScriptKeyboardAccessory::leftSquareBracket: return "[";
    case ScriptKeyboardAccessory::rightSquareBracket: return "]";
    case ScriptKeyboardAccessory::leftParenthesis: return "(";
    case ScriptKeyboardAccessory::rightParenthesis: return ")";
    case ScriptKeyboardAccessory::dot: return ".";
    case ScriptKeyboardAccessory::quote: return "\"";
    case ScriptKeyboardAccessory::equal: return "=";
    case ScriptKeyboardAccessory::hideKeyboard: return "go-down-symbolic";
    }
    // Reached only by a value outside the enumeration. The switch has no default case, so a
    // compiler that checks enum switches can point out a key that was added without a title.
    return "";
}

std::string accessoryAccessibleName(ScriptKeyboardAccessory key) {
    switch (key) {
    case ScriptKeyboardAccessory::indent: return localized(Localizable::scriptEditorCodingKeyIndent());
    case ScriptKeyboardAccessory::unindent: return localized(Localizable::scriptEditorCodingKeyUnindent());
    case ScriptKeyboardAccessory::toggleComment: return localized(Localizable::scriptEditorCodingKeyToggleComment());
    case ScriptKeyboardAccessory::leftCurlyBracket: return localized(Localizable::scriptEditorCodingKeyLeftCurlyBracket());
    case ScriptKeyboardAccessory::rightCurlyBracket: return localized(Localizable::scriptEditorCodingKeyRightCurlyBracket());
    case ScriptKeyboardAccessory::leftSquareBracket: return localized(Localizable::scriptEditorCodingKeyLeftSquareBracket());
    case ScriptKeyboardAccessory::rightSquareBracket: return localized(Localizable::scriptEditorCodingKeyRightSquareBracket());
    case ScriptKeyboardAccessory::leftParenthesis: return localized(Localizable::scriptEditorCodingKeyLeftParenthesis());
    case ScriptKeyboardAccessory::rightParenthesis: return localized(Localizable::scriptEditorCodingKeyRightParenthesis());
    case ScriptKeyboardAccessory::dot: return localized(Localizable::scriptEditorCodingKeyPoint());
    case ScriptKeyboardAccessory::quote: return localized(Localizable::scriptEditorCodingKeyQuote());
    case ScriptKeyboardAccessory::equal: return localized(Localizable::scriptEditorCodingKeyEqualsSign());
    case ScriptKeyboardAccessory::hideKeyboard: return localized(Localizable::scriptEditorCodingKeyLeaveEditor());
    }
    return "";
}

// Eight groups with 12 keys and 7 gaps make 19 entries. Since the row comes from the groups,
// hideKeyboard is not in it either, and a caller that wants it must add it.
std::vector<std::optional<ScriptKeyboardAccessory>> accessoryRow() {
    std::vector<std::optional<ScriptKeyboardAccessory>> row;
    const auto groups = accessoryGroups();
    for (size_t i = 0; i < groups.size(); ++i) {
        // The gap goes before each group except the first, so the row neither starts nor ends with
        // one: unindent, indent, gap, toggleComment, gap and so on.
        if (i) row.push_back(std::nullopt);
        for (auto key : groups[i]) row.push_back(key);
    }
    return row;
}

std::vector<std::vector<ScriptKeyboardAccessory>> accessoryGroups() {
    using K = ScriptKeyboardAccessory;
    // This order is the order of display. It puts unindent before indent, unlike the enumeration.
    return {{K::unindent, K::indent},
            {K::toggleComment},
            {K::leftCurlyBracket, K::rightCurlyBracket},
            {K::leftSquareBracket, K::rightSquareBracket},
            {K::leftParenthesis, K::rightParenthesis},
            {K::dot},
            {K::quote},
            {K::equal}};
}

// The results are filled by position: kind, opening, closing, insertsOpening, text. Reordering the
// fields of AccessoryAction would change what these lines mean.
AccessoryAction accessoryAction(ScriptKeyboardAccessory key) {
    using K = AccessoryAction::Kind;
    switch (key) {
    case ScriptKeyboardAccessory::indent: return {K::indent};
    case ScriptKeyboardAccessory::unindent: return {K::unindent};
    case ScriptKeyboardAccessory::toggleComment: return {K::toggleComment};
    case ScriptKeyboardAccessory::leftCurlyBracket: return {K::insertPair, U"{", U"}", true};
    // Both keys of a bracket pair carry the same opening and closing text; insertsOpening alone
    // tells which key was pressed.
    case ScriptKeyboardAccessory::rightCurlyBracket: return {K::insertPair, U"{", U"}", false};
    case ScriptKeyboardAccessory::leftSquareBracket: return {K::insertPair, U"[", U"]", true};
    case ScriptKeyboardAccessory::rightSquareBracket: return {K::insertPair, U"[", U"]", false};
    case ScriptKeyboardAccessory::leftParenthesis: return {K::insertPair, U"(", U")", true};
    case ScriptKeyboardAccessory::rightParenthesis: return {K::insertPair, U"(", U")", false};
    // The empty pair and the true only fill the places before text, the fifth field.
    case ScriptKeyboardAccessory::dot: return {K::insertText, {}, {}, true, U"."};
    // Opening and closing are the same character here, and this one key stands for both.
    case ScriptKeyboardAccessory::quote: return {K::insertPair, U"\"", U"\"", true};
    case ScriptKeyboardAccessory::equal: return {K::insertText, {}, {}, true, U"="};
    case ScriptKeyboardAccessory::hideKeyboard: return {K::resignFocus};
    }
    // A value outside the enumeration gives up focus and leaves the code unchanged.
    return {K::resignFocus};
}

}  // namespace velmora
