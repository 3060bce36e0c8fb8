// The widget preview screen: the container at the family's size, centred on the app's
// background and clipped round; the Close button, Escape and closing the
// window each end the preview once; a screen reader reads the widget's texts and images.

#include "Velmora/widgetpreview/WidgetPreviewScreen.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "Velmora/ui/Style.h"
#include "support/Contrast.h"
#include "support/Display.h"
#include "support/PictureInk.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Presents the preview screen on a real display and checks it through widget geometry, rendered
// pixels and a count of dismissals. The fixture builds a plain orange widget and a screen whose
// callback raises the caller's counter, while two tests take their widget from a script run
// instead. A test presents the screen, waits in shown() until it has a size, and only then
// measures or renders it. The fixture has the same name as the class under test, so that class is
// written with its namespace throughout.
class WidgetPreviewScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::ensureDisplay()) << "no virtual display"; }

    // A widget with a background and no elements fills the container with one known colour,
    // #FF8000 once rendered, so single pixels can be compared exactly.
    static std::shared_ptr<const WidgetData> orangeWidget() {
        ListWidgetData list;
        list.backgroundColor = Color(1, 0.5, 0, 1);
        return std::make_shared<const WidgetData>(std::move(list));
    }

    // The callback keeps the bare pointer, so the counter has to outlive the screen. Callers
    // declare the counter first, which makes it the last of the two to be destroyed.
    std::unique_ptr<velmora::WidgetPreviewScreen> makeScreen(WidgetFamily family, int* dismissals,
                                                            WidgetPreview::DisplayContext context =
                                                                WidgetPreview::DisplayContext::app) {
        return std::make_unique<velmora::WidgetPreviewScreen>(context, orangeWidget(), family,
                                                             [dismissals] { ++*dismissals; });
    }

    // Being mapped is not enough, since the container may not have been given its size yet.
    // Measurements and pictures taken before that would see a width of 0.
    static bool shown(velmora::WidgetPreviewScreen& screen) {
        return test::runMainLoopUntil(
            [&] { return screen.window().get_mapped() && screen.widgetContainerView().get_width() > 0; }, 10000);
    }
};

// The buttons below `widget`, in order.
void collectButtons(GtkWidget* widget, std::vector<GtkWidget*>& into) {
    if (GTK_IS_BUTTON(widget)) into.push_back(widget);
    // The search goes on below a button as well, so the order is parent first, then children from
    // first to last.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectButtons(child, into);
}

std::vector<GtkWidget*> buttons(Gtk::Window& window) {
    std::vector<GtkWidget*> found;
    collectButtons(GTK_WIDGET(window.gobj()), found);
    return found;
}

// The picture as tightly packed rows, which is what the index in colour() counts on. A width of 0
// means that nothing was rendered, and callers check for it before they read a pixel.
struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> bytes;  // cairo's ARGB32: B, G, R, A in memory, premultiplied
    std::string colour(int x, int y) const {
        // Four bytes to a pixel, row after row: in a picture 400 wide, pixel (10, 2) is number 810
        // and starts at byte 3240. The caller must stay inside the picture, as nothing is checked
        // here.
        const guchar* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
        char text[16];
        // The bytes are read backwards because blue comes first in memory: 00 80 FF gives #FF8000.
        // Alpha is left out, so the text is the true colour only for opaque pixels.
        snprintf(text, sizeof text, "#%02X%02X%02X", p[2], p[1], p[0]);
        return text;
    }
};

