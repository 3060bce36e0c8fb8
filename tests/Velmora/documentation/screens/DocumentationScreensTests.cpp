// The documentation screens in real windows: what a user sees when the index or a page
// cannot be read, how a link's initial display opens a page and its member, how the
// deprecated-entries setting reaches an open index, and that the browser the script
// screen presents comes back as it was left.

#include "Velmora/documentation/DocumentationCells.h"
#include "Velmora/documentation/DocumentationDetailsScreen.h"
#include "Velmora/documentation/DocumentationPresenter.h"
#include "Velmora/documentation/DocumentationScreen.h"
#include "Velmora/ui/AlertWindow.h"
#include "support/Display.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"
#include "Velmora/ui/Style.h"
#include "platform/GRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Drives the documentation browser inside real GTK windows and checks what ends up on screen. A
// test first makes sure of a display, then shows a screen or a single row and runs the main loop
// until the expected state appears or the time runs out, because loading and layout finish only
// while the loop runs. Where nothing is supposed to happen, the loop runs for a fixed time with a
// condition that is never true, and the state is checked afterwards. Alerts are separate top-level
// windows that outlive the browser, so tests that cause one close it again.
const std::filesystem::path kDocs = std::filesystem::path(VELMORA_TEST_FIXTURES_DIR) / "docs";
using CloseButton = DocumentationScreen::CloseButton;

// The visible alert window whose title is `title`, or null.
Gtk::Window* alertTitled(const std::string& title) {
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        // Hidden windows can still be in the list of top-levels, so a closed alert must not count
        // as shown.
        if (!window->get_visible()) continue;
        auto* label = test::findWidget<Gtk::Label>(*window, [&](Gtk::Label& l) { return std::string(l.get_text()) == title; });
        // The title text alone is not enough, as an ordinary window could show the same words. The
        // window must also carry the "alert" style class.
        if (label && window->has_css_class("alert")) return window;
    }
    return nullptr;
}

// Closes whatever alerts are visible and then lets the main loop run briefly so the closing takes
// effect. An alert left open could satisfy the search of a later test.
void closeAlerts() {
    for (Gtk::Window* window : Gtk::Window::list_toplevels())
        if (window->has_css_class("alert") && window->get_visible()) window->close();
    test::runMainLoopUntil([] { return false; }, 50);
}

// Keeps the parent window alive for as long as the presentation on it is held. Members are
// destroyed in reverse order, so the presentation is released before its parent.
struct Shown {
    Gtk::Window parent;
    std::shared_ptr<ui::Presentation> presentation;
};

// The parent is put on screen first and the sheet is then presented on it. The result lives on the
// heap, so the parent window keeps its address when it is handed to the test.
std::unique_ptr<Shown> present(std::shared_ptr<ui::Screen> screen) {
    auto shown = std::make_unique<Shown>();
    shown->parent.set_default_size(600, 500);
    shown->parent.present();
    shown->presentation = ui::present(shown->parent, std::move(screen), ui::PresentationStyle::sheet);
    return shown;
}

// Asks for rows by index until there is none. Section headers are rows of the list too and are
// counted: two sections with one entry each give 4.
int visibleRows(Gtk::ListBox& list) {
    int count = 0;
    while (list.get_row_at_index(count)) ++count;
    return count;
}

TEST(DocumentationScreens, AnIndexThatCannotBeReadClosesThePresentedBrowserAndSaysSo) {
    ASSERT_TRUE(test::ensureDisplay());
    auto folder = test::makeTempDir("docs-bad");
    // The file is valid JSON, but its pageId is a text, so it is the decoding of the index that
    // fails.
    test::writeFile(folder / "index.json", "[{\"pageId\": \"not a number\"}]");
    auto screen = DocumentationScreen::create(CloseButton::dismiss, true, std::nullopt, folder);
    auto shown = present(screen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return alertTitled("Could Not Load Documentation") != nullptr; }, 5000));
    // The browser has nothing to show without an index, so it must be gone by the time the alert
    // is up.
    EXPECT_TRUE(shown->presentation->isDismissed());
    EXPECT_EQ(screen->model().numberOfSections(), 0u);
    closeAlerts();
}

