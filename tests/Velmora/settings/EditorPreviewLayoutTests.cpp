/*
 * Checks how the fixed 200-high preview row is split between the top spacing, the sample and the
 * bottom spacing.
 */
#include "Velmora/settings/model/EditorPreviewLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(EditorPreviewLayout, ThePreviewRowIs200HighAndTheSampleGetsWhatTheSpacingsLeave)
{
    struct Case {
        const char* name;
        double top, bottom;
        EditorPreviewLayout layout;
    };
    // Each layout reads top, sample, bottom and sums to 200. Top is served first, then bottom: of
    // 150 and 150 the bottom keeps 50 and the sample 0.
    const Case cases[] = {
        {"no spacing", 0, 0, {0, 200, 0}},
        {"the settings screen's spacing", 16, 16, {16, 168, 16}},
        {"spacings larger than the row", 150, 150, {150, 0, 50}},
        {"a negative spacing counts as none", -20, 10, {0, 190, 10}},
        {"not a number counts as none", nan, nan, {0, 200, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editorPreviewLayout(c.top, c.bottom), c.layout);
    }
    EXPECT_EQ(EditorPreviewCellMetrics::height, 200);
    EXPECT_STREQ(EditorPreviewCellMetrics::borderImageName, "insetted_group_border");
}

}  // namespace
}  // namespace velmora
