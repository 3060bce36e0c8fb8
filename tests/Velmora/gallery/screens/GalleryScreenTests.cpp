// The gallery's pictures and the tab that shows them, on a virtual display, against a
// libsoup server on 127.0.0.1: a picture is shown, or left empty when it cannot be had
// or is too large, and whoever waits hears of it once; the tab shows its sections once
// their pictures are in, and a picture that never comes holds them back only briefly;
// the sections' own background is the window's colour.

#include "Velmora/gallery/GalleryTestServer.h"

#include "Velmora/gallery/GalleryCells.h"
#include "Velmora/gallery/GalleryScreen.h"
#include "Velmora/gallery/GalleryScriptDetailsScreen.h"
#include "Velmora/gallery/model/GalleryLayout.h"
#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "Velmora/gallery/GalleryStyle.h"
#include "Velmora/ui/Style.h"
#include "support/Contrast.h"
#include "support/Display.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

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

// The app's tab waits for its window's first frame: shown or not, it asks for nothing
// until it is started, then loads once, whichever of the two comes last.
TEST_F(GalleryScreenTests, ATabThatWaitsForItsStartLoadsOnceBothHappened) {
    for (bool startedFirst : {false, true}) {
        SCOPED_TRACE(startedFirst ? "started before it showed" : "shown before it was started");
        const std::string path = startedFirst ? "/v1/started-first.json" : "/v1/shown-first.json";
        server_.replace(path, indexWithPictures(server_, "/v1/images/featured-docs.png", "/v1/images/feed-1.png"));
        auto screen = std::make_shared<GalleryScreen>(GalleryScreen::Services{nullptr, nullptr, client(server_.url(path)), true});
        auto loaded = [&] { return screen->model().state() == GalleryScreenModel::State::loaded; };
        if (startedFirst) screen->startLoading();
        else screen->viewDidAppear();
        test::runMainLoopUntil([] { return false; }, 200);
        EXPECT_EQ(server_.requestCount(path), 0);
        EXPECT_NE(screen->model().state(), GalleryScreenModel::State::loaded);
        if (startedFirst) screen->viewDidAppear();
        else screen->startLoading();
        ASSERT_TRUE(test::runMainLoopUntil(loaded, test::scaledTimeout(10000)));
        screen->startLoading();
        screen->viewDidAppear();
        test::runMainLoopUntil([] { return false; }, 100);
        EXPECT_EQ(server_.requestCount(path), 1);
    }
}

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

// The window as its renderer draws it.
struct Rendered {
    struct Pixel {
        int r = 0, g = 0, b = 0;
        bool operator==(const Pixel&) const = default;
    };
    int width = 0, height = 0;
    std::vector<guchar> bytes;  // B, G, R, A
    Pixel at(int x, int y) const {
        const guchar* p = &bytes[(std::size_t(y) * width + x) * 4];
        return {p[2], p[1], p[0]};
    }
};

Rendered render(Gtk::Window& window) {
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
    Rendered rendered;
    rendered.width = gdk_texture_get_width(texture.get());
    rendered.height = gdk_texture_get_height(texture.get());
    rendered.bytes.resize(std::size_t(rendered.width) * rendered.height * 4);
    gdk_texture_download(texture.get(), rendered.bytes.data(), std::size_t(rendered.width) * 4);
    return rendered;
}

// The colour at (x, y) of the window as its renderer draws it, as "#RRGGBB".
std::string colourAt(Gtk::Window& window, int x, int y) {
    const auto rendered = render(window);
    if (rendered.bytes.empty()) return {};
    const auto p = rendered.at(x, y);
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p.r, p.g, p.b);
    return text;
}

// A widget's place in its window: its border box.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
};
Frame frameIn(Gtk::Widget& widget, Gtk::Widget& window) {
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget.gobj(), window.gobj(), &bounds)) ADD_FAILURE() << "no common ancestor";
    return {int(std::lround(bounds.origin.x)), int(std::lround(bounds.origin.y)), int(std::lround(bounds.size.width)),
            int(std::lround(bounds.size.height))};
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

