/*
 * Checks the values that list cells and the empty list view are drawn from: text styles, the empty
 * view's vertical arrangement and the scale of text too wide for its place. The functions take and
 * return plain values, so no window or display is needed. Each test walks a table of cases and
 * names the current one in a trace, so a failure tells which row it came from. The tests share no
 * state and can run in any order.
 */
#include "Velmora/ui/model/ListCellViews.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ListCellViews, TextStyles)
{
    using W = FontWeight;
    using A = TextAlignment;
    using C = TextColor;
    struct Case {
        const char* name;
        TextStyle style;
        TextStyle expected;
    };
    // The expected styles are filled in by position, so changing the order of TextStyle's members
    // changes what these rows check.
    const Case cases[] = {
        {"empty view title", listEmptyViewStyle(ListEmptyViewText::title), {W::semibold, 24, 1, A::center, C::label, 1, false}},
        {"empty view description", listEmptyViewStyle(ListEmptyViewText::description),
         {W::regular, 17, 0, A::center, C::label, 1, false}},
        {"empty view elaborate description", listEmptyViewStyle(ListEmptyViewText::elaborateDescription),
         {W::regular, 15, 0, A::center, C::label, 0.6, false}},
        {"empty view add button", listEmptyViewStyle(ListEmptyViewText::addButtonTitle),
         {W::semibold, 17, 1, A::center, C::label, 1, false}},
        {"pick script title", pickScriptTitleStyle(), {W::regular, 18, 1, A::left, C::label, 1, false}},
        {"schedule title", scheduleCellStyle(ScheduleCellText::title), {W::regular, 17, 1, A::left, C::label, 1, false}},
        {"schedule detail title", scheduleCellStyle(ScheduleCellText::detailTitle),
         {W::regular, 17, 1, A::right, C::secondaryLabel, 1, true}},
        {"schedule detail subtitle", scheduleCellStyle(ScheduleCellText::detailSubtitle),
         {W::regular, 15, 1, A::right, C::secondaryLabel, 1, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.style, c.expected);
    }
}

TEST(ListCellViews, TheAddButtonHangsBelowTheDescriptionOrTheShownElaborateDescription)
{
    struct Case {
        const char* name;
        bool shows;
        bool elaborateEmpty;
        bool elaborateShown;
        double addButtonTop;  // title 29, description 40, elaborate description 36
    };
    // The gaps are 7 between texts and 30 above the button. The elaborate description's height is
    // always passed as 36, so the last case also shows that an empty text's measured height is
    // ignored while the gap before it still counts.
    const Case cases[] = {
        // 29 + 7 + 40 + 30, whatever the elaborate description holds.
        {"not shown, with text", false, false, false, 106},
        {"not shown, empty", false, true, false, 106},
        // 29 + 7 + 40 + 7 + 36 + 30.
        {"shown", true, false, true, 149},
        // An empty elaborate description is a line of no height: 29 + 7 + 40 + 7 + 0 + 30.
        {"shown but empty", true, true, false, 113},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto arrangement = arrangeListEmptyView(29, 40, 36, c.shows, c.elaborateEmpty);
        EXPECT_EQ(arrangement.showsElaborateDescription, c.elaborateShown);
        EXPECT_EQ(arrangement.addButtonTop, c.addButtonTop);
        // The view ends 48 below the button's top: 106 + 48 = 154 without the elaborate
        // description, 149 + 48 = 197 with it.
        EXPECT_EQ(arrangement.height, c.addButtonTop + 48);
    }
}

TEST(ListCellViews, DetailLinesShrinkToFitDownToHalf)
{
    struct Case {
        const char* name;
        double natural, available, scale;
    };
    // The scale is the available width over the natural one, held between 0.5 and 1: 80 / 100
    // gives 0.8, while 10 / 100 = 0.1 is raised to 0.5. An empty text would divide by zero and an
    // unknown width has no usable quotient, so both keep full size.
    const Case cases[] = {
        {"fits", 100, 120, 1},
        {"exactly fits", 100, 100, 1},
        {"a little narrow", 100, 80, 0.8},
        {"far too narrow stops at half", 100, 10, 0.5},
        {"no width at all", 100, 0, 0.5},
        {"negative width", 100, -5, 0.5},
        {"an empty text", 0, 50, 1},
        {"unknown width", 100, nan, 1},
        {"unknown text width", nan, 50, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(shrinkScale(c.natural, c.available), c.scale);
    }
}

}  // namespace
}  // namespace velmora