// Renders the window as the compositor would see it and keeps the PNG for review.
Pixels snapshot(Gtk::Window& window, const std::string& pngName) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GtkSnapshot* snap = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snap, width, height);
    // This call also frees the snapshot, so there is no separate release. It returns null when the
    // widget drew nothing, and the empty Pixels then tells the caller.
    GskRenderNode* node = gtk_snapshot_free_to_node(snap);
    Pixels pixels;
    if (!node) {
        g_object_unref(paintable);
        return pixels;
    }
    // The renderer belongs to the window's surface, so the window must have been presented before
    // this point.
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
    // One pixel per point with the origin at the window's corner, so widget bounds computed
    // against the window can be used directly as pixel positions.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gdk_texture_save_to_png(texture, test::pngPath(pngName).c_str());
    pixels.width = gdk_texture_get_width(texture);
    pixels.height = gdk_texture_get_height(texture);
    pixels.bytes.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
    // The stride is exactly width times 4, without padding at the end of a row, to match the size
    // reserved above and the index used in colour().
    gdk_texture_download(texture, pixels.bytes.data(), static_cast<size_t>(pixels.width) * 4);
    g_object_unref(texture);
    gsk_render_node_unref(node);
    g_object_unref(paintable);
    return pixels;
}

// What `widget` shows at `scale` pixels per point, as a screen of that scale gets it.
GRef<GdkTexture> renderAtScale(Gtk::Widget& view, int scale) {
    GtkWidget* widget = GTK_WIDGET(view.gobj());
    GRef<GdkPaintable> paintable(gtk_widget_paintable_new(widget), adopt);
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GtkSnapshot* snap = gtk_snapshot_new();
    // The scale has to be set before the widget is drawn into the snapshot. The drawing operations
    // are then replayed larger, whereas scaling a finished picture would only enlarge its pixels.
    gtk_snapshot_scale(snap, float(scale), float(scale));
    gdk_paintable_snapshot(paintable.get(), snap, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snap);
    // Null when the widget draws nothing; the caller asserts on the result before using it.
    if (!node) return nullptr;
    // The viewport grows with the scale, or only the top left part would be rendered: 155 points
    // at scale 2 need 310 pixels.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width * scale), float(height * scale));
    // The view is a widget inside the window, so the renderer is taken from the native ancestor
    // that owns the surface.
    GRef<GdkTexture> texture(gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &viewport),
                             adopt);
    gsk_render_node_unref(node);
    return texture;
}

// Also run on a screen of scale 2 (GDK_SCALE=2), where GTK plays the preview's drawing
// back at twice the pixels.
TEST_F(WidgetPreviewScreen, SymbolsAreDrawnAtThePixelsOfTheScreensScale) {
    GListModel* monitors = gdk_display_get_monitors(gdk_display_get_default());
    ASSERT_GT(g_list_model_get_n_items(monitors), 0u);
    // The list model hands out a reference of its own, which the smart pointer adopts and
    // releases.
    GRef<GdkMonitor> monitor(GDK_MONITOR(g_list_model_get_item(monitors, 0)), adopt);
    const int scale = gdk_monitor_get_scale_factor(monitor.get());
    // When a scale was asked for through the environment, the display must really have it.
    // Otherwise a run meant for scale 2 could pass at scale 1 without testing anything more.
    if (const char* asked = std::getenv("GDK_SCALE")) EXPECT_EQ(scale, std::atoi(asked));
    for (const char* name : {"bitcoinsign.circle", "sparkles", "heart.text.square"}) {
        SCOPED_TRACE(name);
        // A widget of the symbol at 60 × 60 points, and the symbol drawn directly at the
        // pixels those points cover on this screen.
        test::ScriptRun run;
        // One script makes both sides of the comparison. The widget shows the symbol at 60 points,
        // and the log carries the same symbol drawn with a font of 60 times the scale, so 120 at
        // scale 2.
        ASSERT_TRUE(run.run("const w = new ListWidget(); w.backgroundColor = Color.white()\n"
                            "w.addImage(SFSymbol.named('" + std::string(name) + "').image).imageSize = new Size(60, 60)\n"
                            "Script.setWidget(w)\n"
                            "const r = SFSymbol.named('" + name + "'); r.applyFont(Font.systemFont(" + std::to_string(60 * scale) + "))\n"
                            "log(Data.fromPNG(r.image).toBase64String())"));
        ASSERT_EQ(run.hooks->widgets.size(), 1u);
        // The log line with the picture and the end of the run. An extra event would mean that the
        // script reported something else.
        ASSERT_EQ(run.delegate.events.size(), 2u);
        gsize size = 0;
        // The first four characters are the "log:" prefix the delegate puts before a logged text;
        // the rest is the base64 of the PNG.
        GCharPtr png(reinterpret_cast<char*>(g_base64_decode(run.delegate.events[0].substr(4).c_str(), &size)));
        auto loader = adoptGRef(gdk_pixbuf_loader_new());
        gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<guchar*>(png.get()), size, nullptr);
        // Closing tells the loader that no more data follows, so the picture is complete when it
        // is fetched below.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
        ASSERT_TRUE(gdk_pixbuf_loader_get_pixbuf(loader.get()));
        const test::Ink reference = test::alphaOf(gdk_pixbuf_loader_get_pixbuf(loader.get()));

        int dismissals = 0;
        velmora::WidgetPreviewScreen screen(WidgetPreview::DisplayContext::app, run.hooks->widgets[0], WidgetFamily::systemSmall,
                                            [&] { ++dismissals; });
        screen.present();
        ASSERT_TRUE(shown(screen));
        // The reference was drawn for the monitor's scale, so the window must be at that same
        // scale for the comparison to mean anything.
        ASSERT_EQ(screen.window().get_scale_factor(), scale);
        GRef<GdkTexture> texture = renderAtScale(screen.widgetContainerView(), scale);
        ASSERT_TRUE(texture);
        const auto path = test::pngPath("widget-preview-symbol-" + std::string(name) + "-at-" + std::to_string(scale) + ".png");
        gdk_texture_save_to_png(texture.get(), path.c_str());
        // The texture goes through its PNG file to become a pixbuf, the form that the ink helpers
        // take.
        GRef<GdkPixbuf> shownPixels(gdk_pixbuf_new_from_file(path.c_str(), nullptr), adopt);
        ASSERT_TRUE(shownPixels);
        EXPECT_EQ(gdk_pixbuf_get_width(shownPixels.get()), 155 * scale);
        // A 17-point bitmap enlarged to the symbol's pixels blurs all along its edges.
        EXPECT_LT(test::mismatch(test::inkOf(shownPixels.get()), reference), 1.0);
        screen.close();
    }
}

