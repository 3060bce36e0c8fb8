// Native parts of the HTTP and drawing bridge libraries that scripts cannot reach
// one by one: the body builder, the time-out rule, path geometry and error texts.

#include "VelmoraKit/bridges/drawing/DrawContextBridge.h"
#include "VelmoraKit/bridges/drawing/PathBridge.h"
#include "VelmoraKit/bridges/http/HttpLoad.h"
#include "VelmoraKit/bridges/http/RequestBridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora {
namespace {

TEST(RequestTimeout, NonPositiveOrMissingMeansTheDefault) {
    EXPECT_EQ(HttpLoad::timeoutMilliseconds(std::numeric_limits<double>::quiet_NaN()), 60000u);
    EXPECT_EQ(HttpLoad::timeoutMilliseconds(0), 60000u);
    EXPECT_EQ(HttpLoad::timeoutMilliseconds(-3), 60000u);
    EXPECT_EQ(HttpLoad::timeoutMilliseconds(0.0015), 2u);
    EXPECT_EQ(HttpLoad::timeoutMilliseconds(1e300), G_MAXUINT);
}

TEST(MultipartBody, OneTextFieldExactly) {
    std::vector<RequestBridge::MultipartContent> parts(1);
    parts[0].name = "a";
    parts[0].value = "1";
    auto body = RequestBridge::makeMultipartBody(parts, "Boundary-X");
    EXPECT_EQ(std::string(body.begin(), body.end()),
              "--Boundary-X\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--Boundary-X--\r\n");
}

TEST(Path, RoundedRectangleCornersAreClamped) {
    struct Case {
        RectBridge::Value rect;
        double cornerWidth, cornerHeight;
        WidgetPoint start;
    };
    const Case cases[] = {
        {{0, 0, 100, 40}, 80, 80, {50, 0}},   // corners 50 wide, 20 high
        {{0, 0, -100, 40}, 80, 80, {-50, 0}}, // bounded by the absolute width
        {{0, 0, 100, 40}, 10, 5, {10, 0}},
    };
    for (const auto& c : cases) {
        PathBridge path;
        path.addRoundedRect(RectBridge::make(c.rect), c.cornerWidth, c.cornerHeight);
        const auto& elements = path.bridgedValue();
        ASSERT_FALSE(elements.empty());
        EXPECT_EQ(elements[0].points[0], c.start);
        // The first corner ends where the right edge starts, one corner height down.
        ASSERT_EQ(elements[2].kind, PathBridge::Element::Kind::curve);
        const double expectedHeight = std::min(c.cornerHeight, std::fabs(c.rect.height) / 2);
        EXPECT_DOUBLE_EQ(elements[2].points[2].y, expectedHeight);
    }
}

TEST(DrawContext, InvalidSizeTextUsesTheDefaultDecimalForm) {
    EXPECT_EQ(DrawContextBridgeError::invalidSize(-1, 10).description(), "Invalid canvas size: -1.0 by 10.0");
    EXPECT_EQ(DrawContextBridgeError::invalidSize(-0.25, 1e20).description(), "Invalid canvas size: -0.25 by 1e+20");
}

}  // namespace
}  // namespace velmora