// An index of `sections` script lists of the given layouts and sizes; the scripts are
// titled "Script N", counted through the whole index.
std::string indexOfLists(const std::vector<std::pair<const char*, std::size_t>>& sections) {
    nlohmann::json index = {{"sections", nlohmann::json::array()}};
    std::size_t number = 0, sectionNumber = 0;
    for (const auto& [layout, count] : sections) {
        nlohmann::json items = nlohmann::json::array();
        for (std::size_t i = 0; i < count; ++i, ++number)
            items.push_back({{"title", "Script " + std::to_string(number)},
                             {"subtitle", "Does a thing"},
                             {"icon", {{"glyph", "font"}, {"color", "blue"}}},
                             {"downloadURL", "scripts/word-count.velmora"}});
        index["sections"].push_back({{"type", "scripts"}, {"title", "Section " + std::to_string(++sectionNumber)},
                                     {"layout", {{"type", layout}}}, {"items", std::move(items)}});
    }
    return index.dump();
}

template <typename T>
std::vector<T*> widgetsOf(Gtk::Widget& root) {
    std::vector<T*> found;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* typed = dynamic_cast<T*>(&widget)) found.push_back(typed);
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
    };
    walk(root);
    return found;
}

bool showsLabel(Gtk::Widget& root, const std::string& text) {
    for (auto* label : widgetsOf<Gtk::Label>(root))
        if (std::string(label->get_text()) == text && label->is_drawable()) return true;
    return false;
}

void settle(int ms = 300) { test::runMainLoopUntil([] { return false; }, ms); }

// The "Section N" titles made so far, shown or not.
std::size_t sectionTitlesMade(Gtk::Widget& root) {
    std::size_t made = 0;
    for (auto* label : widgetsOf<Gtk::Label>(root)) made += std::string(label->get_text()).starts_with("Section ");
    return made;
}

// Thousands of scripts cost the rows in view: a list's other rows are made as the scroll
// comes to them. The sections beyond the view are made in the background once the tab
// shows, without a scroll, so that a scroll finds them made; behind a hidden tab only the
// sections near the view are made (the rest would all be laid out in the frame that
// shows the tab).
TEST_F(GalleryScreenTests, AnIndexOfThousandsOfScriptsMakesTheRowsNearTheViewAndItsSectionsOnceShown) {
    std::vector<std::pair<const char*, std::size_t>> sections = {{"double", 4000}, {"triple", 3900}};
    for (int i = 0; i < 50; ++i) sections.push_back({"single", 2});
    server_.replace("/v1/thousands.json", indexOfLists(sections));
    ShownTab tab(client(server_.url("/v1/thousands.json")));
    tab.root().set_visible(false);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                       test::scaledTimeout(10000)));
    settle();
    const std::size_t madeHidden = sectionTitlesMade(tab.root());
    EXPECT_GT(madeHidden, 0u);
    EXPECT_LT(madeHidden, 20u);

    tab.root().set_visible(true);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sectionTitlesMade(tab.root()) == 52; }, test::scaledTimeout(10000)));
    settle();
    // The toolkit keeps up to 200 rows of a list around the view: far fewer than 7,900.
    EXPECT_LT(widgetsOf<GalleryListScriptCell>(tab.root()).size(), 1300u);
    EXPECT_TRUE(showsLabel(tab.root(), "Script 0"));
    EXPECT_FALSE(showsLabel(tab.root(), "Script 3999"));
    auto* column = dynamic_cast<Gtk::ScrolledWindow*>(widgetsOf<Gtk::ScrolledWindow>(tab.root()).front());
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->get_vadjustment()->get_value(), 0) << "making sections below the view moved it";

    // Dragged to the end, as a user drags the scroll bar.
    auto sideways = tab.screen->sideSections().front()->scroller->get_hadjustment();
    for (int quarter = 1; quarter <= 4; ++quarter) {
        sideways->set_value(sideways->get_upper() * quarter / 4);
        settle(50);
    }
    ASSERT_TRUE(test::runMainLoopUntil([&] { return showsLabel(tab.root(), "Script 3999"); }, test::scaledTimeout(5000)));
    EXPECT_LT(widgetsOf<GalleryListScriptCell>(tab.root()).size(), 1300u);
}

