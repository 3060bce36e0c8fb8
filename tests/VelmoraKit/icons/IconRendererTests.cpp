/*
 * Renders icon tiles with IconRenderer and judges them by their pixels, and asks Fontconfig and
 * Pango whether the icon font can supply the glyphs. The pixel tests go through pixelAt and
 * compare against the channels of kBlue (0x3d, 0x7e, 0xf5), so their probe points and tolerances
 * hold only for that colour and the sizes given. The tests that query the font directly register
 * it first. Two tests also write their picture to disk, where it can be looked at.
 */
#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/icons/IconRenderer.h"
#include "VelmoraKit/core/PlatformExtensions.h"
#include "platform/CairoRef.h"

#include "support/PictureInk.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace velmora;

namespace {

struct Pixel {
    int r, g, b, a;
};

// Rows are found by the rowstride, since a pixbuf may pad them beyond width times channels.
// Without an alpha channel px[3] would belong to the next pixel, so 255 is returned instead.
// Nothing checks x and y: callers must stay inside the image.
Pixel pixelAt(const platform::PlatformImage& image, int x, int y) {
    GdkPixbuf* p = image.pixbuf();
    int channels = gdk_pixbuf_get_n_channels(p);
    const guchar* px = gdk_pixbuf_read_pixels(p) + y * gdk_pixbuf_get_rowstride(p) + x * channels;
    return {px[0], px[1], px[2], channels == 4 ? px[3] : 255};
}

const Color::Components kBlue = colorFromHex("#3d7ef5");

}  // namespace

TEST(IconRenderer, GlyphSizeRoundsTheShorterSideTimesTheFactor) {
    struct Case {
        IconRenderer::Size size;
        double factor;
        double expected;
    };
    // 196 × 0.65 is 127.4 and gives 127, while 300 by 100 takes the 100 and gives 60. The last
    // three cases land on halves, 2.5 and 0.5, which go up to 3 and 1.
    const Case cases[] = {{{196, 196}, 0.65, 127}, {{180, 180}, 0.65, 117}, {{300, 100}, 0.6, 60},
                          {{10, 10}, 0.25, 3},     {{10, 10}, 0.05, 1},     {{2, 5}, 0.25, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width);
        EXPECT_EQ(IconRenderer::glyphSize(c.size, c.factor), c.expected);
    }
}

TEST(IconRenderer, TheIconFontIsRegisteredWithOnlyItsSolidAndBrandsFaces) {
    ASSERT_TRUE(registerIconFonts());
    auto styles = [](const char* family) {
        std::vector<std::string> result;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        // Fontconfig lists distinct patterns holding just the requested objects, so two faces with
        // the same style come back as one entry.
        FcObjectSet* objects = FcObjectSetBuild(FC_STYLE, nullptr);
        FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8* style = nullptr;
            // The style string belongs to the pattern, so it is copied into the result before the
            // font set is destroyed.
            if (FcPatternGetString(fonts->fonts[i], FC_STYLE, 0, &style) == FcResultMatch)
                result.emplace_back(reinterpret_cast<const char*>(style));
        }
        if (fonts) FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        return result;
    };
    // Its supplement of the glyphs the Solid file lacks is a Solid face of the same family.
    const auto solidStyles = styles(kIconFontFamily);
    // An empty list would let the loop below pass without checking a style.
    ASSERT_FALSE(solidStyles.empty());
    for (const auto& style : solidStyles) EXPECT_EQ(style, "Solid");
    EXPECT_EQ(styles(kIconBrandsFontFamily).size(), 1u);

    // Pango lays the glyph out in the icon font, not a fallback face.
    PangoFontDescription* description = pango_font_description_from_string("Font Awesome 5 Free 20");
    PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    // The loaded font and the context are references owned here and released below; the default
    // font map belongs to Pango and must not be released.
    PangoFont* font = pango_font_map_load_font(pango_cairo_font_map_get_default(), context, description);
    ASSERT_TRUE(font);
    EXPECT_TRUE(pango_font_has_char(font, ScriptIconGlyph::magic().codePoint()));
    g_object_unref(font);
    g_object_unref(context);
    pango_font_description_free(description);
}

TEST(IconRenderer, RoundedTileHasTransparentCornersAndAWhiteGlyph) {
    IconRenderer renderer;
    auto glyph = ScriptIconGlyph::fromRawValue("square")->unicode();  // a filled square fills the centre
    auto image = renderer.render(kBlue, glyph, {196, 196}, 30, 0.65);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 196);
    EXPECT_EQ(image->pixelHeight(), 196);
    EXPECT_EQ(image->scale(), 1.0);
    // With a radius of 30 the corner arc is centred at (30, 30), about 42 pixels from the middle
    // of pixel (0, 0), so that pixel lies wholly outside the tile.
    EXPECT_EQ(pixelAt(*image, 0, 0).a, 0);
    EXPECT_EQ(pixelAt(*image, 195, 195).a, 0);
    auto centre = pixelAt(*image, 98, 98);
    EXPECT_GT(centre.r, 240);
    EXPECT_GT(centre.g, 240);
    EXPECT_GT(centre.b, 240);
    // The tile between glyph and edge shows the colour; the sheen lightens the top.
    auto top = pixelAt(*image, 98, 4), bottom = pixelAt(*image, 98, 192);
    EXPECT_EQ(top.a, 255);
    // Red shows the sheen best: it starts at 0x3d, while the blue of 0xf5 has only 10 steps left
    // before 255.
    EXPECT_GT(top.r, bottom.r);
    EXPECT_NEAR(bottom.b, 0xf5, 3);

    auto png = renderer.renderPNG(kBlue, glyph, {196, 196}, 30, 0.65);
    ASSERT_TRUE(png);
    // A PNG signature carries these letters in its second to fourth bytes, after a first byte that
    // is not text.
    EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG");
    velmora::test::writeFile(velmora::test::testHome() / "icon-square.png", std::string(png->begin(), png->end()));
}

