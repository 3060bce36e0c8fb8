// The app settings screens in real windows: which rows the settings show for the routes
// the app gives and where a row leads, the theme row following a change made elsewhere,
// the sync switch that cannot turn on without a cloud folder, the static cells' marks
// and controls, and where the licences and About links go.

#include "Velmora/settings/AboutScreen.h"
#include "Velmora/settings/LicensesScreen.h"
#include "Velmora/settings/SettingsScreen.h"
#include "Velmora/ui/StaticCells.h"
#include "Velmora/settings/model/AboutTexts.h"
#include "Velmora/ui/Presentation.h"
#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"
#include "platform/OperationQueue.h"
#include "Velmora/ui/Style.h"
#include "platform/GRef.h"
#include "support/Contrast.h"
#include "support/Display.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

using Row = AppSettingsRow;

// Keeps the parent window and the sheet presented over it together. Members are destroyed in
// reverse order, so the reference to the presentation is dropped before the window goes.
struct Shown {
    Gtk::Window parent;
    std::shared_ptr<ui::Presentation> presentation;
};

// Shows the parent first and then the screen as a sheet over it. The caller has to hold the result
// for as long as it uses the screen, since dropping it destroys the parent window.
std::unique_ptr<Shown> present(std::shared_ptr<ui::Screen> screen) {
    auto shown = std::make_unique<Shown>();
    shown->parent.set_default_size(600, 700);
    shown->parent.present();
    shown->presentation = ui::present(shown->parent, std::move(screen), ui::PresentationStyle::sheet);
    return shown;
}

// A route that pushes a plain screen titled `title` and counts its uses.
SettingsRoutes::Route pushing(const std::string& title, int& uses) {
    // The title is copied into the route but the counter is held by reference, so the counter must
    // outlive every copy of the route.
    return [title, &uses](ui::NavigationStack& stack) {
        ++uses;
        stack.push(std::make_shared<ui::WidgetScreen>(title, *Gtk::make_managed<Gtk::Label>(title)));
    };
}

TEST(SettingsScreen, ShowsARowOnlyForARouteTheAppGaveAndTheRowPushesItsScreen) {
    ASSERT_TRUE(test::ensureDisplay());
    int about = 0, licenses = 0, quickActions = 0;
    SettingsRoutes routes;
    routes.about = pushing("About page", about);
    routes.licenses = pushing("Licences page", licenses);
    routes.quickActions = pushing("Quick actions page", quickActions);
    // The available rows follow from which routes were set; nothing else has to be registered.
    EXPECT_EQ(routes.available(), (std::set<Row>{Row::about, Row::licenses, Row::quickActions}));

    bool closed = false;
    // The last argument is what the close button runs. No file watcher is passed, as this test
    // does not touch the sync.
    auto screen = std::make_shared<SettingsScreen>(routes, nullptr, [&] { closed = true; });
    auto shown = present(screen);
    // Rows without a route are not there at all; the screen's own rows are.
    for (Row row : {Row::documentation, Row::siriShortcuts, Row::notifications, Row::theme, Row::appIconStyle,
                    Row::editorSettings, Row::fileBookmarks, Row::tipJar, Row::whatsNew})
        EXPECT_EQ(screen->rowButton(row), nullptr) << static_cast<int>(row);
    // The first three come from the routes set above; the other three are present without one.
    for (Row row : {Row::about, Row::licenses, Row::quickActions, Row::onlineDocumentation, Row::forum, Row::privacyPolicy})
        EXPECT_NE(screen->rowButton(row), nullptr) << static_cast<int>(row);

    // The click runs the route with the sheet's own navigation stack. The depth of 2 is the
    // settings screen plus the one page pushed on it.
    test::click(*screen->rowButton(Row::licenses));
    EXPECT_EQ(licenses, 1);
    EXPECT_EQ(about, 0);
    auto& stack = shown->presentation->navigationStack();
    ASSERT_EQ(stack.depth(), 2u);
    EXPECT_EQ(stack.top().title(), "Licences page");
    // Back to the settings, so that the next row is clicked from the screen it belongs to.
    stack.pop();
    test::click(*screen->rowButton(Row::quickActions));
    EXPECT_EQ(stack.top().title(), "Quick actions page");

    // The screen does not have to close the window itself here: only the callback given at
    // construction is checked.
    test::click(screen->closeButton());
    EXPECT_TRUE(closed);
}

