// The shared list views built in a real window: what a screen reader is told about
// them (GTK's test accessibility backend records it), where the empty view puts its
// add button, the rows' texts under a large text size and in a narrow row, a script
// tile's pointers and hover looks; a PNG of each to look at.

#include "Velmora/notifications/AddNotificationScheduleCell.h"
#include "Velmora/ui/ListEmptyView.h"
#include "Velmora/ui/PickScriptCell.h"
#include "Velmora/scriptlist/ScriptListScreen.h"
#include "Velmora/scriptlist/ScriptTile.h"
#include "Velmora/ui/Style.h"
#include "support/Display.h"
#include "support/TestSupport.h"
#include "support/ScreenPng.h"
#include "platform/GRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace velmora {
namespace {

// GTK started with its test accessibility backend, which keeps every role and property
// the views set, so the test reads what a screen reader would be told.
bool ensureAccessibleDisplay() {
    if (gtk_is_initialized()) return true;
    if (!test::startVirtualDisplay()) return false;
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    g_setenv("GTK_A11Y", "test", TRUE);
    if (!gtk_init_check()) return false;
    Gtk::init_gtkmm_internals();
    return true;
}

// Empty when the widget was told `value` for `property`, otherwise what differs.
std::string propertyDiffers(Gtk::Widget& widget, GtkAccessibleProperty property, const char* value) {
    char* differs = gtk_test_accessible_check_property(GTK_ACCESSIBLE(widget.gobj()), property, value);
    std::string result = differs ? differs : "";
    g_free(differs);
    return result;
}

GtkAccessibleRole roleOf(Gtk::Widget& widget) { return gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget.gobj())); }

// The widget's box as drawn (its border included), in the coordinates of `ancestor`.
graphene_rect_t boundsIn(Gtk::Widget& widget, Gtk::Widget& ancestor) {
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 0, 0);
    EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), ancestor.gobj(), &bounds));
    return bounds;
}
double topIn(Gtk::Widget& widget, Gtk::Widget& ancestor) { return boundsIn(widget, ancestor).origin.y; }

class ListCellViewsScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(ensureAccessibleDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
    void show(Gtk::Widget& content, int width, int height) {
        window.set_default_size(width, height);
        window.set_child(content);
        window.present();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return content.get_mapped() && content.get_width() > 0; }));
        settle();
    }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            g_usleep(5000);
        }
    }
    void snapshot(const std::string& name) { ASSERT_TRUE(test::saveWindowPng(window, name)) << name; }
    void TearDown() override {
        window.unset_child();
        window.hide();
    }
    Gtk::Window window;
};

