// The gallery's pictures and the tab that shows them, on a virtual display, against a
// libsoup server on 127.0.0.1: a picture is shown, or left empty when it cannot be had
// or is too large, and whoever waits hears of it once; the tab shows its sections once
// their pictures are in, and a picture that never comes holds them back only briefly;
// the sections' own background is the window's colour.

#include "gallery/GalleryTestServer.h"

#include "Velmora/gallery/GalleryCells.h"
#include "Velmora/gallery/GalleryScreen.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace velmora {

template <>
struct GRefTraits<GskRenderNode> {
    static void ref(GskRenderNode* p) { gsk_render_node_ref(p); }
    static void unref(GskRenderNode* p) { gsk_render_node_unref(p); }
};

namespace {

// A PNG of the given size, all black.
std::string png(int width, int height) {
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0);
    gchar* data = nullptr;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &data, &size, "png", nullptr, nullptr));
    std::string bytes(data, size);
    g_free(data);
    return bytes;
}

class GalleryScreenTests : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::ensureDisplay()); }

    std::shared_ptr<GalleryClient> client(const std::string& indexURL) {
        return std::make_shared<GalleryClient>(indexURL, session_);
    }

    test::GalleryTestServer server_;
    std::shared_ptr<GallerySession> session_ = std::make_shared<GallerySession>(test::makeTempDir("gallery-cache"));
};

TEST_F(GalleryScreenTests, APictureIsShownOnlyWhenItLoadsAndDecodesWithinItsBoundsAndItsWaiterHearsOnce) {
    // One pixel wider than any gallery picture may be: refused before its pixels exist.
    server_.replace("/v1/wide.png", png(8193, 1));
    server_.replace("/v1/fits.png", png(8192, 2));
    struct Case {
        const char* path;
        bool shown;
    } cases[] = {{"/v1/images/sun.png", true}, {"/v1/fits.png", true}, {"/v1/wide.png", false},
                 {"/html-404", false},         {"/empty", false}};
    auto gallery = client(server_.indexURL());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Gtk::Picture picture;
        int settled = 0;
        loadGalleryPicture(*gallery, picture, server_.url(c.path), [&] { ++settled; });
        ASSERT_TRUE(test::runMainLoopUntil([&] { return settled > 0; }, test::scaledTimeout(10000)));
        test::runMainLoopUntil([] { return false; }, 50);
        EXPECT_EQ(settled, 1);
        EXPECT_EQ(bool(picture.get_paintable()), c.shown);
    }
}

TEST_F(GalleryScreenTests, APictureGoneBeforeItsBytesArriveStillSettlesOnce) {
    auto gallery = client(server_.indexURL());
    auto picture = std::make_unique<Gtk::Picture>();
    int settled = 0;
    loadGalleryPicture(*gallery, *picture, server_.url("/v1/images/planets-1.png"), [&] { ++settled; });
    picture.reset();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return settled > 0; }, test::scaledTimeout(10000)));
    test::runMainLoopUntil([] { return false; }, 50);
    EXPECT_EQ(settled, 1);
}

// An index of a featured section with two pictures, and a script list.
std::string indexWithPictures(const test::GalleryTestServer& server, const std::string& first, const std::string& second) {
    auto image = [&](const std::string& path) {
        return R"({"type": "image", "contentType": "url", "image": {"url": ")" + server.url(path) +
               R"(", "size": {"width": 480, "height": 160}}, "url": "https://docs.velmora.app/"})";
    };
    return R"({"sections": [{"type": "featured", "title": "Featured", "items": [)" + image(first) + ", " + image(second) +
           R"(]}, {"type": "scripts", "title": "Start Here", "layout": {"type": "single"}, "items": [{"title": "Word Count",
           "icon": {"glyph": "font", "color": "blue"}, "downloadURL": "scripts/word-count.velmora",
           "shareURL": "https://velmora.app/gallery/word-count"}]}]})";
}

struct ShownTab {
    explicit ShownTab(std::shared_ptr<GalleryClient> client)
        : screen(std::make_shared<GalleryScreen>(GalleryScreen::Services{nullptr, nullptr, std::move(client)})) {
        window.set_default_size(800, 600);
        window.set_child(screen->view());
        window.present();
        screen->viewDidAppear();
    }
    ~ShownTab() { window.unset_child(); }
    Gtk::Stack& root() { return static_cast<Gtk::Stack&>(screen->view()); }
    bool loaded() { return screen->model().state() == GalleryScreenModel::State::loaded; }
    std::vector<Gtk::Picture*> pictures() {
        std::vector<Gtk::Picture*> found;
        std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
            if (auto* picture = dynamic_cast<Gtk::Picture*>(&widget)) found.push_back(picture);
            for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
        };
        walk(root());
        return found;
    }

    Gtk::Window window;
    std::shared_ptr<GalleryScreen> screen;
};