// What is made ahead of the view has a bound: an index of a hundred long lists makes the
// sections of a few pages beyond the view once it shows, not all of them, and those of
// the place a jump lands on.
TEST_F(GalleryScreenTests, SectionsAreMadeAheadOfTheViewOnlyUpToABound) {
    server_.replace("/v1/long.json", indexOfLists(std::vector<std::pair<const char*, std::size_t>>(100, {"single", 100})));
    ShownTab tab(client(server_.url("/v1/long.json")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                       test::scaledTimeout(10000)));
    // Made until the bound, then no more while the view rests.
    std::size_t made = 0;
    for (int wait = 0; wait < 50; ++wait) {
        settle(400);
        if (sectionTitlesMade(tab.root()) == made) break;
        made = sectionTitlesMade(tab.root());
    }
    EXPECT_GT(made, 4u);
    EXPECT_LT(made, 20u);
    EXPECT_LT(widgetsOf<GalleryListScriptCell>(tab.root()).size(), 2000u);

    auto* column = dynamic_cast<Gtk::ScrolledWindow*>(widgetsOf<Gtk::ScrolledWindow>(tab.root()).front());
    ASSERT_NE(column, nullptr);
    column->get_vadjustment()->set_value(column->get_vadjustment()->get_upper() / 2);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return sectionTitlesMade(tab.root()) > made + 4; }, test::scaledTimeout(10000)));
    EXPECT_LT(sectionTitlesMade(tab.root()), 60u);
}

// The groups of every list are exactly as wide as the layout says for the tab's real
// width, whatever the rows; a scroll comes to rest at a group's start, the last group
// can be brought to a page's start, and a resized tab lays its groups out again.
TEST_F(GalleryScreenTests, ListGroupsFollowTheRealWidthAndTheScrollTurnsAGroupAtATime) {
    server_.replace("/v1/lists.json", indexOfLists({{"single", 9}, {"double", 18}, {"triple", 27}}));
    ShownTab tab(client(server_.url("/v1/lists.json")));
    tab.window.set_default_size(890, 700);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                       test::scaledTimeout(10000)));
    for (int width : {890, 1250, 500}) {
        SCOPED_TRACE(width);
        tab.window.set_default_size(width, 700);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_width() == width; }, test::scaledTimeout(5000)));
        const double page = width - 12;
        const int columns = galleryColumns(page);
        const double expected = page / (columns + galleryPeekFraction(width < 600));
        const auto& sides = tab.screen->sideSections();
        ASSERT_EQ(sides.size(), 3u);
        // The new width is laid out once every row has its groups of the new size and has
        // taken them back to where they were, a few frames after the resize: a busy
        // machine draws them later, and a scroll before then is undone by the row's own
        // return to its group.
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                return std::all_of(sides.begin(), sides.end(), [&](const auto& side) {
                    return std::abs(side->layout.groupWidth - expected) <= 1.0 && !side->relayingOut;
                });
            },
            test::scaledTimeout(10000)));
        for (const auto& side : sides) {
            auto groupsAt = [&](double width) {
                std::size_t measured = 0;
                for (auto* group : widgetsOf<Gtk::Widget>(*side->scroller))
                    if (group->has_css_class("gallery-group") && group->is_drawable() &&
                        std::abs(group->get_width() - width) <= 1.0)
                        ++measured;
                return measured;
            };
            EXPECT_TRUE(test::runMainLoopUntil([&] { return groupsAt(expected) >= std::size_t(columns); },
                                               test::scaledTimeout(5000)));
            for (auto* group : widgetsOf<Gtk::Widget>(*side->scroller))
                if (group->has_css_class("gallery-group") && group->is_drawable())
                    EXPECT_NEAR(group->get_width(), expected, 1.0);
            auto adjustment = side->scroller->get_hadjustment();
            // Let go a little past the second group's start: back to it, once the scroll
            // has come to rest.
            adjustment->set_value(side->stride() * 1.3);
            EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(adjustment->get_value() - side->stride()) < 0.5; },
                                               test::scaledTimeout(5000)))
                << adjustment->get_value() << " " << side->stride();
            // At the end, the last page starts at a group.
            adjustment->set_value(adjustment->get_upper());
            const double end = adjustment->get_upper() - adjustment->get_page_size();
            const double groupsBefore = end / side->stride();
            EXPECT_NEAR(groupsBefore, std::round(groupsBefore), 0.02) << end << " " << side->stride();
            EXPECT_TRUE(test::runMainLoopUntil([&] { return std::abs(adjustment->get_value() - end) <= 1.5; },
                                               test::scaledTimeout(5000)))
                << adjustment->get_value() << " " << end;
            // Back at the start, at rest, before the next row or width.
            adjustment->set_value(0);
            EXPECT_TRUE(test::runMainLoopUntil([&] { return side->shownGroup == 0 && adjustment->get_value() == 0; },
                                               test::scaledTimeout(5000)));
        }
    }
}

