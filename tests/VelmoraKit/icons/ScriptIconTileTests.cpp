// The one drawing of a script's icon tile, which the grid, the gallery, the launcher
// entry and the thumbnail all show: in either look the colour fills the rounded tile and
// nothing past its corners, the white glyph sits in the middle, and the caller's context
// is left as it was given; each look lights the colour its own way.

#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/icons/ScriptIconTile.h"
#include "VelmoraKit/core/PlatformExtensions.h"

#include "platform/CairoRef.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace velmora;

namespace {

struct Pixel {
    int r, g, b, a;
};

// An ARGB canvas painted in an opaque grey, as a window behind the tile would be.
class Canvas {
public:
    Canvas(int width, int height)
        : surface_(adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))),
          cr_(adoptGRef(cairo_create(surface_.get()))) {
        cairo_set_source_rgb(cr_.get(), 0.5, 0.5, 0.5);
        cairo_paint(cr_.get());
    }
    cairo_t* cr() { return cr_.get(); }
    Pixel at(int x, int y) {
        cairo_surface_flush(surface_.get());
        const auto* row = cairo_image_surface_get_data(surface_.get()) + std::ptrdiff_t(y) * cairo_image_surface_get_stride(surface_.get());
        const std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF), int(p >> 24)};
    }

private:
    GRef<cairo_surface_t> surface_;
    GRef<cairo_t> cr_;
};

bool near(Pixel p, Pixel q, int tolerance) {
    return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance &&
           std::abs(p.a - q.a) <= tolerance;
}

const Color::Components kBlue = colorFromHex("#3d7ef5");
const Pixel kBluePixel{0x3d, 0x7e, 0xf5, 255};
const Pixel kGrey{128, 128, 128, 255};
// How far either look's light moves this blue at most (17 % black takes 42 off its blue);
// still far from the grey canvas, so a pixel this near the blue is the tile's.
constexpr int kLitBlue = 45;

constexpr ScriptIconTileLook kLooks[] = {ScriptIconTileLook::tile, ScriptIconTileLook::icon};

const char* nameOf(ScriptIconTileLook look) {
    return look == ScriptIconTileLook::tile ? "grid tile look" : "icon look";
}

TEST(ScriptIconTile, TheColourFillsTheRoundedTileAndTheGlyphSitsInItsMiddle) {
    // A small list icon and a launcher icon, each drawn away from the canvas's origin as
    // a widget inside a window is.
    struct Case {
        const char* name;
        int side;
        double radius;
        double glyphSize;
    } cases[] = {{"45 px list icon", 45, 10, 28}, {"196 px launcher icon", 196, 30, 127}};
    const int offset = 7;
    for (const auto look : kLooks) {
        SCOPED_TRACE(nameOf(look));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Canvas canvas(c.side + 2 * offset, c.side + 2 * offset);
            cairo_translate(canvas.cr(), offset, offset);
            drawScriptIconTile(canvas.cr(), c.side, c.side, kBlue, c.radius, look,
                               ScriptIconGlyph::fromRawValue("square")->unicode(), c.glyphSize);
            const int first = offset, last = offset + c.side - 1, middle = offset + c.side / 2;

            // Past the rounded corners and around the tile the canvas is as it was.
            for (auto [x, y] : {std::pair{first, first}, {last, first}, {first, last}, {last, last}, {offset - 1, middle},
                                {offset + c.side, middle}})
                EXPECT_TRUE(near(canvas.at(x, y), kGrey, 0)) << x << "," << y;
            // The colour, lit but not washed out, reaches the straight edges.
            for (auto [x, y] : {std::pair{middle, first}, {middle, last}, {first, middle}, {last, middle}})
                EXPECT_TRUE(near(canvas.at(x, y), kBluePixel, kLitBlue)) << x << "," << y;

            // The glyph's white ink: there is some, and its box is centred on the tile.
            int left = c.side, right = -1, upper = c.side, lower = -1;
            for (int y = first; y <= last; ++y)
                for (int x = first; x <= last; ++x)
                    if (near(canvas.at(x, y), {255, 255, 255, 255}, 12)) {
                        left = std::min(left, x), right = std::max(right, x);
                        upper = std::min(upper, y), lower = std::max(lower, y);
                    }
            ASSERT_GE(right, left) << "no glyph drawn";
            EXPECT_GT(right - left + 1, c.glyphSize / 2) << "the glyph is drawn at its size";
            EXPECT_LT(right - left + 1, c.side) << "the glyph stays inside the tile";
            const double tolerance = c.side * 0.08;
            EXPECT_NEAR((left + right) / 2.0, offset + (c.side - 1) / 2.0, tolerance);
            EXPECT_NEAR((upper + lower) / 2.0, offset + (c.side - 1) / 2.0, tolerance);

            // The caller's context goes on as it was: no clip and its own source.
            double x1, y1, x2, y2;
            cairo_clip_extents(canvas.cr(), &x1, &y1, &x2, &y2);
            EXPECT_EQ(x2 - x1, c.side + 2 * offset);
            double red = 0, green = 0, blue = 0, alpha = 0;
            ASSERT_EQ(cairo_pattern_get_rgba(cairo_get_source(canvas.cr()), &red, &green, &blue, &alpha), CAIRO_STATUS_SUCCESS);
            EXPECT_EQ(red, 0.5);
        }
    }
}

