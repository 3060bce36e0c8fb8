// Where a popover opened from a button goes so that it stays inside its window.

#include "Velmora/ui/model/PopoverFit.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::ui {
namespace {

TEST(PopoverFit, APopoverStaysInsideItsWindow) {
    struct Case {
        const char* label;
        double width, height, anchorX, anchorTop, anchorBottom, windowWidth, windowHeight;
        bool above;
        double fittedWidth, shift;
    };
    const std::vector<Case> cases = {
        {"room below, centred on its button", 200, 150, 300, 100, 130, 800, 600, false, 200, 0},
        {"a bar at the bottom opens upwards", 200, 150, 300, 540, 584, 800, 600, true, 200, 0},
        // The coding keys' row at 520 wide: 624 shrinks to the window less its margins.
        {"wider than the window", 624, 60, 400, 800, 844, 520, 900, true, 504, 8 - (400 - 252)},
        {"a button at the right edge slides it left", 276, 120, 780, 40, 80, 800, 600, false, 276, (800 - 8 - 276) - (780 - 138)},
        {"a button at the left edge slides it right", 276, 120, 20, 40, 80, 800, 600, false, 276, 8 - (20 - 138)},
        {"no room on either side: the larger one, below on a tie", 300, 700, 400, 290, 310, 800, 600, false, 300, 0},
        {"more room above than below", 300, 700, 400, 400, 420, 800, 600, true, 300, 0},
        {"a window narrower than its margins", 100, 50, 5, 0, 20, 10, 100, false, 0, 8 - 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto fit = PopoverFit::fit(c.width, c.height, c.anchorX, c.anchorTop, c.anchorBottom, c.windowWidth, c.windowHeight);
        EXPECT_EQ(fit.above, c.above);
        EXPECT_DOUBLE_EQ(fit.width, c.fittedWidth);
        EXPECT_DOUBLE_EQ(fit.shift, c.shift);
        if (c.windowWidth >= c.fittedWidth + 16) {
            // Its left and right edges inside the window's margins.
            EXPECT_GE(c.anchorX - fit.width / 2 + fit.shift, 8);
            EXPECT_LE(c.anchorX + fit.width / 2 + fit.shift, c.windowWidth - 8);
        }
    }
}

}  // namespace
}  // namespace velmora::ui