TEST_F(ListCellViewsScreen, EmptyViewTellsItsTextsAndButtonAndHangsTheButtonBelowTheRightText) {
    ListEmptyView view;
    view.titleLabel().set_text("No Notifications");
    view.descriptionLabel().set_text(
        "Scripts can schedule notifications that run them when tapped. Add one and it shows up here, with the "
        "time it is due and the script it belongs to.");
    view.elaborateDescriptionLabel().set_text("Only the file bookmarks list uses this longer text.");
    view.setAddButtonTitle("Add Notification");
    bool added = false;
    view.addButton().signal_clicked().connect([&] { added = true; });
    show(view, 420, 560);

    // A screen reader hears a button called by its title, and the texts as labels.
    EXPECT_EQ(roleOf(view.addButton()), GTK_ACCESSIBLE_ROLE_BUTTON);
    EXPECT_EQ(propertyDiffers(view.addButton(), GTK_ACCESSIBLE_PROPERTY_LABEL, "Add Notification"), "");
    EXPECT_EQ(roleOf(view.titleLabel()), GTK_ACCESSIBLE_ROLE_LABEL);
    EXPECT_EQ(view.titleLabel().get_text(), "No Notifications");
    test::click(view.addButton());
    EXPECT_TRUE(added);

    // Not shown: 30 below the description, and the elaborate text is not in the layout.
    auto& container = view.containerView();
    const auto bottomOf = [&](Gtk::Widget& w) {
        const auto bounds = boundsIn(w, container);
        return bounds.origin.y + bounds.size.height;
    };
    EXPECT_FALSE(view.elaborateDescriptionLabel().get_visible());
    EXPECT_EQ(topIn(view.addButton(), container), bottomOf(view.descriptionLabel()) + 30);
    EXPECT_EQ(topIn(view.descriptionLabel(), container), bottomOf(view.titleLabel()) + 7);
    EXPECT_EQ(boundsIn(view.addButton(), container).size.height, 48);
    // The long description wraps within the margins, and the group stays centred.
    EXPECT_GT(view.descriptionLabel().get_height(), 2 * view.titleLabel().get_height() / 2);
    EXPECT_LE(container.get_width(), view.get_width() - 32);
    double x = 0, y = 0;
    container.translate_coordinates(view, 0, 0, x, y);
    EXPECT_NEAR(x + container.get_width() / 2.0, view.get_width() / 2.0, 1);
    EXPECT_NEAR(y + container.get_height() / 2.0, view.get_height() / 2.0, 1);
    // The model's arithmetic is what the view does.
    const auto model = arrangeListEmptyView(view.titleLabel().get_height(), view.descriptionLabel().get_height(), 0,
                                            false, false);
    EXPECT_EQ(topIn(view.addButton(), container), model.addButtonTop);
    snapshot("list-empty-view.png");

    // Shown: 30 below the elaborate description.
    view.setShowsElaborateDescription(true);
    settle();
    EXPECT_TRUE(view.elaborateDescriptionLabel().get_visible());
    EXPECT_EQ(topIn(view.elaborateDescriptionLabel(), container), bottomOf(view.descriptionLabel()) + 7);
    EXPECT_EQ(topIn(view.addButton(), container), bottomOf(view.elaborateDescriptionLabel()) + 30);
    EXPECT_DOUBLE_EQ(view.elaborateDescriptionLabel().get_opacity(), 0.6);
    snapshot("list-empty-view-elaborate.png");

    // Shown but without text: a line of no height, 7 + 30 below the description.
    view.elaborateDescriptionLabel().set_text("");
    settle();
    EXPECT_EQ(topIn(view.addButton(), container), bottomOf(view.descriptionLabel()) + 37);
}

TEST_F(ListCellViewsScreen, PickScriptRowIsOneLineWithADisclosureAScreenReaderPassesOver) {
    Gtk::ListBox list;
    list.set_selection_mode(Gtk::SelectionMode::NONE);
    auto* cell = Gtk::make_managed<PickScriptCell>();
    cell->titleLabel().set_text(pickScriptTitle(PickScriptPurpose::notification) +
                                " — a title far longer than the row is wide, which stays on a single line");
    list.append(*cell);
    auto* plain = Gtk::make_managed<PickScriptCell>();
    plain->titleLabel().set_text(pickScriptTitle(PickScriptPurpose::siriShortcut));
    list.append(*plain);
    show(list, 320, 140);

    EXPECT_EQ(cell->get_name(), "PickScript");
    EXPECT_EQ(roleOf(cell->titleLabel()), GTK_ACCESSIBLE_ROLE_LABEL);
    EXPECT_EQ(roleOf(cell->disclosureIndicator()), GTK_ACCESSIBLE_ROLE_PRESENTATION);
    EXPECT_TRUE(cell->get_activatable());
    // One line: as high as the short title's row, and the disclosure stays inside the row.
    EXPECT_EQ(cell->titleLabel().get_height(), plain->titleLabel().get_height());
    EXPECT_TRUE(cell->titleLabel().get_layout()->is_ellipsized());
    double x = 0, y = 0;
    cell->disclosureIndicator().translate_coordinates(*cell, 0, 0, x, y);
    EXPECT_LE(x + cell->disclosureIndicator().get_width(), cell->get_width());
    EXPECT_GT(cell->disclosureIndicator().get_width(), 0);
    snapshot("pick-script-cell.png");
}