// The rows that are not buttons (the sync switch's, and the support address without a
// mail program) start where the others do, in their colour.
TEST(SettingsScreen, EveryRowLinesUpInOneColour) {
    ASSERT_TRUE(test::ensureDisplay());
    // Installed before any screen is built, so that the positions and colours compared below are
    // the styled ones.
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    // With a mail program the support row would be of the other kind, and the comparison would no
    // longer cover a row that is not a button.
    ASSERT_FALSE(SettingsScreen::canSendMail()) << "the support row is a button with a mail program";
    int uses = 0;
    SettingsRoutes routes;
    routes.theme = pushing("Theme", uses);
    routes.tipJar = pushing("Tip Jar", uses);
    routes.about = pushing("About", uses);
    for (auto appearance : {ui::Appearance::light, ui::Appearance::dark}) {
        SCOPED_TRACE(appearance == ui::Appearance::dark ? "dark" : "light");
        // Set before the screen is built, so that it is laid out and drawn in the look under test.
        ui::setAppearance(appearance);
        auto screen = std::make_shared<SettingsScreen>(routes, nullptr, [] {});
        auto shown = present(screen);
        Gtk::Window& window = shown->presentation->window();
        // A widget has no width until GTK has laid it out, so bounds asked for earlier would say
        // nothing about where the text stands.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->view().get_width() > 0; }));
        ASSERT_TRUE(test::drawingGetsItsTurn());
        // Looks a label up by its exact text and gives null when there is none, which is why each
        // result is asserted before use.
        auto title = [&](const std::string& text) {
            return test::findWidget<Gtk::Label>(screen->view(), [&](Gtk::Label& l) { return l.get_text() == Glib::ustring(text); });
        };
        // Measures in the window's coordinates: a position relative to the parent widget could not
        // be compared between rows of different structure.
        auto left = [&](Gtk::Widget& widget) {
            graphene_rect_t bounds;
            EXPECT_TRUE(gtk_widget_compute_bounds(widget.gobj(), GTK_WIDGET(window.gobj()), &bounds));
            return bounds.origin.x;
        };
        // The theme row, a button with a route, is the measure for the others: two that are not
        // buttons and two more that are.
        Gtk::Label* theme = title("Theme");
        ASSERT_TRUE(theme);
        for (const char* text : {"Sync Script Order", "Contact Support", "Tip Jar", "About"}) {
            SCOPED_TRACE(text);
            Gtk::Label* other = title(text);
            ASSERT_TRUE(other);
            EXPECT_EQ(left(*other), left(*theme));
            // The colours are compared as text, which also makes a failure show both values.
            EXPECT_EQ(other->get_style_context()->get_color().to_string(), theme->get_style_context()->get_color().to_string());
        }
        ASSERT_TRUE(test::saveWindowPng(window, appearance == ui::Appearance::dark ? "settings-dark.png" : "settings-light.png"));
        // Each look gets a window of its own, so this one is closed before the next is opened.
        window.close();
    }
    // The appearance applies to the whole process, so the tests that run later get the light one
    // back.
    ui::setAppearance(ui::Appearance::light);
}