// A new width lays the rows out again without scrolling them: a row at its first group
// stays there, and one the user turned to its second group shows its second group, at
// every width and back.
TEST_F(GalleryScreenTests, ANewWidthKeepsEachRowAtTheGroupItShowed) {
    server_.replace("/v1/lists.json", indexOfLists({{"single", 9}, {"double", 18}, {"triple", 27}}));
    ShownTab tab(client(server_.url("/v1/lists.json")));
    tab.window.set_default_size(890, 700);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "content"; },
                                       test::scaledTimeout(10000)));
    auto resize = [&](int width) {
        tab.window.set_default_size(width, 700);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_width() == width; }, test::scaledTimeout(5000)));
        settle(600);
    };
    resize(890);
    const auto& sides = tab.screen->sideSections();
    ASSERT_EQ(sides.size(), 3u);
    sides[1]->scroller->get_hadjustment()->set_value(sides[1]->stride());
    settle();
    for (int width : {1250, 890, 500, 1250, 890}) {
        SCOPED_TRACE(width);
        resize(width);
        for (std::size_t s = 0; s < sides.size(); ++s) {
            SCOPED_TRACE(s);
            auto adjustment = sides[s]->scroller->get_hadjustment();
            const double last = adjustment->get_upper() - adjustment->get_page_size();
            EXPECT_NEAR(adjustment->get_value(), galleryGroupOffset(s == 1 ? 1 : 0, sides[s]->stride(), last), 1.0);
        }
        if (width == 890) EXPECT_TRUE(test::saveWindowPng(tab.window, "gallery-rows-after-resizes.png"));
    }
}

// While its script downloads the button is its spinner alone: the capsule's fill goes
// with the title, and comes back with it.
TEST_F(GalleryScreenTests, TheDownloadButtonIsTheSpinnerAloneWhileItDownloads) {
    Gtk::Window window;
    window.set_default_size(240, 80);
    GalleryDownloadButton button;
    button.set_halign(Gtk::Align::CENTER);
    window.set_child(button);
    window.present();
    settle(100);
    // The capsule is in the accent colour, a blue: nothing else of the window is.
    auto capsulePixels = [&] {
        const auto rendered = render(window);
        const auto frame = frameIn(button, window);
        int blue = 0;
        for (int y = frame.y; y < frame.maxY(); ++y)
            for (int x = frame.x; x < frame.maxX(); ++x)
                if (const auto p = rendered.at(x, y); p.b - p.r > 80) ++blue;
        return blue;
    };
    EXPECT_GT(capsulePixels(), 200);
    EXPECT_TRUE(test::saveWindowPng(window, "gallery-download-idle.png"));
    button.setDownloading(true);
    settle(100);
    EXPECT_TRUE(button.isDownloading());
    EXPECT_EQ(capsulePixels(), 0);
    EXPECT_TRUE(test::saveWindowPng(window, "gallery-download-downloading.png"));
    button.setDownloading(false);
    settle(100);
    EXPECT_GT(capsulePixels(), 200);
    window.unset_child();
}

// The white ink inside a tile's frame, its rounded corners left out (the window shows
// there): its box, or none.
std::optional<Frame> whiteInk(const Rendered& rendered, const Frame& tile) {
    const int corner = tile.width / 4;
    auto inCorner = [&](int x, int y) {
        const bool sideways = x < tile.x + corner || x >= tile.maxX() - corner;
        const bool upright = y < tile.y + corner || y >= tile.maxY() - corner;
        return sideways && upright;
    };
    int left = tile.maxX(), right = -1, upper = tile.maxY(), lower = -1;
    for (int y = tile.y; y < tile.maxY(); ++y)
        for (int x = tile.x; x < tile.maxX(); ++x)
            if (const auto p = rendered.at(x, y); !inCorner(x, y) && p.r > 235 && p.g > 235 && p.b > 235) {
                left = std::min(left, x), right = std::max(right, x);
                upper = std::min(upper, y), lower = std::max(lower, y);
            }
    if (right < left) return std::nullopt;
    return Frame{left, upper, right - left + 1, lower - upper + 1};
}

