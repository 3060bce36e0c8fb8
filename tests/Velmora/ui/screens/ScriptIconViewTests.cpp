// The icon beside a script's name in the rows that name one: its tile rounds its corners
// by its height (7 at its 33 pixels), not by the grid's 10.

#include "Velmora/ui/ScriptIconView.h"
#include "Velmora/ui/Style.h"
#include "support/Display.h"
#include "support/ScreenPng.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ScriptIconViewTests, TheTileRoundsItsCornersByItsHeight) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window window;
    window.set_default_size(80, 80);
    ScriptIconView icon;
    icon.set_halign(Gtk::Align::CENTER);
    // A script without variables: the tile in black.
    icon.setScript(std::make_shared<FileRepresentation>(1, std::nullopt, "/scripts/Black.js", nullptr));
    window.set_child(icon);
    window.present();
    test::runMainLoopUntil([] { return false; }, 100);
    ASSERT_EQ(icon.get_height(), 33);
    const auto path = test::pngPath("script-icon-view.png");
    ASSERT_TRUE(test::saveWindowPng(window, "script-icon-view.png"));
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), &error);
    ASSERT_TRUE(picture) << (error ? error->message : "");
    double x = 0, y = 0;
    icon.translate_coordinates(window, 0, 0, x, y);
    // How dark the window is at (dx, dy) from the tile's corner, 0 to 255.
    auto darkness = [&](int dx, int dy) {
        const guchar* p = gdk_pixbuf_get_pixels(picture) + (int(y) + dy) * gdk_pixbuf_get_rowstride(picture) +
                          (int(x) + dx) * gdk_pixbuf_get_n_channels(picture);
        return 255 - (p[0] + p[1] + p[2]) / 3;
    };
    // Two pixels in from the corner lies inside a corner of 7, outside one of 10.
    EXPECT_GT(darkness(2, 2), 150);
    EXPECT_GT(darkness(30, 30), 150);
    // The very corner is outside either.
    EXPECT_LT(darkness(0, 0), 100);
    EXPECT_GT(darkness(16, 16), 150);
    g_object_unref(picture);
    window.unset_child();
}

// The glyph fills the tile in the proportions of every script icon: 21 px in 33, so a
// square glyph stands about 18 px tall.
TEST(ScriptIconViewTests, TheGlyphTakesTheTilesProportions) {
    ASSERT_TRUE(test::ensureDisplay());
    // The app's style, which draws glyphs in white.
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    Gtk::Window window;
    window.set_default_size(80, 80);
    ScriptIconView icon;
    icon.set_halign(Gtk::Align::CENTER);
    icon.setScript(std::make_shared<FileRepresentation>(1, std::nullopt, "/scripts/Square.js",
                                                        std::make_shared<FileVariables>("square", "blue", false,
                                                                                        std::vector<ActionExtensionInput>{})));
    window.set_child(icon);
    window.present();
    test::runMainLoopUntil([] { return false; }, 100);
    ASSERT_EQ(icon.get_height(), 33);
    ASSERT_TRUE(test::saveWindowPng(window, "script-icon-view-glyph.png"));
    GError* error = nullptr;
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(test::pngPath("script-icon-view-glyph.png").c_str(), &error);
    ASSERT_TRUE(picture) << (error ? error->message : "");
    double x = 0, y = 0;
    icon.translate_coordinates(window, 0, 0, x, y);
    // The rows of the tile that hold white: the glyph's height.
    int rows = 0;
    for (int dy = 0; dy < 33; ++dy) {
        bool white = false;
        for (int dx = 3; dx < 30 && !white; ++dx) {
            const guchar* p = gdk_pixbuf_get_pixels(picture) + (int(y) + dy) * gdk_pixbuf_get_rowstride(picture) +
                              (int(x) + dx) * gdk_pixbuf_get_n_channels(picture);
            white = p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
        rows += white;
    }
    EXPECT_GE(rows, 16) << "the glyph stands " << rows << " px tall";
    EXPECT_LE(rows, 22);
    g_object_unref(picture);
    window.unset_child();
}

}  // namespace
}  // namespace velmora