TEST(DocumentationScreens, ALinkOpensThePageAndThenItsMemberOnce) {
    ASSERT_TRUE(test::ensureDisplay());
    // The names are deliberately not spelled as in the index: "ALERT" has to find "Alert", and
    // "-present" has to find "present" despite the leading dash.
    auto screen = DocumentationScreen::create(CloseButton::dismiss, true,
                                                      DocumentationInitialDisplay::methodOrProperty("ALERT", "-present"), kDocs);
    auto shown = present(screen);
    auto& stack = shown->presentation->navigationStack();
    // Depth 3 is the index, the class page and the member's page, in that order from the bottom.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return stack.depth() == 3; }, 5000));
    EXPECT_EQ(stack.screens()[1]->title(), "Alert");
    EXPECT_EQ(stack.top().title(), "present");
    // Coming back to the index opens nothing again.
    stack.popToRoot();
    // Gives a repeated opening the time to happen, since the depth is 1 right after the pop in
    // either case.
    test::runMainLoopUntil([] { return false; }, 200);
    EXPECT_EQ(stack.depth(), 1u);
    shown->presentation->dismiss();
}

TEST(DocumentationScreens, AnInitialDisplayThatNamesNothingOpensNothing) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = DocumentationScreen::create(CloseButton::dismiss, true, DocumentationInitialDisplay::bridge("Nope"), kDocs);
    auto shown = present(screen);
    // Waiting for the index matters, because before it is loaded the depth is 1 whatever the name
    // would lead to.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->model().hasLoadedIndex(); }, 5000));
    test::runMainLoopUntil([] { return false; }, 200);
    EXPECT_EQ(shown->presentation->navigationStack().depth(), 1u);
    shown->presentation->dismiss();
}

TEST(DocumentationScreens, AMissingPageLeavesTheStackAndSaysSo) {
    ASSERT_TRUE(test::ensureDisplay());
    // This name is found in the index, but its page cannot be loaded. Unlike an unreadable index,
    // that leaves the browser open at its root.
    auto screen = DocumentationScreen::create(CloseButton::dismiss, true, DocumentationInitialDisplay::bridge("missing"), kDocs);
    auto shown = present(screen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return alertTitled("Could Not Load Details") != nullptr; }, 5000));
    EXPECT_EQ(shown->presentation->navigationStack().depth(), 1u);
    EXPECT_FALSE(shown->presentation->isDismissed());
    closeAlerts();
    shown->presentation->dismiss();
}

TEST(DocumentationScreens, TheDeprecatedSettingReachesAnOpenIndexAtOnce) {
    ASSERT_TRUE(test::ensureDisplay());
    SettingsStore settings;
    // Set before the screen is created, so that the first count starts from a known state.
    settings.setShowsDeprecatedAPIs(false);
    auto screen = DocumentationScreen::create(CloseButton::none, false, std::nullopt, kDocs);
    auto shown = present(screen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->model().hasLoadedIndex(); }, 5000));
    // A and M: each a header and one entry; O (all deprecated) is hidden.
    EXPECT_EQ(visibleRows(screen->list()), 4);
    // With deprecated entries shown, section O adds its header and one entry, and 4 rows become 6.
    // The screen is not reopened in between.
    settings.setShowsDeprecatedAPIs(true);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return visibleRows(screen->list()) == 6; }, 5000));
    settings.setShowsDeprecatedAPIs(false);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return visibleRows(screen->list()) == 4; }, 5000));
    shown->presentation->dismiss();
}

TEST(DocumentationScreens, SearchShowsMatchesInFileOrderAndLeavingItBringsSectionsBack) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = DocumentationScreen::create(CloseButton::none, false, std::nullopt, kDocs);
    auto shown = present(screen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->model().hasLoadedIndex(); }, 5000));
    screen->activateSearch();
    EXPECT_EQ(visibleRows(screen->list()), 0) << "searching with nothing typed shows nothing";
    screen->searchEntry().set_text("alert");
    // The two rows are "Alert" and "Alert.present". Search results have no section headers, so
    // here rows and matches are the same number.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return visibleRows(screen->list()) == 2; }, 5000));
    EXPECT_EQ(screen->model().searchResult()[1].title, "Alert.present");
    screen->searchEntry().set_text("");
    // Emptying the text clears the matches but does not leave the search. The sections return only
    // when the search bar is closed below.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return screen->model().searchResult().empty(); }, 5000));
    // Closing the search brings the letter sections back.
    test::findWidget<Gtk::SearchBar>(screen->view())->set_search_mode(false);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return visibleRows(screen->list()) == 4; }, 5000));
    shown->presentation->dismiss();
}