TEST(SettingsScreen, TheThemeAndIconRowsFollowTheSettingsChangedElsewhere) {
    ASSERT_TRUE(test::ensureDisplay());
    int uses = 0;
    SettingsRoutes routes;
    routes.theme = pushing("Theme", uses);
    routes.appIconStyle = pushing("App Icon", uses);
    // Both values are stored before the screen exists, so the first texts checked do not depend on
    // what an earlier test left behind.
    SettingsStore store;
    store.setTheme(Theme::system);
    store.setAppIconStyle(AppIconStyle::blue);
    auto screen = std::make_shared<SettingsScreen>(routes, nullptr, [] {});
    auto shown = present(screen);
    ASSERT_NE(screen->detailLabel(Row::theme), nullptr);
    EXPECT_EQ(screen->detailLabel(Row::theme)->get_text(), "System");
    EXPECT_EQ(screen->detailLabel(Row::appIconStyle)->get_text(), "Blue");

    // Written through new store objects, not the one above, so the screen has to learn of the
    // change from the shared settings and not from a particular object.
    SettingsStore().setTheme(Theme::dark);
    SettingsStore().setAppIconStyle(AppIconStyle::rainbow);
    // The label may change only once the main loop has run, so the test waits for the text instead
    // of reading it at once.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return screen->detailLabel(Row::theme)->get_text() == "Dark"; }));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return screen->detailLabel(Row::appIconStyle)->get_text() == "Rainbow"; }));
    // Stored settings outlast this test, so the starting values are put back.
    SettingsStore().setTheme(Theme::system);
    SettingsStore().setAppIconStyle(AppIconStyle::blue);
}

TEST(SettingsScreen, WithoutACloudFolderTheSyncIsTurnedOffAndTheSwitchSlidesBack) {
    ASSERT_TRUE(test::ensureDisplay());
    // Removes the cloud folder from the test's own home, which makes the sync unavailable whatever
    // ran before.
    std::filesystem::remove_all(test::testHome() / "data" / "velmora" / "Cloud");
    // Has to be stored before the screen is made, since what is checked first is how the screen
    // treats an "on" it finds.
    SettingsStore().setSyncScriptOrder(true);
    auto watcher = FileRepresentationWatcher::create(std::make_shared<platform::OperationQueue>(1, "test-files"));
    auto screen = std::make_shared<SettingsScreen>(SettingsRoutes{}, watcher, [] {});
    auto shown = present(screen);
    // A stored "on" is turned off when there is nothing to sync with.
    EXPECT_FALSE(SettingsStore().syncScriptOrder());
    // The switch has to agree with the corrected setting, not with the value stored before the
    // screen was built.
    EXPECT_FALSE(screen->syncScriptOrderSwitch().get_active());

    // Flipping the switch in code stands in for the user; the refusal shows itself as an alert
    // window, which is awaited below.
    screen->syncScriptOrderSwitch().set_active(true);
    Gtk::Window* alert = nullptr;
    // Searches all open toplevel windows on each turn, because the test has no handle to the
    // alert, and keeps the one found for the checks that follow.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels())
            if (window->get_visible() && window->has_css_class("alert")) alert = window;
        return alert != nullptr;
    }));
    EXPECT_TRUE(test::findWidget<Gtk::Label>(*alert, [](Gtk::Label& l) { return l.get_text() == "Sync Not Available"; }));
    // The switch is still on while the alert comes up and goes back later. This has to be read
    // before the main loop runs again, or the intermediate state could be missed.
    EXPECT_TRUE(screen->syncScriptOrderSwitch().get_active());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !screen->syncScriptOrderSwitch().get_active(); }, 3000));
    // Sliding back is not enough: the attempt must not leave an "on" in the settings either.
    EXPECT_FALSE(SettingsStore().syncScriptOrder());
    alert->close();
}

