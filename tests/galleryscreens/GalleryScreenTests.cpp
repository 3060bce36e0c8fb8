// The gallery's pictures and the tab that shows them, on a virtual display, against a
// libsoup server on 127.0.0.1: a picture is shown, or left empty when it cannot be had
// or is too large, and whoever waits hears of it once; the tab shows its sections once
// their pictures are in, and a picture that never comes holds them back only briefly.

#include "gallery/GalleryTestServer.h"

#include "Velmora/gallery/GalleryCells.h"
#include "Velmora/gallery/GalleryScreen.h"
#include "support/Display.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace velmora {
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