// A search that matches nothing says so instead of showing an empty page; one that
// matches shows its rows and not the text.
TEST(DocumentationScreens, ASearchThatMatchesNothingSaysNoResults) {
    ASSERT_TRUE(test::ensureDisplay());
    auto screen = DocumentationScreen::create(CloseButton::none, false, std::nullopt, kDocs);
    auto shown = present(screen);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen->model().hasLoadedIndex(); }, 5000));
    // Looks the label up by its text on each call. It is part of the view even while it is not
    // shown, so the checks below ask whether it is mapped, not whether it exists.
    auto noResults = [&]() -> Gtk::Label* {
        return test::findWidget<Gtk::Label>(screen->view(), [](Gtk::Label& l) { return std::string(l.get_text()) == "No Results"; });
    };
    screen->activateSearch();
    ASSERT_TRUE(noResults());
    EXPECT_FALSE(noResults()->get_mapped()) << "nothing typed yet";
    screen->searchEntry().set_text("zzz");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return noResults()->get_mapped(); }, 5000));
    EXPECT_EQ(visibleRows(screen->list()), 0);
    screen->searchEntry().set_text("alert");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return visibleRows(screen->list()) == 2; }, 5000));
    // Checked after the rows have arrived, so the text and the matches are never accepted side by
    // side.
    EXPECT_FALSE(noResults()->get_mapped());
    shown->presentation->dismiss();
}

// A member's whole signature shows in a narrow window: its title wraps over lines
// rather than ending in an ellipsis.
TEST(DocumentationScreens, ALongSignatureWrapsInsteadOfBeingCut) {
    ASSERT_TRUE(test::ensureDisplay());
    const std::string signature =
        "setWeeklyTrigger(weekday: number, hour: number, minute: number, repeats?: boolean, another: string, more: number)";
    DocumentationIndexRowContent content{signature, std::string("Method"), std::string("Delivers it weekly."), std::nullopt};
    Gtk::Window window;
    // Far narrower than the signature on one line, so the title has to wrap, be cut or push the
    // window wider.
    window.set_default_size(260, 400);
    Gtk::ListBox list;
    list.append(*makeDocumentationIndexCell(content));
    window.set_child(list);
    window.present();
    auto* title = test::findWidget<Gtk::Label>(list, [&](Gtk::Label& l) { return std::string(l.get_text()) == signature; });
    ASSERT_TRUE(title);
    // A label has no width until the window is laid out, and its line count and ellipsis mean
    // nothing before that.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return title->get_allocated_width() > 0; }, 5000));
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_FALSE(title->get_layout()->is_ellipsized());
    EXPECT_GT(title->get_layout()->get_line_count(), 1) << "the signature keeps to the window's width";
    // The default size does not stop content from widening a window, so the label's own width is
    // checked as well.
    EXPECT_LE(title->get_allocated_width(), 260);
    window.close();
}

