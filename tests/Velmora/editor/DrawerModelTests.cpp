// The drawer's arithmetic: rest heights, the state a released drag settles in, the
// rubber band, the spring reaching rest, and the fades by progress.

#include "Velmora/editor/model/DrawerModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

// Drives DrawerModel the way a view would. The container height sets the limits, beginDrag and
// dragBy move the height directly, and endDrag picks a state from the height and the finger's
// velocity. After endDrag or setState the height travels through step, which returns true until
// the spring is at rest, so the tests loop on it. A new model starts collapsed at 60. The static
// helpers work on plain heights or a progress and need no model.
TEST(DrawerModel, RestHeightsFollowTheStateAndTheExpandedTolerance) {
    struct Case {
        const char* label;
        double container;
        DrawerState state;
        double rest;
    };
    // The expanded height of 375 gives way when little room would remain above it: at 405 the
    // spare 30 is absorbed and the drawer fills the container, at 455 the spare 80 is left free.
    // The container also caps the collapsed height, hence 40 instead of 60 in the tiny one.
    const std::vector<Case> cases = {
        {"collapsed", 800, DrawerState::collapsed, 60},
        {"expanded", 800, DrawerState::expanded, 375},
        {"fullscreen", 800, DrawerState::fullscreen, 800},
        {"expanded in a container 30 taller takes it all", 405, DrawerState::expanded, 405},
        {"expanded in a container 80 taller keeps its height", 455, DrawerState::expanded, 375},
        {"collapsed in a tiny container", 40, DrawerState::collapsed, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DrawerModel model;
        model.setContainerHeight(c.container);
        EXPECT_DOUBLE_EQ(model.restHeight(c.state), c.rest);
    }
}

TEST(DrawerModel, ReleasedDragSettlesByHeightAndFling) {
    struct Case {
        const char* label;
        double drag;  // finger movement, positive downwards, from collapsed
        double velocity;
        DrawerState state;
    };
    // Drags start at 60, so -100 leaves the height at 160, between 60 and 375, and -400 leaves it
    // at 460, between 375 and 800. Without a fling the lower neighbour wins, and an upward
    // (negative) velocity picks the upper one. Below collapsed even -500 does not open the drawer.
    const std::vector<Case> cases = {
        {"still between collapsed and expanded", -100, 0, DrawerState::collapsed},
        {"flung up between collapsed and expanded", -100, -300, DrawerState::expanded},
        {"flung down between collapsed and expanded", -100, 300, DrawerState::collapsed},
        {"still between expanded and full", -400, 0, DrawerState::expanded},
        {"flung up between expanded and full", -400, -10, DrawerState::fullscreen},
        {"pulled below collapsed", 40, -500, DrawerState::collapsed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DrawerModel model;
        model.setContainerHeight(800);
        model.beginDrag();
        model.dragBy(c.drag);
        model.endDrag(c.velocity);
        // The state is settled by endDrag itself; only the height still has to catch up.
        EXPECT_EQ(model.state(), c.state);
        // The spring reaches the state's rest height and stops there.
        int frames = 0;
        while (model.step(1.0 / 60) && frames < 600) ++frames;
        // Ten seconds of frames. The counter gets to 600 only when step still reports movement,
        // and the limit keeps a restless spring from hanging the test.
        EXPECT_LT(frames, 600) << "never at rest";
        EXPECT_DOUBLE_EQ(model.height(), model.restHeight(c.state));
    }
}

TEST(DrawerModel, DragsBeyondTheLimitsMoveEverMoreSlowly) {
    DrawerModel model;
    model.setContainerHeight(500);
    model.beginDrag();
    model.dragBy(-430);  // ten points below the top
    EXPECT_DOUBLE_EQ(model.height(), 490);
    // Successive dragBy calls add up. The first pass crosses the top at 500 with ten free points
    // and forty stretched ones, and the huge starting gain lets it through the comparison, as it
    // has no predecessor.
    double previous = model.height(), previousGain = 1e9;
    for (int i = 0; i < 5; ++i) {
        model.dragBy(-50);
        const double gain = model.height() - previous;
        EXPECT_GT(gain, 0);
        EXPECT_LT(gain, previousGain);
        EXPECT_LT(gain, 50);
        previous = model.height();
        previousGain = gain;
    }
    // Below the collapsed height the band pulls the other way.
    DrawerModel low;
    low.setContainerHeight(500);
    low.beginDrag();
    low.dragBy(30);
    // Without resistance the height would be 60 - 30 = 30, so it must land strictly between the
    // two.
    EXPECT_LT(low.height(), 60);
    EXPECT_GT(low.height(), 30);
    // Careless input: a huge drag, no drag before, or not a number, never gives a bad height.
    low.dragBy(1e12);
    low.dragBy(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isfinite(low.height()));
    low.endDrag(std::numeric_limits<double>::infinity());
    for (int i = 0; i < 600 && low.step(1.0 / 60); ++i) {}
    // Reaching exactly 60 shows that neither the NaN nor the infinite velocity stayed behind in
    // the position or the spring.
    EXPECT_DOUBLE_EQ(low.height(), 60);
}

TEST(DrawerModel, TheEditorFadesOutBehindADrawerGrowingToFullHeight) {
    struct Case {
        const char* label;
        double height, container, alpha;
    };
    // With 375 and 800 as ends the fade spans 425 points, and 587.5 lies 212.5 into it, which
    // gives 0.5. A container of 360 leaves no span to divide by, so the alpha becomes a switch: 0
    // at full height, 1 below.
    const std::vector<Case> cases = {
        {"collapsed", 60, 800, 1},
        {"expanded", 375, 800, 1},
        {"halfway to full", 587.5, 800, 0.5},
        {"full height", 800, 800, 0},
        {"stretched beyond the top", 830, 800, 0},
        {"a container no taller than expanded, at full height", 360, 360, 0},
        {"a container no taller than expanded, below it", 200, 360, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_DOUBLE_EQ(DrawerModel::editorAlpha(c.height, 375, c.container), c.alpha);
    }
}

TEST(DrawerModel, TapAndLogButtonCycleTheStates) {
    using S = DrawerState;
    EXPECT_EQ(DrawerModel::stateAfterTap(S::collapsed), S::expanded);
    EXPECT_EQ(DrawerModel::stateAfterTap(S::expanded), S::fullscreen);
    EXPECT_EQ(DrawerModel::stateAfterTap(S::fullscreen), S::collapsed);
    // The log button only opens and closes, so from fullscreen it goes straight to collapsed,
    // where a tap from collapsed needs two steps to reach fullscreen.
    EXPECT_EQ(DrawerModel::stateAfterLogButton(S::collapsed), S::expanded);
    EXPECT_EQ(DrawerModel::stateAfterLogButton(S::expanded), S::collapsed);
    EXPECT_EQ(DrawerModel::stateAfterLogButton(S::fullscreen), S::collapsed);

    DrawerModel model;
    model.setContainerHeight(800);
    model.setState(S::expanded);
    // No frame limit here: the loop ends only because step returns false at rest.
    while (model.step(1.0 / 60)) {}
    EXPECT_DOUBLE_EQ(model.height(), 375);
    // A new collapsed limit leaves the drawer where it is.
    model.setCollapsedHeight(104);
    EXPECT_DOUBLE_EQ(model.height(), 375);
    EXPECT_DOUBLE_EQ(model.restHeight(S::collapsed), 104);
}

TEST(DrawerModel, FadesFollowTheProgress) {
    struct Case {
        double p, hairline, log;
    };
    // Both fades are clamped ramps 0.2 wide. The hairline rises from 0 to 0.2 and the log from 0.1
    // to 0.3, so at 0.2 the first is full and the second is (0.2 - 0.1) / 0.2 = 0.5.
    for (const auto& c : {Case{-0.5, 0, 0}, Case{0, 0, 0}, Case{0.1, 0.5, 0}, Case{0.2, 1, 0.5}, Case{0.3, 1, 1},
                          Case{1, 1, 1}, Case{2, 1, 1}}) {
        SCOPED_TRACE(c.p);
        EXPECT_NEAR(DrawerModel::toolbarHairlineAlpha(c.p), c.hairline, 1e-9);
        EXPECT_NEAR(DrawerModel::logAlpha(c.p), c.log, 1e-9);
    }
    EXPECT_DOUBLE_EQ(DrawerModel::progress(60, 60, 375), 0);
    EXPECT_DOUBLE_EQ(DrawerModel::progress(375, 60, 375), 1);
    EXPECT_DOUBLE_EQ(DrawerModel::progress(375, 375, 375), 1);  // no division by zero
    // The inset follows the drawer only up to its expanded height, then adds the gap: min(800,
    // 375) + 15 = 390, and 60 + 15 = 75.
    EXPECT_DOUBLE_EQ(DrawerModel::editorBottomInset(800, 375, 15), 390);
    EXPECT_DOUBLE_EQ(DrawerModel::editorBottomInset(60, 375, 15), 75);
}

}  // namespace
}  // namespace velmora