TEST(StaticSettingsCells, MarksAndControlsAsTheOwnerSetsThem) {
    ASSERT_TRUE(test::ensureDisplay());
    StaticCheckmarkCell checkmark;
    // A new cell carries no mark until its owner asks for one.
    EXPECT_EQ(checkmark.accessory(), ui::TableCellAccessory::none);
    struct Step {
        bool shows;
        ui::TableCellAccessory accessory;
    };
    // A reused row loses the mark and gets it back.
    for (Step step : {Step{true, ui::TableCellAccessory::checkmark}, Step{false, ui::TableCellAccessory::none},
                      Step{true, ui::TableCellAccessory::checkmark}}) {
        // The same cell goes through on, off and on again, so a mark that could be set only once,
        // or not be removed, would fail.
        checkmark.setShowsCheckmark(step.shows);
        EXPECT_EQ(checkmark.accessory(), step.accessory) << step.shows;
    }

    StaticDisclosureIndicatorCell disclosure;
    EXPECT_EQ(disclosure.accessory(), ui::TableCellAccessory::disclosureIndicator);
    EXPECT_FALSE(disclosure.textLabel().has_css_class("accent-title"));
    // Changed by hand meanwhile: the next assignment still sets it.
    disclosure.setAccessory(ui::TableCellAccessory::checkmark);
    // The cell was already showing its indicator before the accessory was changed directly. A
    // setter that did nothing for an unchanged flag would leave the checkmark in place.
    disclosure.setShowsDisclosureIndicator(true);
    EXPECT_EQ(disclosure.accessory(), ui::TableCellAccessory::disclosureIndicator);
    disclosure.setShowsDisclosureIndicator(false);
    EXPECT_EQ(disclosure.accessory(), ui::TableCellAccessory::none);
    // The button colour is a style class on the title, so turning it off has to remove that class
    // again.
    disclosure.setTitleHasButtonColor(true);
    EXPECT_TRUE(disclosure.textLabel().has_css_class("accent-title"));
    disclosure.setTitleHasButtonColor(false);
    EXPECT_FALSE(disclosure.textLabel().has_css_class("accent-title"));

    // Rows whose control takes the tap do not light up; the others keep the default.
    StaticStepperCell stepper;
    StaticSwitchCell switchCell;
    StaticSegmentedControlCell segmented;
    CenteredTitleCell centered;
    StaticButtonDetailCell buttonDetail;
    // Holds a reference, because widgets cannot be copied and the check has to read the very cells
    // made above.
    struct Case {
        const char* name;
        ui::TableCell& cell;
        ui::TableCellSelectionStyle selection;
    };
    for (const Case& c : {Case{"checkmark", checkmark, ui::TableCellSelectionStyle::none},
                          Case{"stepper", stepper, ui::TableCellSelectionStyle::none},
                          Case{"switch", switchCell, ui::TableCellSelectionStyle::none},
                          Case{"segmented", segmented, ui::TableCellSelectionStyle::none},
                          Case{"disclosure", disclosure, ui::TableCellSelectionStyle::defaultStyle},
                          Case{"centred", centered, ui::TableCellSelectionStyle::defaultStyle},
                          Case{"button", buttonDetail, ui::TableCellSelectionStyle::defaultStyle}})
        EXPECT_EQ(c.cell.selectionStyle(), c.selection) << c.name;

    // The controls sit in the rows and are named after their titles.
    stepper.titleLabel().set_text("Font Size");
    switchCell.titleLabel().set_text("Show Line Numbers");
    EXPECT_TRUE(stepper.decrementButton().is_ancestor(stepper));
    EXPECT_TRUE(stepper.incrementButton().is_ancestor(stepper));
    EXPECT_TRUE(switchCell.switchControl().is_ancestor(switchCell));
    // 0.5 places the text in the middle of the label; 0 would be its start.
    EXPECT_EQ(centered.titleLabel().get_xalign(), 0.5f);
    EXPECT_TRUE(buttonDetail.button().is_ancestor(buttonDetail));
    // At least 15 at the end of the title keeps it clear of the button.
    EXPECT_GE(buttonDetail.titleLabel().get_margin_end(), 15);

    auto& segments = segmented.segmentedControl();
    segments.setSegments({"Spaces", "Tabs"});
    int changes = 0;
    segments.signalValueChanged().connect([&] { ++changes; });
    // Made after the handler is connected, so that a signal sent by mistake would be counted.
    segments.setSelectedSegmentIndex(1);
    EXPECT_EQ(segments.selectedSegmentIndex(), 1u);
    EXPECT_EQ(changes, 0);  // set by the owner: not a choice of the user
    // The segments are toggle buttons. Switching one directly takes the path of a user's choice,
    // unlike the setter above.
    auto* spaces = test::findWidget<Gtk::ToggleButton>(segments, [](Gtk::ToggleButton& b) { return b.get_label() == "Spaces"; });
    ASSERT_NE(spaces, nullptr);
    spaces->set_active(true);
    EXPECT_EQ(segments.selectedSegmentIndex(), 0u);
    // One choice counts once, although two buttons change their state: "Spaces" goes on and "Tabs"
    // goes off.
    EXPECT_EQ(changes, 1);
}