// The gallery's icon is the script list's tile: darker towards its right under a sheen on
// its left, its glyph sized by its height so that it sits inside the tile at every size
// (the bar's 28 pixels as the header's 90).
TEST_F(GalleryScreenTests, TheGallerysIconIsTheScriptListsTileWithItsGlyphInside) {
    for (int size : {28, 45, 90}) {
        SCOPED_TRACE(size);
        Gtk::Window window;
        window.set_default_size(200, 200);
        GalleryIconView icon(size);
        icon.set_halign(Gtk::Align::CENTER);
        icon.setIcon(Color(0.5, 0.5, 0.5, 1), std::string(ScriptIconGlyph::fromRawValue("square")->unicode()));
        window.set_child(icon);
        window.present();
        settle(100);
        const auto rendered = render(window);
        const auto tile = frameIn(icon, window);
        ASSERT_EQ(tile.width, size);
        const int middle = tile.y + size / 2;
        // The grid's light: 8 % white on the left edge, 17 % black towards the right.
        EXPECT_GT(rendered.at(tile.x + 1, middle).r - rendered.at(tile.maxX() - 2, middle).r, 15);
        const auto ink = whiteInk(rendered, tile);
        ASSERT_TRUE(ink);
        EXPECT_GT(ink->width, size / 4);
        EXPECT_GE(ink->x, tile.x + size / 8) << "the glyph overflows the tile";
        EXPECT_LE(ink->maxX(), tile.maxX() - size / 8) << "the glyph overflows the tile";
        EXPECT_GE(ink->y, tile.y + size / 8) << "the glyph overflows the tile";
        EXPECT_LE(ink->maxY(), tile.maxY() - size / 8) << "the glyph overflows the tile";
        EXPECT_TRUE(test::saveWindowPng(window, "gallery-icon-" + std::to_string(size) + ".png"));
        window.unset_child();
    }
}

// A link's symbol is drawn from the table scripts' symbols come from, in the link's
// colour; a name the table does not know leaves the place empty. Nothing is drawn before
// the link is first shown (links are made behind the hidden tab at start).
TEST_F(GalleryScreenTests, LinkSymbolsAreDrawnFromTheSymbolTable) {
    struct Case {
        const char* name;
        bool drawn;
    } cases[] = {{"globe", true}, {"star.fill", true}, {"envelope", true}, {"no.such.symbol", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gtk::Window window;
        GalleryLinkIconView icon;
        icon.setIcon(GalleryLink::Icon{GalleryLink::Icon::Kind::sfSymbol, c.name});
        window.set_child(icon);
        window.set_default_size(30, 30);
        settle(50);
        EXPECT_FALSE(icon.showsSymbol()) << "drawn before it was shown";
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return icon.get_width() > 0; }, test::scaledTimeout(5000)));
        settle(50);
        EXPECT_EQ(icon.showsSymbol(), c.drawn);
        const std::string background = colourAt(window, 0, 0);
        int painted = 0;
        for (int y = 0; y < icon.get_height(); ++y)
            for (int x = 0; x < icon.get_width(); ++x) painted += colourAt(window, x, y) != background;
        EXPECT_EQ(painted > 10, c.drawn) << painted;
        window.unset_child();
    }
}

