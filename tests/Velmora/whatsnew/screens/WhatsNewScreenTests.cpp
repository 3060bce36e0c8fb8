// What's New in a real window: what it shows, the title view fading in on scroll, and
// its bar buttons.

#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/Style.h"
#include "Velmora/whatsnew/WhatsNewScreen.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"
#include "support/Display.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Decodes release notes from JSON, hands them to a screen and checks the labels, opacities and
// colours that the screen exposes. Suite setup needs a display before the style sheet is
// installed, and it runs once for the tests here. Two tests present the screen as a sheet over a
// parent window and wait for it to be mapped before reading it. The third builds the screen
// without a window, because which buttons and labels exist is settled at construction.
class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
};

// The 30 generated items make the text taller than the window, which the scroll test depends on.
// The last section has no title and the second has no body, so headers and body labels can be
// counted apart.
WhatsNewText notes() {
    std::string body;
    for (int i = 0; i < 30; ++i)
        body += std::string(i ? "," : "") + R"({"type": "general", "text": "Item )" + std::to_string(i) + R"( of the notes"})";
    return WhatsNewText::decode(R"({"version": "1.0.0", "sections": [
        {"title": "Highlights", "body": [{"type": "new", "text": "Widgets refresh."}, {"type": "bugfix", "text": "See https://velmora.app/x"}]},
        {"title": "Empty", "body": []},
        {"body": [)" + body + "]}]}");
}

TEST_F(Screens, WhatsNewShowsItsSectionsAndFadesItsTitleInOnScroll) {
    Gtk::Window parent;
    parent.set_default_size(700, 700);
    parent.present();
    int closes = 0;
    auto screen = std::make_shared<WhatsNewScreen>(notes(), true, [&] { ++closes; });
    auto shown = ui::present(parent, screen, ui::PresentationStyle::sheet);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && screen->scroller().get_height() > 0; }, 10000));

    std::vector<std::string> headers;
    for (auto* label : screen->sectionHeaders()) headers.push_back(label->get_text());
    EXPECT_EQ(headers, (std::vector<std::string>{"Highlights", "Empty"}));
    // Two labels come from the first section, none from the empty one and 30 from the untitled
    // one.
    ASSERT_EQ(screen->bodyLabels().size(), 32u);
    EXPECT_EQ(std::string(screen->bodyLabels()[0]->get_text()), "New: Widgets refresh.");
    EXPECT_EQ(std::string(screen->bodyLabels()[1]->get_text()), "Fixed: See https://velmora.app/x");
    EXPECT_EQ(std::string(screen->headerView().titleLabel().get_text()), "What's New");
    ASSERT_TRUE(screen->closeButton());
    EXPECT_EQ(std::string(screen->closeButton()->get_label()), "Close");
    EXPECT_TRUE(screen->closeButton()->get_parent()) << "the Close button is in the bar";

    EXPECT_EQ(screen->titleView().titleLabel().get_opacity(), 0) << "hidden before any scroll";
    EXPECT_EQ(screen->titleView().imageView().get_opacity(), 0) << "the icon is hidden with its title";
    // The condition never holds, so the loop runs for its whole time limit and pending drawing is
    // done before the picture is taken.
    test::runMainLoopUntil([] { return false; }, 100);
    ui::saveSnapshot(shown->window(), test::pngPath("whats-new-top.png").string());
    auto adjustment = screen->scroller().get_vadjustment();
    ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size()) << "the notes are longer than the window";
    // GTK clamps the value to the upper bound less the page size, so this lands at the end of the
    // notes. The opacities are read without another turn of the loop, so they must change while
    // the value is being set.
    adjustment->set_value(adjustment->get_upper());
    EXPECT_EQ(screen->titleView().titleLabel().get_opacity(), 1);
    EXPECT_EQ(screen->titleView().imageView().get_opacity(), 1);
    test::runMainLoopUntil([] { return false; }, 100);
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), test::pngPath("whats-new-scrolled.png").string()));

    test::click(*screen->closeButton());
    EXPECT_EQ(closes, 1);
    shown->dismiss();
}

TEST_F(Screens, TheLabelsTakeTheColoursOfTheAppearanceAndFollowItsChanges) {
    auto settings = Gtk::Settings::get_default();
    ASSERT_TRUE(settings);
    // The default settings object is shared by the process. The test fixes the light theme first,
    // so that its starting colours do not depend on what ran before, and puts it back at the end.
    settings->property_gtk_application_prefer_dark_theme() = false;
    Gtk::Window parent;
    parent.set_default_size(700, 700);
    parent.present();
    auto screen = std::make_shared<WhatsNewScreen>(notes(), true);
    auto shown = ui::present(parent, screen, ui::PresentationStyle::sheet);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped(); }, 10000));
    // The first 26 characters of the markup end just after the closing quote of the colour: 17 up
    // to the equals sign, then 9 for the quoted value.
    auto colour = [&](std::size_t row) { return std::string(screen->bodyLabels()[row]->get_label()).substr(0, 26); };
    EXPECT_EQ(colour(0), "<span foreground=\"#007AFF\"");
    EXPECT_EQ(colour(1), "<span foreground=\"#34C759\"");
    // Dark: the labels are redrawn in the dark colours, which read on a dark background.
    settings->property_gtk_application_prefer_dark_theme() = true;
    // Read directly after the setting changes, so the labels must be rewritten by the change
    // notification itself.
    EXPECT_EQ(colour(0), "<span foreground=\"#0A84FF\"");
    EXPECT_EQ(colour(1), "<span foreground=\"#30D158\"");
    test::runMainLoopUntil([] { return false; }, 100);
    // Mapped is not yet laid out on a busy machine: a window of no size has no picture.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_width() > 0; }, 10000));
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), test::pngPath("whats-new-dark.png").string()));
    settings->property_gtk_application_prefer_dark_theme() = false;
    EXPECT_EQ(colour(0), "<span foreground=\"#007AFF\"");
    shown->dismiss();
}

TEST_F(Screens, WhatsNewPushedFromSettingsHasNoCloseButton) {
    // The false flag is what leaves out the Close button; the other tests pass true. With no
    // sections there are no body labels either.
    auto screen = std::make_shared<WhatsNewScreen>(WhatsNewText::decode(R"({"version": "1.0.0", "sections": []})"), false);
    EXPECT_FALSE(screen->closeButton());
    EXPECT_TRUE(screen->startButtons().empty());
    EXPECT_TRUE(screen->bodyLabels().empty());
}

}  // namespace
}  // namespace velmora
