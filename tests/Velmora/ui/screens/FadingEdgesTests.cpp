// A sideways row in a fading frame, drawn: its content fades out at the frame's edges
// (and only there), also once the row has scrolled.

#include "Velmora/ui/FadingEdges.h"
#include "platform/GRef.h"
#include "support/Display.h"
#include "support/ScreenPng.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

// How dark the window's picture is at (x, y) of `widget`, 0 (white) to 255 (black).
struct Darkness {
    GRef<GdkPixbuf> picture;
    double left = 0, top = 0;
    int at(int x, int y) const {
        const guchar* p = gdk_pixbuf_get_pixels(picture.get()) + (int(top) + y) * gdk_pixbuf_get_rowstride(picture.get()) +
                          (int(left) + x) * gdk_pixbuf_get_n_channels(picture.get());
        return 255 - (p[0] + p[1] + p[2]) / 3;
    }
};

Darkness drawn(Gtk::Window& window, Gtk::Widget& widget, const std::string& name) {
    EXPECT_TRUE(test::saveWindowPng(window, name));
    Darkness darkness;
    GError* error = nullptr;
    darkness.picture = adoptGRef(gdk_pixbuf_new_from_file(test::pngPath(name).c_str(), &error));
    EXPECT_TRUE(darkness.picture) << (error ? error->message : "");
    widget.translate_coordinates(window, 0, 0, darkness.left, darkness.top);
    return darkness;
}

TEST(FadingEdges, ARowFadesOutAtBothEdgesWhereverItHasScrolled) {
    ASSERT_TRUE(test::ensureDisplay());
    auto css = Gtk::CssProvider::create();
    css->load_from_data("window { background: white; } .ink { background: black; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    Gtk::Window window;
    window.set_default_size(300, 40);
    Gtk::ScrolledWindow scroller;
    scroller.set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::NEVER);
    Gtk::Box row;
    row.add_css_class("ink");
    row.set_size_request(1000, 40);
    scroller.set_child(row);
    ui::FadingEdges fade(10, 15);
    fade.setChild(scroller);
    window.set_child(fade.widget());
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return fade.widget().get_width() == 300; }, 5000));

    for (double offset : {0.0, 400.0}) {
        scroller.get_hadjustment()->set_value(offset);
        const auto darkness = drawn(window, fade.widget(), "fading-edges.png");
        const std::string at = " with the row scrolled by " + std::to_string(int(offset));
        // Clear at the very edges, opaque inside, and half way through each fade.
        EXPECT_LT(darkness.at(0, 20), 40) << at;
        EXPECT_LT(darkness.at(299, 20), 40) << at;
        EXPECT_GT(darkness.at(150, 20), 250) << at;
        EXPECT_GT(darkness.at(12, 20), 250) << at;
        EXPECT_GT(darkness.at(283, 20), 250) << at;
        EXPECT_NEAR(darkness.at(5, 20), 128, 40) << at;
        EXPECT_NEAR(darkness.at(292, 20), 128, 40) << at;
    }

    // Without lengths the row shows to both edges.
    fade.setLengths(0, 0);
    const auto plain = drawn(window, fade.widget(), "fading-edges-none.png");
    EXPECT_GT(plain.at(0, 20), 250);
    EXPECT_GT(plain.at(299, 20), 250);
    window.unset_child();
    Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), css);
}

}  // namespace
}  // namespace velmora
