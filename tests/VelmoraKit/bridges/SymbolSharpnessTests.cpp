// Symbols shown larger than the bitmap they were made at — in a widget drawn at scale 2,
// at a fixed image size, on a canvas — are drawn anew at the pixels they cover instead
// of being enlarged from that bitmap. Each picture is compared with the same symbol drawn
// directly at that many pixels; an enlarged bitmap differs from it all along its blurred
// edges. The pictures are left for a person to look at (paths in the log), in the folder
// VELMORA_TEST_PNG_DIR names if it is set. The direct drawing is the symbol a script sizes with a font of that many
// points: drawn at scale 1, one pixel per point.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "support/PictureInk.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using test::Ink;
using test::alphaOf;
using test::inkOf;
using test::mismatch;

// A picture a script logged as Base64 PNG.
GRef<GdkPixbuf> decodePNG(const std::string& base64) {
    gsize size = 0;
    GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(base64.c_str(), &size)));
    auto loader = adoptGRef(gdk_pixbuf_loader_new());
    gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(bytes.get()), size, nullptr);
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return GRef<GdkPixbuf>(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

Ink inkOf(const WidgetRendering& rendering) {
    const int width = cairo_image_surface_get_width(rendering.surface());
    const int height = cairo_image_surface_get_height(rendering.surface());
    Ink ink{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = rendering.pixel(x, y);
            ink.value.push_back(int(argb >> 24) * (255 - int((argb >> 16) & 0xff)) / 255);
        }
    return ink;
}

void keep(GdkPixbuf* picture, const std::string& name) {
    const auto path = test::pictureFolder() / (name + ".png");
    gdk_pixbuf_save(picture, path.c_str(), "png", nullptr, nullptr);
    std::printf("picture: %s\n", path.c_str());
}

void keep(const WidgetRendering& rendering, const std::string& name) {
    const auto path = test::pictureFolder() / (name + ".png");
    rendering.writePNG(path);
    std::printf("picture: %s\n", path.c_str());
}

// An enlarged bitmap differs from the direct drawing by 6 to over 100 on this scale,
// all along its blurred edges; a symbol drawn anew at the pixels it covers is that drawing.
constexpr double kSharp = 1.0;

// The names scripts were seen asking for, composed forms of them, and one symbol of each
// source: an installed icon, an icon-font glyph, a system-font glyph and a letter. All are
// square pictures, as the widths these tests size them to are: a narrow glyph alone
// ("bitcoinsign") is a narrow picture, and stands here inside a square.
const std::vector<std::string> kNames = {
    "sparkles", "plus.viewfinder", "location.viewfinder", "barcode.viewfinder", "chart.line.uptrend.xyaxis",
    "birthday.cake", "bitcoinsign.circle", "yensign.circle", "heart.text.square", "hurricane.square",
    "sparkles.fill", "bitcoinsign.circle.fill", "yensign.square.fill", "chart.line.uptrend.xyaxis.circle.fill",
    "heart.text.square.fill", "hurricane.circle", "star.fill", "bandage", "bitcoinsign.square", "a.circle.fill",
};

// Each name's widget (set with Script.setWidget) and, logged as "NAME BASE64", its symbol
// drawn directly at the pixels it covers there.
struct NamedRun {
    std::vector<std::shared_ptr<WidgetData>> widgets;
    std::map<std::string, Ink> references;
};

NamedRun runForEachName(const std::string& body) {
    test::ScriptRun run;
    const std::string source = "for (const name of " + nlohmann::json(kNames).dump() + ") {\n" + body + "\n}";
    EXPECT_TRUE(run.run(source, test::ScriptRun::inlineInfo(), 60000));
    NamedRun result{run.hooks->widgets, {}};
    for (const auto& event : run.delegate.events) {
        if (event.rfind("log:", 0) != 0) continue;
        const auto space = event.find(' ');
        auto picture = decodePNG(event.substr(space + 1));
        EXPECT_TRUE(picture) << event.substr(0, space);
        if (picture) result.references[event.substr(4, space - 4)] = alphaOf(picture.get());
    }
    EXPECT_EQ(result.references.size(), kNames.size());
    return result;
}

TEST(SymbolSharpness, WidgetsAtScaleTwoDrawSymbolsAtThePixelsTheyCover) {
    struct Way {
        std::string name;
        std::string symbol;     // statements on the symbol `s` before its image is taken
        std::string image;      // statements on the widget image `i` showing it
        std::string reference;  // statements sizing `r`, the same symbol, to the pixels `i` covers
    };
    const Way ways[] = {
        {"fixed size", "", "i.imageSize = new Size(60, 60)", "r.applyFont(Font.systemFont(120))"},
        {"own size", "", "i.resizable = false", "r.applyFont(Font.systemFont(34))"},
        {"bold at a font size", "s.applyFont(Font.systemFont(40)); s.applyBoldWeight()", "i.resizable = false",
         "r.applyFont(Font.systemFont(80)); r.applyBoldWeight()"},
        {"tinted", "", "i.imageSize = new Size(60, 60); i.tintColor = new Color('#000000')",
         "r.applyFont(Font.systemFont(120))"},
        // The small widget's 155 points less its padding of 16 on each side: 123 points.
        {"filling the widget", "", "", "r.applyFont(Font.systemFont(246))"},
        // Backgrounds fill the whole widget, 155 points square; the image itself shows nothing.
        {"as the widget's background", "", "i.imageOpacity = 0; w.backgroundImage = s.image",
         "r.applyFont(Font.systemFont(310))"},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        const NamedRun run = runForEachName(R"(
            const w = new ListWidget()
            w.backgroundColor = Color.white()
            const s = SFSymbol.named(name)
            )" + way.symbol + R"(
            const i = w.addImage(s.image)
            )" + way.image + R"(
            Script.setWidget(w)
            const r = SFSymbol.named(name)
            )" + way.reference + R"(
            log(name + ' ' + Data.fromPNG(r.image).toBase64String()))");
        ASSERT_EQ(run.widgets.size(), kNames.size());
        for (size_t n = 0; n < kNames.size(); ++n) {
            SCOPED_TRACE(kNames[n]);
            ASSERT_TRUE(run.widgets[n] && run.references.count(kNames[n]));
            WidgetRenderOptions options;
            options.scale = 2;
            auto rendering = WidgetRenderer::render(*run.widgets[n], options);
            keep(rendering, way.name + " " + kNames[n]);
            EXPECT_LT(mismatch(inkOf(rendering), run.references.at(kNames[n])), kSharp);
        }
    }
}

TEST(SymbolSharpness, ACanvasDrawsASymbolAtTheRectanglesPixels) {
    test::ScriptRun run;
    const std::string source = "for (const name of " + nlohmann::json(kNames).dump() + R"() {
            const c = new DrawContext()
            c.size = new Size(130, 130)
            // At the image's proportions, its longer side 120: a rectangle of others stretches it.
            const image = SFSymbol.named(name).image, k = 120 / Math.max(image.size.width, image.size.height)
            c.drawImageInRect(image, new Rect(5, 5, image.size.width * k, image.size.height * k))
            log('canvas ' + name + ' ' + Data.fromPNG(c.getImage()).toBase64String())
            const r = SFSymbol.named(name)
            r.applyFont(Font.systemFont(120))
            log('symbol ' + name + ' ' + Data.fromPNG(r.image).toBase64String())
        })";
    ASSERT_TRUE(run.run(source, test::ScriptRun::inlineInfo(), 60000));
    std::map<std::string, GRef<GdkPixbuf>> canvases, symbols;
    for (const auto& event : run.delegate.events) {
        std::istringstream words(event);
        std::string kind, name, base64;
        words >> kind >> name >> base64;
        if (kind == "log:canvas") canvases[name] = decodePNG(base64);
        else if (kind == "log:symbol") symbols[name] = decodePNG(base64);
    }
    for (const auto& name : kNames) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(canvases[name] && symbols[name]);
        keep(canvases[name].get(), "canvas " + name);
        const Ink drawn = inkOf(canvases[name].get()), reference = alphaOf(symbols[name].get());
        EXPECT_LT(mismatch(drawn, reference), kSharp);
        // In the rectangle, not beside it.
        const auto [left, top] = reference.inkCorner();
        EXPECT_EQ(drawn.inkCorner(), (std::pair{5 + left, 5 + top}));
    }
}

}  // namespace
}  // namespace velmora
