// The script screen's passing notes in a real window: "The log was copied." says what
// just happened, so it goes away by itself after a few seconds, or at once when the
// next run starts; it never stands in for the state of the script.

#include "Velmora/editor/ScriptEditorScreen.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "Velmora/editor/ScriptDrawer.h"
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

// Where an open popover's visible frame is, in its window's coordinates: the popup's
// place on the window's surface, less the window's own frame around its content.
Gdk::Rectangle shownFrame(Gtk::Popover& popover, Gtk::Window& window) {
    Gtk::Widget* frame = popover.get_first_child();  // the contents, inside the shadow
    graphene_rect_t bounds;
    if (!frame || !gtk_widget_compute_bounds(frame->gobj(), GTK_WIDGET(popover.gobj()), &bounds)) return {};
    double popoverX = 0, popoverY = 0, windowX = 0, windowY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(popover.gobj()), &popoverX, &popoverY);
    gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &windowX, &windowY);
    GdkPopup* popup = GDK_POPUP(popover.get_native()->get_surface()->gobj());
    const double x = gdk_popup_get_position_x(popup) + popoverX + bounds.origin.x - windowX;
    const double y = gdk_popup_get_position_y(popup) + popoverY + bounds.origin.y - windowY;
    return Gdk::Rectangle(int(x), int(y), int(bounds.size.width), int(bounds.size.height));
}

// The coding keys (a row 624 wide) and the log's settings open inside the window, at a
// narrow tall window and a wide short one, in both looks: the row scrolls where it is wider.
TEST(ScriptEditorScreen, TheDrawersPopoversStayInsideTheWindow) {
    ASSERT_TRUE(test::ensureDisplay());
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    struct Size {
        int width, height;
    };
    for (auto appearance : {ui::Appearance::light, ui::Appearance::dark})
        for (Size size : {Size{520, 900}, Size{900, 640}}) {
            const std::string label = std::string(appearance == ui::Appearance::dark ? "dark-" : "light-") +
                                      std::to_string(size.width) + "x" + std::to_string(size.height);
            SCOPED_TRACE(label);
            ui::setAppearance(appearance);
            Gtk::Window window;
            Gtk::Overlay overlay;
            Gtk::TextView editor;
            overlay.set_child(editor);
            ScriptDrawer drawer(overlay);
            window.set_child(overlay);
            window.set_default_size(size.width, size.height);
            window.present();
            ASSERT_TRUE(test::runMainLoopUntil([&] { return drawer.toolbar().runButton().get_width() > 0; }, 5000));
            ASSERT_TRUE(test::drawingGetsItsTurn());
            struct Opened {
                const char* name;
                Gtk::Popover& popover;
                std::function<void()> open;
            };
            Gtk::MenuButton& keys = drawer.toolbar().codingKeysButton();
            // The log's settings are in the drawer's header, shown once the drawer is open.
            drawer.setState(DrawerState::expanded);
            ASSERT_TRUE(test::runMainLoopUntil([&] { return drawer.settingsButton().is_drawable(); }, 5000));
            for (const Opened& opened : {Opened{"coding-keys", drawer.toolbar().codingKeysPopover(), [&] { keys.popup(); }},
                                         Opened{"log-settings", drawer.settingsPopover(),
                                                [&] { drawer.settingsButton().activate(); }}}) {
                SCOPED_TRACE(opened.name);
                opened.open();
                ASSERT_TRUE(test::runMainLoopUntil([&] { return opened.popover.get_mapped() && opened.popover.get_width() > 0; }, 5000));
                ASSERT_TRUE(test::drawingGetsItsTurn());
                const Gdk::Rectangle frame = shownFrame(opened.popover, window);
                EXPECT_GT(frame.get_width(), 200);
                EXPECT_GE(frame.get_x(), 0);
                EXPECT_GE(frame.get_y(), 0);
                EXPECT_LE(frame.get_x() + frame.get_width(), window.get_width());
                EXPECT_LE(frame.get_y() + frame.get_height(), window.get_height());
                opened.popover.popdown();
                ASSERT_TRUE(test::runMainLoopUntil([&] { return !opened.popover.get_mapped(); }, 5000));
            }
            window.unset_child();
            window.hide();
        }
    ui::setAppearance(ui::Appearance::light);
}

}  // namespace
}  // namespace velmora
