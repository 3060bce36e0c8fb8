// The rows of every key and value editor: the four changes, what each does to the rows,
// and which of them change nothing (a row outside the list, a move to the same place).

#include "Velmora/ui/model/KeyValueList.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Pairs = std::vector<KeyValuePair>;

TEST(KeyValueList, EachChangeAndWhetherItChangedTheRows) {
    const Pairs start{{"a", "1"}, {"b", "2"}, {"c", "3"}};
    struct Case {
        const char* name;
        KeyValueEdit edit;
        bool changes;
        Pairs after;
    };
    const Case cases[] = {
        {"add puts an empty row last", KeyValueEdit::add(), true, {{"a", "1"}, {"b", "2"}, {"c", "3"}, {}}},
        {"add with texts", KeyValueEdit::add({"d", std::nullopt}), true,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", std::nullopt}}},
        {"update replaces both texts, an absent one too", KeyValueEdit::update(1, {"B", std::nullopt}), true,
         {{"a", "1"}, {"B", std::nullopt}, {"c", "3"}}},
        {"update to the same texts still counts", KeyValueEdit::update(0, {"a", "1"}), true, start},
        {"update outside the list", KeyValueEdit::update(9, {"x", "y"}), false, start},
        {"remove the first", KeyValueEdit::remove(0), true, {{"b", "2"}, {"c", "3"}}},
        {"remove the last", KeyValueEdit::remove(2), true, {{"a", "1"}, {"b", "2"}}},
        {"remove outside the list", KeyValueEdit::remove(3), false, start},
        {"move up to the top", KeyValueEdit::move(2, 0), true, {{"c", "3"}, {"a", "1"}, {"b", "2"}}},
        {"move down one", KeyValueEdit::move(0, 1), true, {{"b", "2"}, {"a", "1"}, {"c", "3"}}},
        {"move to the bottom", KeyValueEdit::move(0, 2), true, {{"b", "2"}, {"c", "3"}, {"a", "1"}}},
        {"move to the same place", KeyValueEdit::move(1, 1), false, start},
        {"move from outside the list", KeyValueEdit::move(3, 0), false, start},
        {"move to outside the list", KeyValueEdit::move(0, 3), false, start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyValueList list(start);
        EXPECT_EQ(list.apply(c.edit), c.changes);
        EXPECT_EQ(list.pairs(), c.after);
    }
}

TEST(KeyValueList, ChangesInARowFollowEachOther) {
    // What an action URL's editor does with its parameters: moved, one removed, one
    // renamed with its value emptied.
    KeyValueList list(Pairs{{"a", "1"}, {"b", "2"}, {"c", "3"}});
    EXPECT_TRUE(list.move(2, 0));
    EXPECT_TRUE(list.remove(1));
    EXPECT_TRUE(list.update(1, {"B", std::nullopt}));
    EXPECT_EQ(list.pairs(), (Pairs{{"c", "3"}, {"B", std::nullopt}}));

    // An empty list takes nothing but an add.
    KeyValueList empty;
    EXPECT_FALSE(empty.update(0, {"x", "y"}));
    EXPECT_FALSE(empty.remove(0));
    EXPECT_FALSE(empty.move(0, 0));
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.add());
    EXPECT_EQ(empty.pairs(), (Pairs{{std::nullopt, std::nullopt}}));
}

}  // namespace
}  // namespace velmora