TEST(IconRenderer, ZeroRadiusIsOpaqueAndNonSquareFillsTheWholeRectangle) {
    IconRenderer renderer;
    auto glyph = ScriptIconGlyph::magic().unicode();
    auto image = renderer.render(kBlue, glyph, {300, 120}, 0, 0.65);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 300);
    EXPECT_EQ(image->pixelHeight(), 120);
    // The pixbuf has three channels here, so the 255 compared as the corner's alpha below is the
    // one pixelAt fills in.
    EXPECT_FALSE(gdk_pixbuf_get_has_alpha(image->pixbuf()));
    auto corner = pixelAt(*image, 0, 119);
    EXPECT_EQ(corner.a, 255);
    EXPECT_NEAR(corner.b, 0xf5, 3);
    // The glyph (at most 78 points here) leaves the far left and right as tile.
    EXPECT_NEAR(pixelAt(*image, 5, 60).b, 0xf5, 12);
    // 120 × 0.65 is 78, so a glyph about that wide, centred in 300, spans roughly 111 to 189. The
    // tolerance is wider than at the bottom edge because part of the sheen remains at mid-height.
    EXPECT_NEAR(pixelAt(*image, 295, 60).b, 0xf5, 12);
}

TEST(IconRenderer, SizesWithoutAreaGiveNothing) {
    IconRenderer renderer;
    // A zero in either dimension and a negative one are each refused, by both the image and the
    // PNG call.
    for (IconRenderer::Size size : {IconRenderer::Size{0, 10}, {10, 0}, {-5, 10}}) {
        EXPECT_FALSE(renderer.render(kBlue, "\xEF\x83\x90", size, 4, 0.6));
        EXPECT_FALSE(renderer.renderPNG(kBlue, "\xEF\x83\x90", size, 4, 0.6));
    }
}

// Laid out in the family every view names, no catalog glyph falls back to the box that
// shows the missing character's code.
TEST(IconRenderer, EveryCatalogGlyphHasAnOutlineInTheIconFontFamily) {
    ASSERT_TRUE(registerIconFonts());
    GRef<PangoContext> context = adoptGRef(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    GRef<PangoLayout> layout = adoptGRef(pango_layout_new(context.get()));
    PangoFontDescriptionPtr font(pango_font_description_from_string("Font Awesome 5 Free 20"));
    pango_layout_set_font_description(layout.get(), font.get());
    std::vector<std::string> missing;
    for (const auto& glyph : ScriptIconGlyph::allCases()) {
        const auto text = glyph.unicode();
        pango_layout_set_text(layout.get(), text.data(), int(text.size()));
        // Names are gathered instead of failing at once, so that one run reports how many glyphs
        // are affected.
        if (pango_layout_get_unknown_glyphs_count(layout.get()) != 0) missing.emplace_back(glyph.rawValue());
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(missing.empty()) << missing.size() << " without an outline, the first: " << missing.front();
}

TEST(IconRenderer, TheFullLogoIsTheFlagInItsSquare) {
    IconRenderer renderer;
    auto image = renderer.render(kBlue, ScriptIconGlyph::fromRawValue("font-awesome-logo-full")->unicode(), {196, 196},
                                 30, 0.65);
    ASSERT_TRUE(image);
    // A solid white square whose middle holds the flag in the tile's colour.
    int white = 0, flag = 0;
    // The glyph is 127 points in a tile of 196, about 34 to 161, so this window of 116 by 116
    // pixels stays within it.
    for (int y = 40; y < 156; ++y)
        for (int x = 40; x < 156; ++x) {
            const auto p = pixelAt(*image, x, y);
            // Blue is left out because the tile's own 0xf5 already exceeds 240.
            white += p.r > 240 && p.g > 240;
            // White passes the blue test too, as 255 is only 10 from 0xf5; the limit on red is
            // what keeps it out.
            flag += std::abs(p.b - 0xf5) < 12 && p.r < 0x60;
        }
    EXPECT_GT(white, 116 * 116 / 3);
    EXPECT_GT(flag, 116 * 116 / 10);
    EXPECT_GT(pixelAt(*image, 98 - 50, 98).r, 240) << "the square's left side";
    const auto png = image->pngData();
    ASSERT_TRUE(png);
    const auto picture = velmora::test::pictureFolder() / "icon-font-awesome-logo-full.png";
    velmora::test::writeFile(picture, std::string(png->begin(), png->end()));
    std::printf("tile: %s\n", picture.c_str());
}

TEST(IconRenderer, GlyphWithoutAnOutlineStillGivesATile) {
    IconRenderer renderer;
    auto image = renderer.render(kBlue, ScriptIconGlyph::fromRawValue("font-awesome-logo-full")->unicode(), {64, 64},
                                 8, 0.65);
    ASSERT_TRUE(image);
    // The glyph is 42 points here, about 11 to 53, so y = 60 is below it and still above the
    // tile's last row, 63.
    EXPECT_EQ(pixelAt(*image, 32, 60).a, 255);
}