TEST_F(GalleryScreenTests, TheSectionsShowWithTheirPicturesAlreadyIn) {
    server_.replace("/v1/pictures.json", indexWithPictures(server_, "/v1/images/featured-docs.png", "/v1/images/feed-1.png"));
    ShownTab tab(client(server_.url("/v1/pictures.json")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                       test::scaledTimeout(10000)));
    auto pictures = tab.pictures();
    ASSERT_EQ(pictures.size(), 2u);
    for (auto* picture : pictures) EXPECT_TRUE(picture->get_paintable());
}

TEST_F(GalleryScreenTests, APictureThatNeverComesHoldsTheSectionsBackOnlyBriefly) {
    server_.replace("/v1/stalled.json", indexWithPictures(server_, "/v1/images/featured-docs.png", "/stall"));
    ShownTab tab(client(server_.url("/v1/stalled.json")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.loaded(); }, test::scaledTimeout(10000)));
    // Loaded, and still waiting for the pictures behind the spinner.
    EXPECT_EQ(tab.root().get_visible_child_name(), "loading");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                       test::scaledTimeout(5000)));
    auto pictures = tab.pictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(std::count_if(pictures.begin(), pictures.end(), [](auto* p) { return bool(p->get_paintable()); }), 1);
}

// The colour at (x, y) of the window as its renderer draws it, as "#RRGGBB".
std::string colourAt(Gtk::Window& window, int x, int y) {
    GtkWidget* widget = GTK_WIDGET(window.gobj());
    auto paintable = adoptGRef(gtk_widget_paintable_new(widget));
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), snapshot, width, height);
    auto node = adoptGRef(gtk_snapshot_free_to_node(snapshot));
    if (!node) {
        ADD_FAILURE() << "the window drew nothing";
        return {};
    }
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    auto texture = adoptGRef(gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(widget)), node.get(), &viewport));
    std::vector<guchar> pixels(std::size_t(gdk_texture_get_width(texture.get())) * gdk_texture_get_height(texture.get()) * 4);
    gdk_texture_download(texture.get(), pixels.data(), std::size_t(gdk_texture_get_width(texture.get())) * 4);
    const guchar* p = &pixels[(std::size_t(y) * gdk_texture_get_width(texture.get()) + x) * 4];  // B, G, R, A
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p[2], p[1], p[0]);
    return text;
}

// The sections paint a background of their own (so that their first drawing covers the
// whole tab): it must look as the window behind the spinner did, in both theme variants.
TEST_F(GalleryScreenTests, TheSectionsBackgroundIsTheWindowsColour) {
    server_.replace("/v1/stalled.json", indexWithPictures(server_, "/v1/images/featured-docs.png", "/stall"));
    auto settings = Gtk::Settings::get_default();
    const bool dark = settings->property_gtk_application_prefer_dark_theme().get_value();
    for (bool preferDark : {false, true}) {
        SCOPED_TRACE(preferDark ? "dark" : "light");
        settings->property_gtk_application_prefer_dark_theme().set_value(preferDark);
        ShownTab tab(client(server_.url("/v1/stalled.json")));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.loaded(); }, test::scaledTimeout(10000)));
        ASSERT_EQ(tab.root().get_visible_child_name(), "loading");
        test::runMainLoopUntil([] { return false; }, 50);
        // The top left corner: above the first section's title, left of its cards.
        const std::string behindTheSpinner = colourAt(tab.window, 4, 4);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                           test::scaledTimeout(5000)));
        test::runMainLoopUntil([] { return false; }, 50);
        EXPECT_EQ(colourAt(tab.window, 4, 4), behindTheSpinner);
    }
    settings->property_gtk_application_prefer_dark_theme().set_value(dark);
}

TEST_F(GalleryScreenTests, AReloadReplacesTheShownSectionsWithoutTheSpinner) {
    server_.replace("/v1/stalled.json", indexWithPictures(server_, "/stall", "/stall"));
    ShownTab tab(client(server_.url("/v1/stalled.json")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                       test::scaledTimeout(10000)));
    const int before = server_.requestCount("/v1/stalled.json");
    tab.screen->reload();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server_.requestCount("/v1/stalled.json") > before && !tab.screen->model().isReloading(); },
        test::scaledTimeout(10000)));
    // Rebuilt: new pictures, waiting for theirs, and the sections still on screen.
    EXPECT_EQ(tab.root().get_visible_child_name(), "content");
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_EQ(tab.root().get_visible_child_name(), "content");
    EXPECT_EQ(tab.pictures().size(), 2u);
}

}  // namespace
}  // namespace velmora
