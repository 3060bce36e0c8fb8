// Which lines of a long log its view holds: enough to fill it, a few hundred at the least,
// the latest while it follows the end, else from the line the user scrolled to.

#include "Velmora/ui/model/LogWindow.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LogWindow, HoldsTheLatestLinesOrTheLinesScrolledTo) {
    struct Case {
        const char* name;
        size_t lines, capacity;
        bool followsEnd;
        size_t firstAskedFor;
        LogWindow expected;
    };
    const Case cases[] = {
        {"an empty log", 0, 300, true, 0, {0, 0, true, true}},
        {"a log that fits, followed", 300, 300, true, 0, {0, 300, true, true}},
        {"a log that fits, scrolled up", 12, 300, false, 5, {0, 12, false, true}},
        {"a flood, followed", 1000000, 300, true, 17, {999700, 300, true, false}},
        {"a flood, scrolled to its first line", 1000000, 300, false, 0, {0, 300, false, false}},
        {"a flood, scrolled to its middle", 1000000, 300, false, 500000, {500000, 300, false, false}},
        // Scrolled to its last page, the view holds the end as a follower does.
        {"a flood, scrolled to its last page", 1000000, 300, false, 999700, {999700, 300, true, false}},
        {"a flood, scrolled past its end", 1000000, 300, false, 2000000, {999700, 300, true, false}},
        {"a view that holds no line still holds one", 5, 0, true, 0, {4, 1, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LogWindow window = logWindow(c.lines, c.capacity, c.followsEnd, c.firstAskedFor);
        EXPECT_EQ(window.first, c.expected.first);
        EXPECT_EQ(window.count, c.expected.count);
        EXPECT_EQ(window.endsAtBottom, c.expected.endsAtBottom);
        EXPECT_EQ(window.holdsEveryLine, c.expected.holdsEveryLine);
    }
}

TEST(LogWindow, HoldsMoreLinesThanATallViewShowsAndAFewHundredAtTheLeast) {
    struct Case {
        const char* name;
        double height, fontSize;
        size_t expected;
    };
    const Case cases[] = {
        {"a drawer", 300, 16, kFewestWindowLines},
        {"a view not yet laid out", 0, 16, kFewestWindowLines},
        // 4000 / 10 rows and a row cut at an edge.
        {"a tall view of small text", 4000, 10, 401},
        {"an 8 px font rounds the rows up", 4004, 8, 502},
        // A font size of zero counts as 4 px: still a bounded window.
        {"no font size", 4000, 0, 1001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(logWindowCapacity(c.height, c.fontSize), c.expected);
    }
}

}  // namespace
}  // namespace velmora
