// Where the drawer sits: the column width, the drop thirds, the area a narrow window
// forces and the one it gives back, and the room the editor leaves for a column.

#include "Velmora/editor/model/DrawerPlacement.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(DrawerPlacement, ColumnsAreAtMost375WideAndNeverMoreThan45PercentOfTheView) {
    const std::pair<double, double> cases[] = {{1000, 375}, {900, 375}, {834, 375}, {833, 374}, {700, 315}, {0, 0}};
    for (const auto& [view, small] : cases) EXPECT_DOUBLE_EQ(DrawerPlacement::smallWidth(view), small) << view;
}

TEST(DrawerPlacement, TheDropAreaIsTheThirdUnderThePointer) {
    struct Case {
        const char* label;
        double x, y;
        DrawerArea area;
    };
    // A view 900 × 600: thirds at 300 and 600.
    const Case cases[] = {
        {"left edge", 0, 300, DrawerArea::left},
        {"just inside the left third", 299.9, 10, DrawerArea::left},
        {"the middle third's start", 300, 300, DrawerArea::bottom},
        {"just before the right third", 599.9, 300, DrawerArea::bottom},
        {"the right third's start", 600, 300, DrawerArea::right},
        {"the right edge", 899.9, 599, DrawerArea::right},
        {"past the right edge", 900, 300, DrawerArea::bottom},
        {"left of the view", -1, 300, DrawerArea::bottom},
        {"above the left third", 100, -5, DrawerArea::bottom},
        {"below the right third", 800, 600, DrawerArea::bottom},
    };
    for (const auto& c : cases) EXPECT_EQ(DrawerPlacement::dropArea(c.x, c.y, 900, 600), c.area) << c.label;
}

TEST(DrawerPlacement, ANarrowWindowForcesTheBottomAndAWideOneGivesTheColumnBack) {
    DrawerPlacement placement(DrawerArea::left);
    // Wide enough on a 1280 screen: the preferred column, nothing to change.
    EXPECT_EQ(placement.updateArea(900, 1280), std::nullopt);
    EXPECT_EQ(placement.area(), DrawerArea::left);
    // At most half the screen: the bottom, told but not to be remembered.
    EXPECT_EQ(placement.updateArea(640, 1280), (DrawerAreaChange{DrawerArea::bottom, false}));
    EXPECT_EQ(placement.area(), DrawerArea::bottom);
    EXPECT_EQ(placement.preferredArea(), DrawerArea::left);
    EXPECT_EQ(placement.updateArea(500, 1280), std::nullopt);
    // Wide again: back to the column the user chose, again not to be remembered.
    EXPECT_EQ(placement.updateArea(641, 1280), (DrawerAreaChange{DrawerArea::left, false}));
    EXPECT_EQ(placement.area(), DrawerArea::left);
}

TEST(DrawerPlacement, ADropIsAlwaysRememberedAndBecomesThePreference) {
    DrawerPlacement placement;
    EXPECT_EQ(placement.drop(DrawerArea::right), (DrawerAreaChange{DrawerArea::right, true}));
    EXPECT_EQ(placement.preferredArea(), DrawerArea::right);
    // The area it already was in.
    EXPECT_EQ(placement.drop(DrawerArea::right), (DrawerAreaChange{DrawerArea::right, true}));
    // The dropped area is the one a narrow window gives back when it widens.
    placement.drop(DrawerArea::left);
    EXPECT_EQ(placement.updateArea(600, 1280), (DrawerAreaChange{DrawerArea::bottom, false}));
    EXPECT_EQ(placement.updateArea(1000, 1280), (DrawerAreaChange{DrawerArea::left, false}));
}

TEST(DrawerPlacement, TheEditorKeepsAGapToAColumnAndSpansTheViewWithTheBottomDrawer) {
    struct Case {
        DrawerArea area;
        double viewWidth;
        DrawerRect editor, column;
    };
    const Case cases[] = {
        // 15 + 375 + 15: the editor starts 405 in.
        {DrawerArea::left, 900, {405, 0, 495, 600}, {15, 15, 375, 570}},
        {DrawerArea::right, 900, {0, 0, 495, 600}, {510, 15, 375, 570}},
        {DrawerArea::bottom, 900, {0, 0, 900, 600}, {15, 525, 870, 60}},
        // 45 % of 700 is 315.
        {DrawerArea::left, 700, {345, 0, 355, 600}, {15, 15, 315, 570}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.area)) + " " + std::to_string(c.viewWidth));
        EXPECT_EQ(DrawerPlacement::editorFrame(c.area, c.viewWidth, 600), c.editor);
        EXPECT_EQ(DrawerPlacement::areaFrame(c.area, c.viewWidth, 600, 60), c.column);
    }
}

TEST(DrawerPlacement, TheDrawerFillsItsColumnAndShrinksToTheMiddleWhileItMoves) {
    EXPECT_EQ(DrawerPlacement::drawerFrame(DrawerArea::bottom, 900, 600, 60, false), (DrawerRect{15, 525, 870, 60}));
    EXPECT_EQ(DrawerPlacement::drawerFrame(DrawerArea::bottom, 900, 600, 60, true), (DrawerRect{262.5, 525, 375, 60}));
    EXPECT_EQ(DrawerPlacement::drawerFrame(DrawerArea::left, 900, 600, 570, false), (DrawerRect{15, 15, 375, 570}));
    EXPECT_EQ(DrawerPlacement::drawerFrame(DrawerArea::right, 900, 600, 570, false), (DrawerRect{510, 15, 375, 570}));
}

TEST(DrawerPlacement, TheDeadZoneResistsMoreTheFurtherItIsDragged) {
    const auto [x30, y0] = DrawerPlacement::rubberBand(30, 0, 375, 60);
    const auto [x59, unused] = DrawerPlacement::rubberBand(59, 0, 375, 60);
    EXPECT_DOUBLE_EQ(y0, 0);
    EXPECT_GT(x30, 0);
    EXPECT_LT(x30, 30);
    // Twice the drag moves the drawer less than twice as far.
    EXPECT_LT(x59, 2 * x30);
    EXPECT_DOUBLE_EQ(DrawerPlacement::rubberBand(-30, 0, 375, 60).first, -x30);
    // (1 − 1 / (30 × 0.2 / 375 + 1)) × 375
    EXPECT_NEAR(x30, 5.905, 0.001);
}

}  // namespace
}  // namespace velmora