// An index row's subtitle ("Method") is drawn in the label colour, as dark as its title.
TEST(DocumentationScreens, AnIndexRowsSubtitleReadsInTheLabelColour) {
    ASSERT_TRUE(test::ensureDisplay());
    // The label colours come from the application's style sheet, so it must be installed before
    // the row is drawn.
    ASSERT_TRUE(ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css"));
    // Title and subtitle have the same text, which leaves their drawing as the only difference
    // between the two labels.
    DocumentationIndexRowContent content{"WWWWWWWW", std::string("WWWWWWWW"), std::nullopt, std::nullopt};
    Gtk::Window window;
    window.set_default_size(300, 120);
    Gtk::ListBox list;
    list.append(*makeDocumentationIndexCell(content));
    window.set_child(list);
    window.present();
    std::vector<Gtk::Label*> labels;
    // The condition returns false even for a match, so the search goes on through all labels and
    // collects both. They are used in the order found: title first, subtitle second.
    test::findWidget<Gtk::Label>(list, [&](Gtk::Label& l) {
        if (std::string(l.get_text()) == "WWWWWWWW") labels.push_back(&l);
        return false;
    });
    ASSERT_EQ(labels.size(), 2u);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return labels[1]->get_allocated_width() > 0; }, 5000));
    ASSERT_TRUE(test::saveWindowPng(window, "documentation-index-row.png"));
    GError* error = nullptr;
    // The new pixbuf's reference is taken over here and released with the variable. If loading
    // fails, the error message goes into the assertion.
    auto picture = adoptGRef(gdk_pixbuf_new_from_file(test::pngPath("documentation-index-row.png").c_str(), &error));
    ASSERT_TRUE(picture) << (error ? error->message : "");
    // The darkest pixel of a label's box, 0 (white) to 255 (black).
    auto darkest = [&](Gtk::Label& label) {
        // The label's corner is converted to window coordinates, which are then used directly as
        // pixel positions in the saved picture.
        double x = 0, y = 0;
        label.translate_coordinates(window, 0, 0, x, y);
        int most = 0;
        for (int dy = 0; dy < label.get_height(); ++dy)
            for (int dx = 0; dx < label.get_width(); ++dx) {
                // Rows are stepped by the rowstride, which may include padding, and columns by the
                // number of channels. With a rowstride of 900 and 3 channels, row 10 and column 20
                // lie at byte 10 * 900 + 20 * 3 = 9060.
                const guchar* p = gdk_pixbuf_get_pixels(picture.get()) + (int(y) + dy) * gdk_pixbuf_get_rowstride(picture.get()) +
                                  (int(x) + dx) * gdk_pixbuf_get_n_channels(picture.get());
                // The colour average is turned round so that darker means larger: a pixel of 51,
                // 51, 51 gives 255 - 51 = 204.
                most = std::max(most, 255 - (p[0] + p[1] + p[2]) / 3);
            }
        return most;
    };
    // Allows a difference of 8 between the two texts: with a title at 230, a subtitle passes from
    // 222 upwards. A darker subtitle passes too.
    EXPECT_GE(darkest(*labels[1]), darkest(*labels[0]) - 8) << "the subtitle is drawn lighter than the title";
    window.close();
}

TEST(DocumentationScreens, ThePresenterBringsBackTheBrowserAsItWasLeft) {
    ASSERT_TRUE(test::ensureDisplay());
    Gtk::Window parent;
    parent.present();
    DocumentationPresenter presenter;
    presenter.present(parent);
    ASSERT_TRUE(presenter.isPresented());
    auto* shown = ui::presentedOn(parent);
    ASSERT_NE(shown, nullptr);
    // Pushed by hand so that the browser is closed with two screens on its stack, a state that a
    // newly built browser would not have.
    auto page = DocumentationDetailsScreen::create("Alert", 5, 1, true, true, std::nullopt, kDocs);
    shown->navigationStack().push(page);
    shown->dismiss();
    // At once, before the closed window has been let go of: asking again must show it.
    EXPECT_FALSE(presenter.isPresented());
    // The presenter keeps the screens after the dismissal, and it is from these that the next
    // request rebuilds the stack.
    ASSERT_EQ(presenter.screens().size(), 2u);

    presenter.present(parent);
    // Fetched again, because the earlier pointer belongs to the presentation that was dismissed.
    shown = ui::presentedOn(parent);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->navigationStack().depth(), 2u);
    // The test holds page itself, so the object stays alive and equal addresses can only mean the
    // same screen.
    EXPECT_EQ(&shown->navigationStack().top(), page.get()) << "the same page, not a new one";
    presenter.present(parent);
    EXPECT_EQ(ui::presentedOn(parent), shown) << "a second request while it shows opens nothing more";
    shown->dismiss();
    // Lets the closing finish while the parent window and the presenter still exist.
    test::runMainLoopUntil([] { return false; }, 50);
}

}  // namespace
}  // namespace velmora