// The details page: each screenshot 280 wide at its own ratio (a narrower picture is not
// widened), the title set straight above the subtitle, and the description's addresses
// links that open through the page while its text can be selected.
TEST_F(GalleryScreenTests, TheDetailsPageSizesPicturesByTheirRatioAndLinksItsDescription) {
    server_.replace("/v1/narrow.png", png(280, 400));
    server_.replace("/v1/wide.png", png(560, 400));
    GalleryScript script;
    script.title = "Word Count";
    script.subtitle = "Counts words";
    script.description = "Read https://docs.velmora.app/word-count first.";
    script.images = {{server_.url("/v1/narrow.png"), {280, 400}}, {server_.url("/v1/wide.png"), {560, 400}}};
    script.shareURL = "https://velmora.app/gallery/word-count";
    std::vector<std::pair<std::string, bool>> opened;
    auto details = std::make_shared<GalleryScriptDetailsScreen>(
        script, GalleryScriptDetailsScreen::Services{nullptr, [&](const std::string& url, bool inApp) { opened.emplace_back(url, inApp); },
                                                     client(server_.indexURL())});
    Gtk::Window window;
    window.set_default_size(800, 900);
    window.set_child(details->view());
    window.present();
    auto pictures = widgetsOf<Gtk::Picture>(details->view());
    ASSERT_EQ(pictures.size(), 2u);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pictures[0]->get_paintable() && pictures[1]->get_paintable(); },
                                       test::scaledTimeout(10000)));
    settle(100);
    // The strip is as high as the narrow picture at 280 wide: 400; the wide one is 200 high.
    EXPECT_EQ(pictures[0]->get_width(), 280);
    EXPECT_EQ(pictures[0]->get_height(), 400);
    EXPECT_EQ(pictures[1]->get_width(), 280);
    EXPECT_EQ(pictures[1]->get_height(), 200);

    double titleX = 0, subtitleX = 0, y = 0;
    details->titleLabel().translate_coordinates(details->view(), 0, 0, titleX, y);
    details->subtitleLabel().translate_coordinates(details->view(), 0, 0, subtitleX, y);
    EXPECT_EQ(titleX, subtitleX);

    auto& description = details->descriptionLabel();
    EXPECT_TRUE(description.get_selectable());
    EXPECT_EQ(std::string(description.get_text()), "Read https://docs.velmora.app/word-count first.");
    gboolean handled = FALSE;
    g_signal_emit_by_name(description.gobj(), "activate-link", "https://docs.velmora.app/word-count", &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, bool>>{{"https://docs.velmora.app/word-count", true}}));
    EXPECT_TRUE(details->shareButton().get_visible());
    window.unset_child();
}

// The details header: a 90-pixel icon, the title and subtitle beside it, Get Script and
// Share on a row of their own below them (Get Script under the title, Share at the
// right). A screenshot sits in a rounded frame with a hairline border.
TEST_F(GalleryScreenTests, TheDetailsHeaderHasItsButtonsBelowTheTitlesAndScreenshotsAFrame) {
    server_.replace("/v1/shot.png", png(280, 200));
    GalleryScript script;
    script.title = "Word Count";
    script.subtitle = "Counts words";
    script.images = {{server_.url("/v1/shot.png"), {280, 200}}};
    script.shareURL = "https://velmora.app/gallery/word-count";
    auto details = std::make_shared<GalleryScriptDetailsScreen>(
        script, GalleryScriptDetailsScreen::Services{nullptr, nullptr, client(server_.indexURL())});
    Gtk::Window window;
    window.set_default_size(800, 700);
    window.set_child(details->view());
    window.present();
    auto pictures = widgetsOf<Gtk::Picture>(details->view());
    ASSERT_EQ(pictures.size(), 1u);
    auto* shot = pictures.front();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bool(shot->get_paintable()); }, test::scaledTimeout(10000)));
    settle(100);

    const auto icon = frameIn(details->headerIcon(), window);
    const auto title = frameIn(details->titleLabel(), window);
    const auto subtitle = frameIn(details->subtitleLabel(), window);
    const auto download = frameIn(details->headerDownloadButton(), window);
    const auto share = frameIn(details->shareButton(), window);
    EXPECT_EQ(icon.width, 90);
    EXPECT_EQ(icon.height, 90);
    EXPECT_EQ(title.x, icon.maxX() + 10);
    EXPECT_EQ(subtitle.x, title.x);
    EXPECT_GE(subtitle.y, title.maxY() + 3);
    EXPECT_EQ(download.x, title.x);
    EXPECT_GE(download.y, subtitle.maxY() + 10);
    EXPECT_GT(share.x, download.maxX());
    EXPECT_NEAR(share.y + share.height / 2.0, download.y + download.height / 2.0, 2);
    // The buttons sit on the header's bottom edge, and the header is as high as its icon
    // or its texts and buttons, whichever need more.
    const int row = std::max(download.height, share.height);
    EXPECT_NEAR(std::max(download.maxY(), share.maxY()), std::max(icon.maxY(), subtitle.maxY() + 10 + row), 1);

    // The picture is black; its frame's corners are the page's, its edge the hairline.
    const auto rendered = render(window);
    const auto frame = frameIn(*shot->get_parent(), window);
    const Rendered::Pixel black{0, 0, 0};
    const auto page = rendered.at(frame.x - 6, frame.y + frame.height / 2);
    EXPECT_EQ(rendered.at(frame.x + frame.width / 2, frame.y + frame.height / 2), black);
    EXPECT_EQ(rendered.at(frame.x, frame.y), page) << "a square corner";
    EXPECT_EQ(rendered.at(frame.maxX() - 1, frame.maxY() - 1), page) << "a square corner";
    const auto edge = rendered.at(frame.x + frame.width / 2, frame.y);
    EXPECT_NE(edge, black) << "no border";
    EXPECT_NE(edge, page) << "no border";
    EXPECT_TRUE(test::saveWindowPng(window, "gallery-details-header.png"));
    window.unset_child();
}