TEST_F(ListCellViewsScreen, ScheduleRowGrowsWithTheTextSizeAndItsDetailsShrinkToFit) {
    Gtk::ListBox list;
    list.set_selection_mode(Gtk::SelectionMode::NONE);
    auto* cell = Gtk::make_managed<AddNotificationScheduleCell>();
    cell->titleLabel().set_text("Schedule");
    cell->detailTitleLabel().set_text("Every day at 08:30");
    cell->detailSubtitleLabel().set_text("Starting tomorrow");
    list.append(*cell);
    show(list, 480, 120);
    snapshot("schedule-cell.png");

    // Both details right-aligned, dim, 17 and 15 points; nothing shrunk while it fits.
    for (auto* detail : {&cell->detailTitleLabel(), &cell->detailSubtitleLabel()}) {
        EXPECT_FLOAT_EQ(detail->get_xalign(), 1);
        EXPECT_TRUE(detail->has_css_class("dim-label"));
        EXPECT_EQ(detail->drawnScale(), 1);
    }
    EXPECT_GT(cell->detailTitleLabel().get_height(), cell->detailSubtitleLabel().get_height());
    const int titleHeight = cell->titleLabel().get_height();
    const int detailHeight = cell->detailTitleLabel().get_height();
    const int subtitleHeight = cell->detailSubtitleLabel().get_height();

    // The largest text size: all three grow.
    auto settings = Gtk::Settings::get_default();
    const int dpi = settings->property_gtk_xft_dpi().get_value();
    settings->property_gtk_xft_dpi() = 96 * 1024 * 2;
    settle();
    EXPECT_GT(cell->titleLabel().get_height(), titleHeight * 1.5);
    EXPECT_GT(cell->detailTitleLabel().get_height(), detailHeight * 1.5);
    EXPECT_GT(cell->detailSubtitleLabel().get_height(), subtitleHeight * 1.5);

    // A narrow row: the details draw smaller to fit, the title is cut instead.
    cell->titleLabel().set_text("A schedule title long enough to need the room");
    window.set_default_size(260, 160);
    settle();
    EXPECT_LT(cell->detailTitleLabel().drawnScale(), 1);
    EXPECT_GE(cell->detailTitleLabel().drawnScale(), minimumShrinkScale);
    EXPECT_LE(cell->detailStackView().get_width() + cell->titleLabel().get_width(), cell->get_width());
    EXPECT_TRUE(cell->titleLabel().get_layout()->is_ellipsized());
    snapshot("schedule-cell-large-text-narrow.png");
    settings->property_gtk_xft_dpi() = dpi;
    settle();
}

