// The accessory keys.

#include "Velmora/editor/model/ScriptKeyboardAccessory.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Puts thirteen keys through accessoryAction and compares the action's kind, its pair or its text,
// then counts the keys as accessoryGroups and accessoryRow lay them out. A closing bracket key
// carries the same pair as its opening key, and insertsOpening alone tells the two apart.
TEST(ScriptKeyboardAccessory, KeysActAsTheyShould) {
    using Key = ScriptKeyboardAccessory;
    using A = AccessoryAction::Kind;
    struct Case {
        Key key;
        A kind;
        std::u32string_view opening, closing;
        bool insertsOpening;
        std::u32string_view text;
    };
    const std::vector<Case> cases = {
        {Key::indent, A::indent, {}, {}, true, {}},
        {Key::unindent, A::unindent, {}, {}, true, {}},
        {Key::toggleComment, A::toggleComment, {}, {}, true, {}},
        {Key::leftCurlyBracket, A::insertPair, U"{", U"}", true, {}},
        {Key::rightCurlyBracket, A::insertPair, U"{", U"}", false, {}},
        {Key::leftSquareBracket, A::insertPair, U"[", U"]", true, {}},
        {Key::rightSquareBracket, A::insertPair, U"[", U"]", false, {}},
        {Key::leftParenthesis, A::insertPair, U"(", U")", true, {}},
        {Key::rightParenthesis, A::insertPair, U"(", U")", false, {}},
        {Key::dot, A::insertText, {}, {}, true, U"."},
        {Key::quote, A::insertPair, U"\"", U"\"", true, {}},
        {Key::equal, A::insertText, {}, {}, true, U"="},
        {Key::hideKeyboard, A::resignFocus, {}, {}, true, {}},
    };
    // A row added to the table or dropped from it stops the test here, before any key is checked.
    ASSERT_EQ(cases.size(), 13u);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        auto action = accessoryAction(c.key);
        EXPECT_EQ(action.kind, c.kind);
        EXPECT_EQ(action.opening, c.opening);
        EXPECT_EQ(action.closing, c.closing);
        // insertsOpening is compared for pairs alone; the true in the other rows is only a filler.
        if (c.kind == A::insertPair) {
            EXPECT_EQ(action.insertsOpening, c.insertsOpening);
        }
        EXPECT_EQ(action.text, c.text);
        EXPECT_FALSE(accessoryAccessibleName(c.key).empty());
    }
    // Twelve keys in eight groups, unindent first; hide keyboard is not among them.
    auto groups = accessoryGroups();
    ASSERT_EQ(groups.size(), 8u);
    size_t keys = 0;
    for (const auto& g : groups) keys += g.size();
    EXPECT_EQ(keys, 12u);
    EXPECT_EQ(groups[0][0], Key::unindent);
    // Nineteen entries: the twelve keys and seven more, as many as there are gaps between eight
    // groups.
    EXPECT_EQ(accessoryRow().size(), 12u + 7u);
}

}  // namespace
}  // namespace velmora