TEST(ScriptIconTile, ASquareTileOrOneWithoutGlyphOrAreaDrawsOnlyWhatItHas) {
    for (const auto look : kLooks) {
        SCOPED_TRACE(nameOf(look));
        Canvas square(40, 30);
        drawScriptIconTile(square.cr(), 40, 30, kBlue, 0, look);
        for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}})
            EXPECT_TRUE(near(square.at(x, y), kBluePixel, kLitBlue)) << "square corners are the tile's: " << x << "," << y;
        for (int x = 0; x < 40; ++x) EXPECT_FALSE(near(square.at(x, 15), {255, 255, 255, 255}, 40)) << "no glyph at " << x;

        // A glyph too small to see, and a tile without area, leave the canvas alone.
        Canvas empty(20, 20);
        drawScriptIconTile(empty.cr(), 0, 20, kBlue, 4, look, ScriptIconGlyph::magic().unicode(), 12);
        drawScriptIconTile(empty.cr(), 20, -1, kBlue, 4, look, ScriptIconGlyph::magic().unicode(), 12);
        EXPECT_TRUE(near(empty.at(10, 10), kGrey, 0));
    }
}

// An icon's corners and glyph follow its height, rounded half away from zero.
TEST(ScriptIconTile, ProportionsFollowTheHeight) {
    struct Case {
        double height;
        ScriptIconProportions expected;
    } cases[] = {
        {45, {10, 28}}, {90, {20, 56}}, {33, {7, 21}},
        // 28 / 40 × 25 is 17.5: a half, rounded up.
        {28, {6, 18}}, {0, {0, 0}}, {-5, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        EXPECT_EQ(scriptIconProportions(c.height), c.expected);
    }
}

TEST(ScriptIconTile, EachLookLightsTheColourItsOwnWay) {
    // A grid-sized tile in mid grey, where white and black over it show alike; each probe
    // gives how far its grey moved from the colour's 128, in each look. The grid's tile
    // falls to 17 % black at the bottom right and carries 8 % white on its left edge,
    // gone by 45 % of the width; the icon has 10 % white along its top, gone at the
    // bottom, the same across.
    const Color::Components grey{128 / 255.0, 128 / 255.0, 128 / 255.0, 1};
    const int width = 160, height = 110;
    struct Range {
        int low, high;
    };
    struct Probe {
        const char* where;
        int x, y;
        Range tile, icon;
    } probes[] = {
        {"top middle", 80, 0, {-9, -5}, {10, 14}},
        {"bottom middle", 80, 109, {-18, -14}, {0, 1}},
        {"left edge, mid-height", 0, 55, {5, 9}, {4, 8}},
        {"right edge, mid-height", 159, 55, {-21, -17}, {4, 8}},
        {"near the bottom-right corner", 152, 102, {-24, -20}, {0, 2}},
        {"near the top-left corner", 6, 6, {7, 11}, {10, 14}},
    };
    for (const auto look : kLooks) {
        SCOPED_TRACE(nameOf(look));
        Canvas canvas(width, height);
        drawScriptIconTile(canvas.cr(), width, height, grey, 10, look);
        for (const auto& probe : probes) {
            const Pixel p = canvas.at(probe.x, probe.y);
            const Range expected = look == ScriptIconTileLook::tile ? probe.tile : probe.icon;
            EXPECT_TRUE(p.r == p.g && p.g == p.b && p.a == 255) << probe.where << ": still grey, and opaque";
            EXPECT_GE(p.r - 128, expected.low) << probe.where;
            EXPECT_LE(p.r - 128, expected.high) << probe.where;
        }
    }
}

}  // namespace