TEST_F(WidgetPreviewScreen, MediumWidgetIsCentredAtItsSizeInARoundedContainer) {
    int dismissals = 0;
    auto screen = makeScreen(WidgetFamily::systemMedium, &dismissals);
    EXPECT_EQ(screen->window().get_title(), "Widget") << "the name a screen reader speaks for the window";
    screen->present();
    ASSERT_TRUE(shown(*screen));
    // Close leads the bar, the one control that closes it there.
    const auto shownButtons = buttons(screen->window());
    ASSERT_EQ(shownButtons.size(), 1u);
    // GTK returns null for a button without a label, and a std::string cannot be built from null,
    // hence the empty text in its place.
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(shownButtons[0])) ?: ""), "Close");

    auto& container = screen->widgetContainerView();
    EXPECT_EQ(container.get_width(), 329);
    EXPECT_EQ(container.get_height(), 155);
    graphene_rect_t bounds;
    // Measured against the content view, not the window, so the bar above does not shift the
    // expected middle.
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(container.gobj()), screen->contentView().gobj(), &bounds));
    double contentWidth = screen->contentView().get_width(), contentHeight = screen->contentView().get_height();
    // One point of tolerance, because an odd remainder cannot be split evenly. In a view 400 wide,
    // 71 points are left over: with 35 of them on the left, the container's middle is at 199.5,
    // not 200.
    EXPECT_NEAR(bounds.origin.x + bounds.size.width / 2, contentWidth / 2, 1);
    EXPECT_NEAR(bounds.origin.y + bounds.size.height / 2, contentHeight / 2, 1);

    // Where the container lies inside the window, for the picture.
    graphene_rect_t inWindow;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(container.gobj()), GTK_WIDGET(screen->window().gobj()), &inWindow));
    Pixels pixels = snapshot(screen->window(), "widget-preview-medium.png");
    ASSERT_GT(pixels.width, 0);
    int left = int(inWindow.origin.x), top = int(inWindow.origin.y);
    // The points are offsets into a container of 329 by 155. (164, 77) is its middle, (20, 2) lies
    // on the top edge past the corner's curve, and (1, 1) and (327, 153) lie in two opposite
    // corners, where the screen's background must show through.
    EXPECT_EQ(pixels.colour(left + 164, top + 77), "#FF8000") << "the widget is drawn in the container";
    EXPECT_EQ(pixels.colour(left + 20, top + 2), "#FF8000") << "the top edge between the corners is drawn";
    EXPECT_EQ(pixels.colour(left + 1, top + 1), "#F2F2F7") << "the container's corners are clipped round";
    EXPECT_EQ(pixels.colour(left + 327, top + 153), "#F2F2F7") << "the container's corners are clipped round";
    EXPECT_EQ(pixels.colour(left - 10, top + 77), "#F2F2F7") << "the screen's background surrounds the container";
    EXPECT_EQ(dismissals, 0);
}