TEST(LicensesScreen, RowsOpenTheirProjectPageAndTheButtonTheLicence) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = std::make_shared<LicensesScreen>();
    std::vector<std::string> opened;
    // Replaces the opening of links, so that no browser starts and the addresses can be compared
    // in the order they were asked for.
    screen->openURL = [&](const std::string& url) { opened.push_back(url); };
    auto shown = present(screen);
    // Asserted, as the sections are indexed below. The three hold 5, 6 and 1 rows.
    ASSERT_EQ(screen->cells().size(), 3u);
    EXPECT_EQ(screen->cells()[0].size(), 5u);
    EXPECT_EQ(screen->cells()[1].size(), 6u);
    EXPECT_EQ(screen->cells()[2].size(), 1u);
    for (const auto& section : screen->cells())
        for (auto* cell : section) EXPECT_EQ(cell->button().get_label(), "View License");

    // The second row of the first section. Its title is checked so that a change in the order is
    // told apart from a wrong address.
    auto* tern = screen->cells()[0][1];
    EXPECT_EQ(tern->titleLabel().get_text(), "Tern");
    // The row has two targets: its button leads to the licence, activating the row itself to the
    // project page. The expected list has them in this order.
    test::click(tern->button());
    tern->activate();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://github.com/ternjs/tern/blob/master/LICENSE",
                                                "https://github.com/ternjs/tern"}));
}

TEST(AboutScreen, ShowsTheVersionAndTheDevelopersLinkLeadsToTheirPage) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = std::make_shared<AboutScreen>();
    std::vector<std::string> opened;
    // Collects the addresses instead of opening them, for the link signal and for the direct call
    // alike.
    screen->openURL = [&](const std::string& url) { opened.push_back(url); };
    auto shown = present(screen);
    const std::string version = platform::BundleInfo::version();
    EXPECT_EQ(std::string(screen->nameAndVersionLabel().get_text()), platform::BundleInfo::appName() + " " + version);
    const std::string footer = screen->footerLabel().get_text();
    // A search from the end that may only match at position 0 tests whether the text starts with
    // this: name, version, the build in brackets and a line break.
    EXPECT_EQ(footer.rfind(platform::BundleInfo::appName() + " " + version + " (" + platform::BundleInfo::build() + ")\n", 0), 0u)
        << footer;
    EXPECT_NE(footer.find(AboutTexts::developerName), std::string::npos) << footer;
    // The image must hold an icon object and not ready-made pixels, so that it can be drawn for
    // the size in use.
    EXPECT_EQ(screen->appIconImageView().get_storage_type(), Gtk::Image::Type::GICON);

    // The label's own link signal: what a click on the name emits.
    gboolean handled = FALSE;
    // The last argument receives the handler's result. True tells GTK that the link has been dealt
    // with, so its default handler does not open the address as well.
    g_signal_emit_by_name(screen->footerLabel().gobj(), "activate-link", AboutTexts::developerPlaceholderURL, &handled);
    EXPECT_TRUE(handled);
    screen->openLink("https://example.org/page");
    // The placeholder in the label's markup is exchanged for the profile's address, while any
    // other link goes through unchanged.
    EXPECT_EQ(opened, (std::vector<std::string>{AboutTexts::developerProfileURL, "https://example.org/page"}));
}

