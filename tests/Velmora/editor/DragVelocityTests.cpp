// The speed a released drag hands to the drawer's spring: the pointer's movement over the
// last tenth of a second, so that a hand that stopped before letting go never flings.

#include "Velmora/editor/model/DragVelocity.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

struct Sample {
    double y;
    std::int64_t ms;
};

TEST(DragVelocity, TheReleaseTakesTheMovementOfTheLastTenthOfASecond) {
    struct Case {
        const char* label;
        std::vector<Sample> samples;  // the first begins the drag
        std::int64_t releaseMs;
        double velocity;  // points per second, positive downwards
    };
    const std::vector<Case> cases = {
        {"flung up to the release", {{500, 0}, {450, 20}, {400, 40}, {350, 60}, {300, 80}, {250, 100}}, 100, -2500},
        {"flung down, younger than the window", {{100, 0}, {110, 10}, {120, 20}}, 20, 1000},
        // Sideways trembling reports the same height over and over.
        {"stopped, then let go at once after many still events",
         {{500, 0}, {350, 30}, {350, 60}, {350, 90}, {350, 120}, {350, 150}}, 150, 0},
        {"stopped a while ago, nothing since", {{500, 0}, {350, 30}}, 300, 0},
        {"slowed to a stop inside the window", {{500, 0}, {490, 40}, {400, 60}, {380, 100}, {380, 140}}, 140, (380.0 - 490) / 0.1},
        {"a drag with no movement at all", {{200, 0}}, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DragVelocity velocity;
        velocity.begin(c.samples.front().y, c.samples.front().ms * 1000);
        for (std::size_t i = 1; i < c.samples.size(); ++i) velocity.add(c.samples[i].y, c.samples[i].ms * 1000);
        EXPECT_DOUBLE_EQ(velocity.at(c.releaseMs * 1000), c.velocity);
    }
}

}  // namespace
}  // namespace velmora