// In the dark theme the widget's own dark card stands apart from the screen around it,
// and a symbol the script gave no tint draws in the label colour, readable on the card.
TEST_F(WidgetPreviewScreen, InTheDarkThemeTheCardStandsApartAndAnUntintedSymbolReads) {
    // The appearance outlives the test, so a destructor puts it back even when an ASSERT returns
    // early. It is declared before the screen and therefore runs after the screen is gone.
    struct Light {
        ~Light() { ui::setAppearance(ui::Appearance::light); }
    } restore;
    ui::setAppearance(ui::Appearance::dark);
    test::ScriptRun run;
    // The script sets neither a background nor a tint, so both colours come from the defaults of
    // the dark appearance.
    ASSERT_TRUE(run.run("const w = new ListWidget()\n"
                        "w.addImage(SFSymbol.named('star.fill').image).imageSize = new Size(50, 50)\n"
                        "Script.setWidget(w)"));
    ASSERT_EQ(run.hooks->widgets.size(), 1u);
    int dismissals = 0;
    velmora::WidgetPreviewScreen screen(WidgetPreview::DisplayContext::app, run.hooks->widgets[0], WidgetFamily::systemSmall,
                                        [&] { ++dismissals; });
    screen.present();
    ASSERT_TRUE(shown(screen));
    auto& container = screen.widgetContainerView();
    graphene_rect_t inWindow;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(container.gobj()), GTK_WIDGET(screen.window().gobj()), &inWindow));
    Pixels pixels = snapshot(screen.window(), "widget-preview-dark-symbol.png");
    ASSERT_GT(pixels.width, 0);
    auto colour = [&](int x, int y) {
        Gdk::RGBA c(pixels.colour(x, y));
        return c;
    };
    const int left = int(inWindow.origin.x), top = int(inWindow.origin.y);
    // Two samples in the same row, ten points to either side of the container's left edge.
    const Gdk::RGBA card = colour(left + 10, top + 77), around = colour(left - 10, top + 77);
    EXPECT_LT(test::relativeLuminance(card), 0.05) << "the card is not dark";
    EXPECT_GE(test::contrastRatio(card, around), 1.2) << "the card's edge is lost on the screen: " << pixels.colour(left + 10, top + 77)
                                                      << " on " << pixels.colour(left - 10, top + 77);
    // 1 is the ratio of two equal colours, the lowest there is. The scan keeps the highest
    // contrast found in the container, because pixels on the symbol's edges are blended with the
    // card and only its solid parts show the real colour.
    double star = 1;
    for (int y = top; y < top + 155; ++y)
        for (int x = left; x < left + 155; ++x) star = std::max(star, test::contrastRatio(colour(x, y), card));
    EXPECT_GE(star, 4.5) << "the symbol on the card";
    screen.close();
}

