// The script screen's passing notes in a real window: "The log was copied." says what
// just happened, so it goes away by itself after a few seconds, or at once when the
// next run starts; it never stands in for the state of the script.

#include "Velmora/editor/ScriptEditorScreen.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "Velmora/editor/ScriptToolbar.h"
#include "Velmora/ui/Style.h"
#include "platform/GRef.h"
#include "support/Contrast.h"
#include "support/Display.h"
#include "support/ScreenPng.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace velmora {
namespace {

// The log button's count, tinted red after an error or amber after a warning, reads on
// its band in the dark drawer as text should (4.5 : 1 at the least).
TEST(ScriptEditorScreen, TheLogCountReadsOnTheDarkDrawer) {
    ASSERT_TRUE(test::ensureDisplay());
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    ui::setAppearance(ui::Appearance::dark);
    Gtk::Window window;
    Gtk::Box drawer;
    drawer.add_css_class("velmora-drawer");
    ScriptToolbar toolbar;
    drawer.append(toolbar.widget());
    window.set_child(drawer);
    window.set_default_size(500, 60);
    window.present();
    for (const char* tint : {"destructive", "warning"}) {
        toolbar.setLogButton(LogButtonState{true, "3", std::string(tint)});
        Gtk::Button& button = toolbar.logButton();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return button.get_width() > 0; }, 5000));
        const std::string name = std::string("log-count-dark-") + tint + ".png";
        ASSERT_TRUE(test::saveWindowPng(window, name));
        GError* error = nullptr;
        auto picture = adoptGRef(gdk_pixbuf_new_from_file(test::pngPath(name).c_str(), &error));
        ASSERT_TRUE(picture) << (error ? error->message : "");
        double x = 0, y = 0;
        button.translate_coordinates(window, 4, button.get_height() / 2.0, x, y);
        const guchar* p = gdk_pixbuf_get_pixels(picture.get()) + int(y) * gdk_pixbuf_get_rowstride(picture.get()) +
                          int(x) * gdk_pixbuf_get_n_channels(picture.get());
        Gdk::RGBA band;
        band.set_rgba(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
        const auto text = button.get_style_context()->get_color();
        EXPECT_GE(test::contrastRatio(text, band), 4.5) << tint << ": " << text.to_string() << " on " << band.to_string();
    }
    window.unset_child();
    ui::setAppearance(ui::Appearance::light);
}

}  // namespace
}  // namespace velmora
