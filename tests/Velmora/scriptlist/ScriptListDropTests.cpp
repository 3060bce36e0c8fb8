/*
 * Checks the two decisions behind dragging a script within the grid. While the drag hovers, a
 * proposal says whether a drop would move or be cancelled. On the drop, the item count, source and
 * destination become a move from one index to another, or nothing. Both must keep the gallery hint
 * tile, which is no script, out of the order.
 */
#include "Velmora/scriptlist/model/ScriptListDrop.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ScriptListDrop, Proposals)
{
    using P = ScriptListDropProposal;
    // The state lists, in order: destination, whether a search is active, whether the hint is
    // shown, the number of scripts, whether the drag began in this app, and whether the grid
    // lifted a tile.
    struct Case {
        const char* name;
        ScriptListDropState state;
        P expected;
    };
    // Three scripts; the hint tile is item 3 when shown.
    const Case cases[] = {
        {"onto a tile", {1, false, true, 3, true, true}, P::move},
        {"no destination", {std::nullopt, false, true, 3, true, true}, P::cancel},
        {"onto the hint tile", {3, false, true, 3, true, true}, P::cancel},
        {"past the scripts without a hint", {3, false, false, 3, true, true}, P::move},
        {"from another app", {1, false, true, 3, false, false}, P::cancel},
        {"the grid lifted nothing", {1, false, true, 3, true, false}, P::cancel},
        {"item 3 while searching is no hint", {3, true, true, 3, true, true}, P::move},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scriptListDropProposal(c.state), c.expected);
    }
}

TEST(ScriptListDrop, DropsLandInsideTheScriptList)
{
    struct Case {
        const char* name;
        std::size_t items;
        std::optional<std::size_t> source, destination;
        std::optional<std::pair<std::size_t, std::size_t>> move;
    };
    // With three scripts the last index is 2, so destinations 3 and 4 are both pulled back to 2. A
    // source is not pulled back: 5 is out of range and gives no move. Dropping a tile on its own
    // place still yields a move, from 1 to 1.
    const Case cases[] = {
        {"to another place", 1, 0, 2, std::pair<std::size_t, std::size_t>{0, 2}},
        {"back on its own place", 1, 1, 1, std::pair<std::size_t, std::size_t>{1, 1}},
        {"onto the hint tile", 1, 0, 3, std::pair<std::size_t, std::size_t>{0, 2}},
        {"after the hint tile", 1, 0, 4, std::pair<std::size_t, std::size_t>{0, 2}},
        {"two items", 2, 0, 1, std::nullopt},
        {"no source", 1, std::nullopt, 1, std::nullopt},
        {"no destination", 1, 0, std::nullopt, std::nullopt},
        {"stale source", 1, 5, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto move = scriptListDropMove(c.items, c.source, c.destination, 3);
        // This has to stop the case on a mismatch, since the expected move is dereferenced below.
        ASSERT_EQ(move.has_value(), c.move.has_value());
        if (move) {
            EXPECT_EQ(move->from, c.move->first);
            EXPECT_EQ(move->to, c.move->second);
        }
    }
    EXPECT_FALSE(scriptListDropMove(1, 0, 0, 0)) << "an empty list has no place to land";
}

}  // namespace
}  // namespace velmora