TEST_F(ListCellViewsScreen, CarelessTextsAndSizesNeitherCrashNorBreakOutOfTheViews) {
    Gtk::Box box(Gtk::Orientation::VERTICAL);
    ListEmptyView view;
    // Markup is shown as text, a long text wraps, invalid spacings are none.
    view.titleLabel().set_text("<b>not bold</b> & more");
    std::string longText;
    for (int i = 0; i < 400; ++i) longText += "word ";
    // One unbreakable run as well (Pango's character wrapping of such a run grows with
    // its square, so a few hundred characters stand for it).
    view.descriptionLabel().set_text(longText + std::string(300, 'w'));
    view.setAddButtonTitle("");
    view.setShowsElaborateDescription(true);
    view.setShowsElaborateDescription(true);
    box.append(view);
    auto* schedule = Gtk::make_managed<AddNotificationScheduleCell>();
    schedule->detailTitleLabel().set_text("");
    schedule->detailSubtitleLabel().set_text(std::string(500, 'x'));
    box.append(*schedule);
    show(box, 120, 200);

    EXPECT_EQ(view.titleLabel().get_text(), "<b>not bold</b> & more");
    EXPECT_FALSE(view.elaborateDescriptionLabel().get_visible());
    EXPECT_LE(view.descriptionLabel().get_width(), view.get_width());
    EXPECT_EQ(schedule->detailTitleLabel().drawnScale(), 1);
    EXPECT_GE(schedule->detailSubtitleLabel().drawnScale(), minimumShrinkScale);
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The scripts grid learns its width from its scroller. The scroller tells each new width
// once, and an idle window is left alone: nothing keeps its frame clock running.
TEST_F(ListCellViewsScreen, TheGridsScrollerTellsNewWidthsAndLetsAnIdleWindowSleep) {
    WidthWatchingScroller scroller;
    std::vector<int> widths;
    scroller.onWidthChanged = [&](int width) { widths.push_back(width); };
    Gtk::Label content("Scripts");
    scroller.set_child(content);
    show(scroller, 400, 300);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !widths.empty(); }));
    EXPECT_EQ(widths.back(), scroller.get_width());

    // Let the first frames (the window's appearance) pass.
    for (int i = 0; i < 5; ++i) settle();
    auto clock = window.get_frame_clock();
    ASSERT_TRUE(clock);
    int frames = 0;
    auto counting = clock->signal_update().connect([&] { ++frames; });
    settle();
    EXPECT_EQ(frames, 0) << "frames drawn by an idle window";
    counting.disconnect();

    window.set_default_size(700, 300);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return scroller.get_width() > 600 && widths.back() == scroller.get_width(); }));
    const auto told = widths.size();
    settle();
    EXPECT_EQ(widths.size(), told) << "a width is told once";
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The widget drawn as the window's renderer draws it, as 8-bit RGBA rows.
struct Pixels {
    int width = 0, height = 0;
    std::vector<guchar> data;
    const guchar* at(int x, int y) const { return &data[(std::size_t(y) * width + x) * 4]; }
};

Pixels render(Gtk::Widget& widget, Gtk::Window& window) {
    Pixels pixels{widget.get_width(), widget.get_height(), {}};
    GRef<GdkPaintable> paintable = adoptGRef(gtk_widget_paintable_new(widget.gobj()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable.get(), snapshot, pixels.width, pixels.height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node) return pixels;
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(pixels.width), float(pixels.height));
    GRef<GdkTexture> texture = adoptGRef(gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window.gobj())), node, &viewport));
    gsk_render_node_unref(node);
    std::vector<guchar> bgra(std::size_t(pixels.width) * pixels.height * 4);
    gdk_texture_download(texture.get(), bgra.data(), std::size_t(pixels.width) * 4);
    pixels.data.resize(bgra.size());
    for (std::size_t i = 0; i < bgra.size(); i += 4) {
        pixels.data[i] = bgra[i + 2];
        pixels.data[i + 1] = bgra[i + 1];
        pixels.data[i + 2] = bgra[i];
        pixels.data[i + 3] = bgra[i + 3];
    }
    return pixels;
}

