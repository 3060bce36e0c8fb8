// Text a script draws in a DrawContext, through the real Executor: in the face its font
// names, and with exactly its characters. Each picture is compared with the text drawn
// directly through pango, as written and as pango draws it by default; the two
// references differ, so a drawing that matches the first is drawn as written.

#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "support/PictureInk.h"
#include "VelmoraKit/widgets/TextAsWritten.h"
#include "platform/CairoRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdio>
#include <map>
#include <string>

namespace velmora {
namespace {

// The pictures a script logged as "png:NAME:" + Base64, by name.
std::map<std::string, test::Ink> drawnPictures(const std::string& source) {
    test::ScriptRun run;
    EXPECT_TRUE(run.run(source));
    std::map<std::string, test::Ink> pictures;
    for (const auto& e : run.delegate.events) {
        if (e.rfind("log:png:", 0) != 0) {
            if (e != "end:nil") ADD_FAILURE() << e;
            continue;
        }
        const size_t colon = e.find(':', 8);
        const std::string name = e.substr(8, colon - 8);
        gsize size = 0;
        GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(e.substr(colon + 1).c_str(), &size)));
        auto loader = adoptGRef(gdk_pixbuf_loader_new());
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(bytes.get()), size, nullptr);
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
        gdk_pixbuf_save(pixbuf, (test::pictureFolder() / ("drawn-text-" + name + ".png")).c_str(), "png", nullptr, nullptr);
        pictures[name] = test::inkOf(pixbuf);
    }
    return pictures;
}

// The canvas: a little larger than the largest text drawn, so that what differs is a
// large part of what is compared.
constexpr int kWidth = 320, kHeight = 160;

// A script that draws `text` in a fresh canvas with `font`, in a rectangle `width`
// wide when one is given, and logs the picture under `name`.
std::string drawing(const std::string& name, const std::string& text, const std::string& font, int width = 0) {
    const std::string place = width ? "c.drawTextInRect(text, new Rect(0, 0, " + std::to_string(width) + ", " + std::to_string(kHeight) + "))"
                                    : "c.drawText(text, new Point(0, 0))";
    return "{ const text = " + nlohmann::json(text).dump() + "; const c = new DrawContext(); c.size = new Size(" + std::to_string(kWidth) + ", " + std::to_string(kHeight) + ")\n"
           "c.setFont(" + font + "); " + place + "\n"
           "log('png:" + name + ":' + Data.fromPNG(c.getImage()).toBase64String()) }\n";
}

// `text` drawn directly in black on white, in `family` at `size` pixels, at the
// canvas's corner; `asWritten` turns the alternates and inserted hyphens off.
test::Ink reference(const std::string& text, const char* family, int weight, double size, bool asWritten, int width = 0) {
    auto surface = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight));
    auto cr = adoptGRef(cairo_create(surface.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    auto layout = adoptGRef(pango_cairo_create_layout(cr.get()));
    PangoFontDescriptionPtr font(pango_font_description_new());
    pango_font_description_set_family(font.get(), family);
    pango_font_description_set_weight(font.get(), PangoWeight(weight));
    pango_font_description_set_absolute_size(font.get(), size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    if (asWritten) {
        auto attributes = adoptGRef(pango_attr_list_new());
        pango_attr_list_insert(attributes.get(), pango_attr_font_features_new("calt 0"));
        pango_attr_list_insert(attributes.get(), pango_attr_insert_hyphens_new(FALSE));
        pango_layout_set_attributes(layout.get(), attributes.get());
    }
    if (width) {
        pango_layout_set_width(layout.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout.get(), text.c_str(), int(text.size()));
    pango_cairo_show_layout(cr.get(), layout.get());
    cairo_surface_flush(surface.get());
    test::Ink ink{kWidth, kHeight, {}};
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t pixel = *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface.get()) + 4 * x);
            ink.value.push_back(255 - int((pixel >> 16) & 0xFF));
        }
    return ink;
}

TEST(DrawnText, TheScriptsCharactersAreDrawnAsWritten) {
    struct Case {
        const char* name;
        std::string text;
        int width;  // of the rectangle the text wraps in; 0 draws it at a point
    };
    const Case cases[] = {
        {"times", "2x2", 0}, {"arrow", "a -> b", 0}, {"double-arrow", "a => b", 0},
        {"wednesday", "Wednesday", 180}, {"monday", "Monday", 150},
    };
    std::string source;
    for (const auto& c : cases) source += drawing(c.name, c.text, "Font.systemFont(60)", c.width);
    auto drawn = drawnPictures(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(drawn.count(c.name));
        const double asWritten = test::mismatch(drawn[c.name], reference(c.text, "Inter", 400, 60, true, c.width));
        const double changed = test::mismatch(drawn[c.name], reference(c.text, "Inter", 400, 60, false, c.width));
        std::printf("%s: %.3f as written, %.3f as pango draws it\n", c.name, asWritten, changed);
        EXPECT_LT(asWritten, 0.1);
        EXPECT_GT(changed, 3 * asWritten + 0.2) << "pango drew the text as written anyway";
    }
}

TEST(DrawnText, MonospacedAndRoundedSystemFontsDrawInTheirOwnFaces) {
    struct Case {
        const char* name;
        const char* font;
        const char* family;
        int weight;
    };
    const Case cases[] = {
        {"system", "Font.heavySystemFont(40)", "Inter", 800},
        {"monospaced", "Font.heavyMonospacedSystemFont(40)", "JetBrains Mono", 800},
        {"rounded", "Font.lightRoundedSystemFont(40)", "Quicksand Light", 300},
    };
    const std::string text = "01 iii mmm";
    std::string source;
    for (const auto& c : cases) source += drawing(c.name, text, c.font);
    auto drawn = drawnPictures(source);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& other : cases) {
            const double mismatch = test::mismatch(drawn[c.name], reference(text, other.family, other.weight, 40, true));
            if (&other == &c) EXPECT_LT(mismatch, 0.5) << other.family;
            else EXPECT_GT(mismatch, 2) << "drawn as " << other.family;
        }
    }
}

}  // namespace
}  // namespace velmora
