// Where a fading row's content is clear, and where opaque, across its width.

#include "Velmora/ui/model/FadingEdgeMask.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

TEST(FadingEdgeMask, StopsFollowTheLengthsAcrossTheWidth) {
    using Stops = std::array<double, 4>;
    // Every ordered comparison with NaN is false, so a plain test for a width of zero or less
    // would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The four stops are fractions of the width: the start, the end of the leading fade, the start
    // of the trailing fade and the end. For 200 wide with fades of 10 they are 10/200 = 0.05 and 1
    // - 0.05 = 0.95. Fades of 20 in a width of 10 would cross at 2 and -1, so both stops are held
    // at 1.
    const struct {
        const char* name;
        double width, leading, trailing;
        std::optional<Stops> expected;
    } cases[] = {
        {"both edges", 200, 10, 10, Stops{0, 0.05, 0.95, 1}},
        {"trailing only", 300, 0, 15, Stops{0, 0, 0.95, 1}},
        {"leading only", 100, 10, 0, Stops{0, 0.1, 1, 1}},
        {"no fade", 200, 0, 0, std::nullopt},
        {"negative lengths are none", 200, -5, -1, std::nullopt},
        {"no width yet", 0, 10, 10, std::nullopt},
        {"a width that is no number", nan, 10, 10, std::nullopt},
        {"fades wider than the view meet", 10, 20, 20, Stops{0, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto stops = fadingEdgeStops(c.width, c.leading, c.trailing);
        ASSERT_EQ(stops.has_value(), c.expected.has_value()) << c.name;
        // The assertion above has shown that both sides agree, so without stops there is nothing
        // left to compare.
        if (!stops) continue;
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR((*stops)[i], (*c.expected)[i], 1e-9) << c.name << ", stop " << i;
    }
}

}  // namespace
}  // namespace velmora