// A pointer over a tile says what a click does, and hovering gives feedback: the tile
// lights up, its edit button grows to 1.2 times and casts a shadow below its pencil.
TEST_F(ListCellViewsScreen, HoveringATileLightsItAndGrowsItsEditButtonWithAShadow) {
    // Transitions end at once, so each look is drawn as it ends.
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    ScriptTile tile;
    ScriptTileState state;
    state.title = "Alpha";
    tile.show(state, Color(0.2, 0.4, 0.8, 1));
    tile.set_size_request(160, 110);
    Gtk::Box box;
    box.set_halign(Gtk::Align::CENTER);
    box.set_valign(Gtk::Align::CENTER);
    box.append(tile);
    show(box, 240, 190);

    auto hand = tile.tileButton().get_cursor();
    ASSERT_TRUE(hand);
    EXPECT_EQ(hand->get_name(), "pointer");
    auto pencil = tile.editButton().get_cursor();
    ASSERT_TRUE(pencil && pencil->get_texture());
    EXPECT_EQ(pencil->get_texture()->get_width(), 24);
    EXPECT_EQ(pencil->get_hotspot_x(), 12);
    EXPECT_EQ(pencil->get_hotspot_y(), 12);

    // The edit button's corner, with room for what grows out of it.
    graphene_rect_t corner = boundsIn(tile.editButton(), tile);
    EXPECT_EQ(corner.size.width, 44);
    graphene_rect_inset(&corner, -12, -12);
    // The pencil is white on the blue tile: its box is where the red channel is high.
    const auto pencilWidth = [&](const Pixels& pixels) {
        int left = pixels.width, right = -1;
        for (int y = std::max(0, int(corner.origin.y)); y < std::min(pixels.height, int(corner.origin.y + corner.size.height)); ++y)
            for (int x = std::max(0, int(corner.origin.x)); x < std::min(pixels.width, int(corner.origin.x + corner.size.width)); ++x)
                if (pixels.at(x, y)[0] > 140 && pixels.at(x, y)[3] == 255) left = std::min(left, x), right = std::max(right, x);
        return right - left + 1;
    };
    // Tile pixels around the pencil that are darker than at rest: its shadow.
    const auto shadowed = [&](const Pixels& rest, const Pixels& now) {
        int n = 0;
        for (int y = std::max(0, int(corner.origin.y)); y < std::min(now.height, int(corner.origin.y + corner.size.height)); ++y)
            for (int x = std::max(0, int(corner.origin.x)); x < std::min(now.width, int(corner.origin.x + corner.size.width)); ++x) {
                const guchar *was = rest.at(x, y), *is = now.at(x, y);
                if (was[0] < 140 && is[0] < 140 && is[3] == 255 && is[2] + 6 < was[2]) ++n;
            }
        return n;
    };
    const auto brightness = [](const Pixels& pixels) {
        const guchar* p = pixels.at(40, 80);  // plain tile, away from title and glyph
        return int(p[0]) + p[1] + p[2];
    };

    const Pixels rest = render(tile, window);
    ASSERT_EQ(rest.width, 160);
    const int restWidth = pencilWidth(rest);
    ASSERT_GE(restWidth, 10) << "the pencil is drawn";
    snapshot("script-tile-rest.png");

    tile.editButton().set_state_flags(Gtk::StateFlags::PRELIGHT, false);
    settle();
    const Pixels editHovered = render(tile, window);
    snapshot("script-tile-edit-hovered.png");
    // 1.2 times as wide, give or take the pixel the edges round to.
    EXPECT_GE(pencilWidth(editHovered), restWidth * 1.2 - 1);
    EXPECT_LE(pencilWidth(editHovered), restWidth * 1.2 + 1);
    EXPECT_GT(shadowed(rest, editHovered), 100);
    EXPECT_EQ(brightness(editHovered), brightness(rest));

    tile.editButton().unset_state_flags(Gtk::StateFlags::PRELIGHT);
    tile.tileButton().set_state_flags(Gtk::StateFlags::PRELIGHT, false);
    settle();
    const Pixels tileHovered = render(tile, window);
    snapshot("script-tile-hovered.png");
    EXPECT_GT(brightness(tileHovered), brightness(rest) + 15);
    EXPECT_EQ(pencilWidth(tileHovered), restWidth);

    // Leaving gives the resting look back.
    tile.tileButton().unset_state_flags(Gtk::StateFlags::PRELIGHT);
    settle();
    const Pixels left = render(tile, window);
    EXPECT_EQ(pencilWidth(left), restWidth);
    EXPECT_EQ(shadowed(rest, left), 0);
    EXPECT_EQ(brightness(left), brightness(rest));
    Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
}

}  // namespace
}  // namespace velmora