// A window's picture, read pixel by pixel.
struct Picture {
    // Owns the pixels; the pointers that at() computes are valid only as long as this reference is
    // held.
    GRef<GdkPixbuf> pixbuf;
    // Expects x and y within the picture, as nothing here checks them. Alpha is ignored.
    Gdk::RGBA at(int x, int y) const {
        // Rows are found by the stride and not by width times channels, since a pixbuf may pad
        // each row.
        const guchar* p = gdk_pixbuf_get_pixels(pixbuf.get()) + y * gdk_pixbuf_get_rowstride(pixbuf.get()) +
                          x * gdk_pixbuf_get_n_channels(pixbuf.get());
        Gdk::RGBA colour;
        colour.set_rgba(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
        return colour;
    }
};

// Saves the window as a PNG and reads that file back, so the tests judge what was really drawn. It
// uses EXPECT because ASSERT cannot be used in a function that returns a value; a failed load is
// reported and gives a null pixbuf.
Picture drawn(Gtk::Window& window, const std::string& name) {
    EXPECT_TRUE(test::saveWindowPng(window, name));
    GError* error = nullptr;
    // The loader returns a new reference, which is adopted here without adding another.
    Picture picture{adoptGRef(gdk_pixbuf_new_from_file(test::pngPath(name).c_str(), &error))};
    EXPECT_TRUE(picture.pixbuf) << (error ? error->message : "");
    return picture;
}

// The icon is the vector drawing at its own 128 points, pixel for pixel what the drawing
// gives at that size (an enlarged bitmap of it has soft edges); the footer and its link
// read at 4.5 : 1 at the least on the page, measured on the pixels drawn, in both looks.
TEST(AboutScreen, TheIconIsDrawnSharpAtItsSizeAndTheFooterReads) {
    ASSERT_TRUE(test::ensureDisplay());
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    GError* error = nullptr;
    // Drawn from the vector file directly at 128 by 128, so it has the sharp edges that the window
    // has to match.
    auto reference = adoptGRef(gdk_pixbuf_new_from_file_at_size(
        (std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/about_app_icon.svg").c_str(), 128, 128, &error));
    ASSERT_TRUE(reference) << (error ? error->message : "");
    for (auto appearance : {ui::Appearance::light, ui::Appearance::dark}) {
        const bool dark = appearance == ui::Appearance::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ui::setAppearance(appearance);
        auto screen = std::make_shared<AboutScreen>();
        auto shown = present(screen);
        Gtk::Window& window = shown->presentation->window();
        auto& icon = screen->appIconImageView();
        // Both the icon and the footer must have been laid out, as their bounds decide where the
        // picture is sampled.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return icon.get_width() > 0 && screen->footerLabel().get_width() > 0; }));
        ASSERT_TRUE(test::drawingGetsItsTurn());
        const Picture picture = drawn(window, dark ? "about-dark.png" : "about-light.png");

        graphene_rect_t bounds;
        // Gives the icon's place in the window, from which the pixel comparison starts.
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(icon.gobj()), GTK_WIDGET(window.gobj()), &bounds));
        EXPECT_EQ(bounds.size.width, 128);
        EXPECT_EQ(bounds.size.height, 128);
        // Inside the drawing, the window shows its very pixels (found within a
        // pixel or two of where the layout says, as the window's frame may shift them).
        const guchar* pixels = gdk_pixbuf_get_pixels(reference.get());
        const int stride = gdk_pixbuf_get_rowstride(reference.get()), channels = gdk_pixbuf_get_n_channels(reference.get());
        double bestShare = 0;
        // Tries 25 shifts, from 2 pixels up and left to 2 down and right, and keeps the best
        // match. A blurred icon matches poorly at every one of them.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                int same = 0, counted = 0;
                // Starts at 1 and ends at 126, so that the eight neighbours looked at below stay
                // within the 128 by 128 reference.
                for (int y = 1; y < 127; ++y)
                    for (int x = 1; x < 127; ++x) {
                        const guchar* p = pixels + y * stride + x * channels;
                        // Inside the drawing: the card's own edge blends with the page.
                        bool inside = true;
                        // A pixel counts only if it and its eight neighbours are fully opaque. A
                        // reference without an alpha channel has no transparency, so there every
                        // pixel counts.
                        for (int ny = -1; ny <= 1; ++ny)
                            for (int nx = -1; nx <= 1; ++nx)
                                inside = inside && (channels < 4 || (p + ny * stride + nx * channels)[3] == 255);
                        if (!inside) continue;
                        const Gdk::RGBA c = picture.at(int(bounds.origin.x) + dx + x, int(bounds.origin.y) + dy + y);
                        // The differences of red, green and blue are added up on the scale of 0 to
                        // 255. The 12 allowed in total permits, for example, 4 in each, enough for
                        // rounding but not for a softened edge.
                        const double difference = std::abs(c.get_red() * 255 - p[0]) + std::abs(c.get_green() * 255 - p[1]) +
                                                  std::abs(c.get_blue() * 255 - p[2]);
                        same += difference <= 12;
                        ++counted;
                    }
                // If no pixel was counted, the divisor of 1 gives a share of 0, which fails the
                // check below instead of dividing by zero.
                bestShare = std::max(bestShare, double(same) / std::max(counted, 1));
            }
        EXPECT_GT(bestShare, 0.95) << "the icon is not the drawing at its size";

        // The link's characters, and the page beside the footer.
        Gtk::Label& footer = screen->footerLabel();
        // Taken from the layout, which holds the text without markup. Pango counts positions in
        // bytes of this text, as find() does, so the result can be passed on as it is.
        const std::string text = footer.get_layout()->get_text();
        const auto at = text.find(AboutTexts::developerName);
        ASSERT_NE(at, std::string::npos);
        const Pango::Rectangle first = footer.get_layout()->index_to_pos(int(at));
        // The position of the name's last byte; together with the first it spans the link from
        // left to right.
        const Pango::Rectangle last = footer.get_layout()->index_to_pos(int(at + std::string(AboutTexts::developerName).size() - 1));
        // The link is sampled as a single rectangle, which would be wrong if the name were broken
        // over two lines.
        ASSERT_EQ(first.get_y(), last.get_y()) << "the link on one line";
        graphene_rect_t label;
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(footer.gobj()), GTK_WIDGET(window.gobj()), &label));
        int layoutWidth = 0, layoutHeight = 0;
        footer.get_layout()->get_pixel_size(layoutWidth, layoutHeight);
        // Half of the height left over goes above the text: a layout 40 high in a label 60 high
        // starts 10 below the label's top.
        const double top = label.origin.y + (label.size.height - layoutHeight) / 2;
        // Sampled just above the footer, where there is no text, to get the background as drawn.
        const Gdk::RGBA page = picture.at(int(label.origin.x) + 2, int(label.origin.y) - 4);
        // Finds the highest contrast with the page in a rectangle whose right and lower edges are
        // excluded. The edges of letters blend into the page, so only the strongest pixel comes
        // near the text's real colour. It starts at 1, the lowest possible ratio, so an area
        // without text fails.
        const auto strongest = [&](int left, int right, int y0, int y1) {
            double best = 1;
            for (int y = y0; y < y1; ++y)
                for (int x = left; x < right; ++x) best = std::max(best, test::contrastRatio(picture.at(x, y), page));
            return best;
        };
        // A layout as wide as the label places its lines itself; a narrower one is centred.
        const double x0 = label.origin.x + (footer.get_layout()->get_width() < 0 ? (label.size.width - layoutWidth) / 2 : 0);
        // Pango measures in fractions of a pixel, so positions are divided by PANGO_SCALE before
        // they are added to window coordinates.
        const int left = int(x0) + first.get_x() / PANGO_SCALE;
        const int right = int(x0) + (last.get_x() + last.get_width()) / PANGO_SCALE;
        // The link's own line only, so that text on other lines cannot lend it a better contrast.
        const int y0 = int(top) + first.get_y() / PANGO_SCALE, y1 = y0 + first.get_height() / PANGO_SCALE;
        EXPECT_GE(strongest(left, right, y0, y1), 4.5) << "the link";
        // The same line from the label's edge up to where the link starts, so the plain text is
        // judged apart from the link's colour.
        EXPECT_GE(strongest(int(label.origin.x), left, y0, y1), 4.5) << "the text before it";
        window.close();
    }
    // Puts the light look back for the tests that follow, as the setting is shared by the whole
    // process.
    ui::setAppearance(ui::Appearance::light);
}

}  // namespace
}  // namespace velmora