// The bar's icon and Get Script stay out of sight while the header's Get Script shows,
// come in once it has scrolled away, and go again when it is back.
TEST_F(GalleryScreenTests, TheBarsGetScriptComesInOnlyOnceTheHeadersHasScrolledAway) {
    GalleryScript script;
    script.title = "Word Count";
    std::string description;
    for (int i = 0; i < 80; ++i) description += "A line of the description.\n";
    script.description = description;
    auto details = std::make_shared<GalleryScriptDetailsScreen>(script, GalleryScriptDetailsScreen::Services{
                                                                            nullptr, nullptr, client(server_.indexURL())});
    Gtk::Window window;
    window.set_default_size(600, 300);
    Gtk::Box column(Gtk::Orientation::VERTICAL, 0);
    column.append(details->barTitle());
    column.append(details->barDownloadWrapper());
    column.append(details->view());
    window.set_child(column);
    window.present();
    settle(100);
    auto& bar = details->barDownloadWrapper();
    EXPECT_FALSE(bar.showsContent());
    EXPECT_FALSE(bar.get_first_child()->get_can_target());
    EXPECT_EQ(bar.get_first_child()->get_opacity(), 0);
    auto scroll = static_cast<Gtk::ScrolledWindow&>(details->view()).get_vadjustment();
    struct Step {
        double value;
        bool shown;
    } steps[] = {{20, false}, {400, true}, {0, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        scroll->set_value(step.value);
        settle(400);
        EXPECT_EQ(bar.showsContent(), step.shown);
        EXPECT_EQ(details->barTitle().showsContent(), step.shown);
        EXPECT_EQ(bar.get_first_child()->get_opacity(), step.shown ? 1 : 0);
        EXPECT_EQ(bar.get_first_child()->get_can_target(), step.shown);
    }
    window.unset_child();
}

// An index that trickles in for ever ends at the client's deadline: the spinner gives way
// to the error and Try Again.
TEST_F(GalleryScreenTests, AnIndexThatNeverEndsShowsTheErrorWithTryAgain) {
    using namespace std::chrono_literals;
    ShownTab tab(std::make_shared<GalleryClient>(server_.url("/trickle"), session_, 10s, 400ms));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return tab.root().get_visible_child_name() == "failed"; },
                                       test::scaledTimeout(5000)));
    EXPECT_EQ(tab.screen->model().errorMessage(), "The request took longer than the gallery allows.");
    std::vector<std::string> labels;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
        if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && button->is_drawable())
            labels.push_back(std::string(button->get_label()));
        for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) walk(*child);
    };
    walk(tab.root());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Try Again"), labels.end());
}

// On a dark window a link's title and icon read as well as text should (4.5 : 1 at the
// least); the theme's selection blue they take on a light one would not.
TEST_F(GalleryScreenTests, LinksReadOnADarkWindow) {
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    installGalleryStyle();
    ui::setAppearance(ui::Appearance::dark);
    ASSERT_TRUE(ui::isDark());
    Gtk::Window window;
    GalleryLinkCell cell(std::nullopt, "Send Us a Script");
    window.set_child(cell);
    window.present();
    auto* title = test::findWidget<Gtk::Label>(cell, [](Gtk::Label& l) { return l.get_text() == "Send Us a Script"; });
    ASSERT_TRUE(title);
    Gdk::RGBA background;
    ASSERT_TRUE(window.get_style_context()->lookup_color("theme_bg_color", background));
    const double contrast = test::contrastRatio(title->get_style_context()->get_color(), background);
    EXPECT_GE(contrast, 4.5) << title->get_style_context()->get_color().to_string() << " on " << background.to_string();
    window.unset_child();
    ui::setAppearance(ui::Appearance::light);
}

}  // namespace
}  // namespace velmora
