// The icon beside a script's name in the rows that name one: its tile rounds its corners
// by its height (7 at its 33 pixels), not by the grid's 10.

#include "Velmora/ui/ScriptIconView.h"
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

}  // namespace
}  // namespace velmora