TEST_F(WidgetPreviewScreen, OtherFamiliesShowAtTheSmallSizeAndSiriAddsItsSpacing) {
    struct Case {
        WidgetFamily family;
        int width, height;
    };
    // The rectangular accessory family has no size of its own here and takes the small one.
    for (Case c : {Case{WidgetFamily::systemSmall, 155, 155}, Case{WidgetFamily::systemLarge, 329, 329},
                   Case{WidgetFamily::accessoryRectangular, 155, 155}}) {
        int dismissals = 0;
        auto screen = makeScreen(c.family, &dismissals, WidgetPreview::DisplayContext::siri);
        screen->present();
        ASSERT_TRUE(shown(*screen));
        EXPECT_EQ(screen->widgetContainerView().get_width(), c.width);
        EXPECT_EQ(screen->widgetContainerView().get_height(), c.height);
        // In the Siri context 15 points are kept above and below, so a small widget needs 155 + 30
        // = 185 points of height.
        EXPECT_EQ(screen->widgetContainerView().get_margin_top(), 15);
        EXPECT_EQ(screen->widgetContainerView().get_margin_bottom(), 15);
        EXPECT_GE(screen->contentView().get_height(), c.height + 30);
        screen->close();
    }
}

// Activates the window's Escape shortcut the way a key press does.
bool pressEscape(Gtk::Window& window) {
    // The controllers come as a list model with a reference for the caller, and so does each item
    // taken from it, which is why every get_item below is paired with an unref.
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(window.gobj()));
    GtkShortcutTrigger* escape = gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0));
    bool activated = false;
    for (guint i = 0; !activated && i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        if (GTK_IS_SHORTCUT_CONTROLLER(controller)) {
            // A shortcut controller is itself a list model of its shortcuts.
            GListModel* shortcuts = G_LIST_MODEL(controller);
            for (guint j = 0; !activated && j < g_list_model_get_n_items(shortcuts); ++j) {
                auto* shortcut = GTK_SHORTCUT(g_list_model_get_item(shortcuts, j));
                // Triggers are compared by key and modifiers, so a shortcut on Escape together
                // with another key is not taken for this one. Both loops stop at the first
                // shortcut that was activated.
                if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut), escape))
                    activated = gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut),
                                                             GtkShortcutActionFlags(0), GTK_WIDGET(window.gobj()),
                                                             gtk_shortcut_get_arguments(shortcut));
                g_object_unref(shortcut);
            }
        }
        g_object_unref(controller);
    }
    g_object_unref(escape);
    g_object_unref(controllers);
    // False when no Escape shortcut was found or its action declined, which the caller reports as
    // a failure.
    return activated;
}

TEST_F(WidgetPreviewScreen, EachWayOfClosingEndsThePreviewOnce) {
    // A way of closing with its name for the failure trace. They are kept in a list because each
    // one is tried first on a fresh screen and all of them are then repeated on the closed one.
    struct Way {
        const char* name;
        std::function<void(velmora::WidgetPreviewScreen&)> close;
    };
    const std::vector<Way> ways = {
        {"the Close button",
         [](velmora::WidgetPreviewScreen& s) {
             for (GtkWidget* button : buttons(s.window()))
                 if (std::string(gtk_button_get_label(GTK_BUTTON(button)) ?: "") == "Close") gtk_widget_activate(button);
         }},
        {"Escape", [](velmora::WidgetPreviewScreen& s) { EXPECT_TRUE(pressEscape(s.window())); }},
        {"closing the window", [](velmora::WidgetPreviewScreen& s) { s.window().close(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        int dismissals = 0;
        auto screen = makeScreen(WidgetFamily::systemMedium, &dismissals);
        screen->present();
        ASSERT_TRUE(shown(*screen));
        way.close(*screen);
        // The window may need turns of the main loop before it is hidden, so the wait comes before
        // the count is read.
        EXPECT_TRUE(test::runMainLoopUntil([&] { return !screen->window().get_visible(); }, 5000));
        EXPECT_EQ(dismissals, 1);
        EXPECT_TRUE(screen->preview().isClosed());
        // Any further way of closing does not end it again.
        for (const Way& again : ways) again.close(*screen);
        // With the direct call this makes five closings on one screen, the first one, three
        // repeats and this, against a single dismissal. The repeated Escape must still find its
        // shortcut on the closed window.
        screen->close();
        EXPECT_EQ(dismissals, 1);
    }
}

}  // namespace
}  // namespace velmora
