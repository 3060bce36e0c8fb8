// What's New and the export-file viewer in real windows: what they show, the title
// view fading in on scroll, the bar buttons, and the viewer's one import.

#include "Velmora/fileviewer/VelmoraFileViewerViewController.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/Style.h"
#include "Velmora/whatsnewscreen/WhatsNewViewController.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "support/TestSupport.h"
#include "support/Display.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The display and the stylesheet are set up once for the whole suite, before its first test, since
// widgets can't be created without a display.
class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
    // With the environment variable set, snapshots land in that folder and can be looked at after
    // the run; otherwise each call makes a temporary folder of its own.
    static std::string png(const std::string& name) {
        auto folder = std::getenv("VELMORA_TEST_PNG_DIR") ? std::string(std::getenv("VELMORA_TEST_PNG_DIR"))
                                                          : test::makeTempDir("png").string();
        // Creates missing parents too and accepts a folder that already exists, so repeated calls
        // with the same folder work.
        std::filesystem::create_directories(folder);
        return folder + "/" + name;
    }
};

// Three sections for three cases: a title with rows, a title without rows, and rows without a
// title. The last has 30 rows so that the notes overflow the window and can be scrolled.
WhatsNewText notes() {
    std::string body;
    // The comma goes before every item but the first, because JSON allows none after the last.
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
    auto screen = std::make_shared<WhatsNewViewController>(notes(), true, [&] { ++closes; });
    auto shown = ui::present(parent, screen, ui::PresentationStyle::sheet);
    // Being mapped is not enough: until the scroller has a height, its page size and range say
    // nothing about the layout.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && screen->scroller().get_height() > 0; }, 10000));

    std::vector<std::string> headers;
    for (auto* label : screen->sectionHeaders()) headers.push_back(label->get_text());
    // The section without a title adds no header, while the one without rows keeps its own.
    EXPECT_EQ(headers, (std::vector<std::string>{"Highlights", "Empty"}));
    // Two rows from the first section, none from the second and 30 from the third make 32.
    ASSERT_EQ(screen->bodyLabels().size(), 32u);
    EXPECT_EQ(std::string(screen->bodyLabels()[0]->get_text()), "New: Widgets refresh.");
    EXPECT_EQ(std::string(screen->bodyLabels()[1]->get_text()), "Fixed: See https://velmora.app/x");
    EXPECT_EQ(std::string(screen->headerView().titleLabel().get_text()), "What's New");
    ASSERT_TRUE(screen->closeButton());
    EXPECT_EQ(std::string(screen->closeButton()->get_label()), "Close");
    EXPECT_TRUE(screen->closeButton()->get_parent()) << "the Close button is in the bar";

    EXPECT_EQ(screen->titleView().titleLabel().get_opacity(), 0) << "hidden before any scroll";
    EXPECT_EQ(screen->titleView().imageView().get_opacity(), 0) << "the icon is hidden with its title";
    // The condition is never true, so this simply turns the main loop for 100 ms, giving the
    // window time to draw before the snapshot.
    test::runMainLoopUntil([] { return false; }, 100);
    ui::saveSnapshot(shown->window(), png("whats-new-top.png"));
    auto adjustment = screen->scroller().get_vadjustment();
    // If everything fitted, the adjustment could not move and the opacity checks below would test
    // nothing.
    ASSERT_GT(adjustment->get_upper(), adjustment->get_page_size()) << "the notes are longer than the window";
    // The adjustment clamps its value to upper minus page size, so passing upper lands at the very
    // bottom. The opacities are read before the loop turns again, so the title must change during
    // this call.
    adjustment->set_value(adjustment->get_upper());
    EXPECT_EQ(screen->titleView().titleLabel().get_opacity(), 1);
    EXPECT_EQ(screen->titleView().imageView().get_opacity(), 1);
    test::runMainLoopUntil([] { return false; }, 100);
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), png("whats-new-scrolled.png")));

    // The callback passed in only counts, so the test has to dismiss the sheet itself.
    test::click(*screen->closeButton());
    EXPECT_EQ(closes, 1);
    shown->dismiss();
}

// The second argument, false, is what leaves the button out. No window is needed because only the
// built widgets are examined.
TEST_F(Screens, WhatsNewPushedFromSettingsHasNoCloseButton) {
    auto screen = std::make_shared<WhatsNewViewController>(WhatsNewText::decode(R"({"version": "1.0.0", "sections": []})"), false);
    EXPECT_FALSE(screen->closeButton());
    EXPECT_TRUE(screen->startButtons().empty());
    EXPECT_TRUE(screen->bodyLabels().empty());
}

TEST_F(Screens, TheFileViewerImportsOnceAndCancelDismisses) {
    // The import writes into this directory, so it is made sure of first.
    ScriptDocumentLocator::ensureDirectoryExists();
    // The test keeps its own hold on the coordinator's queue so that it can wait for the import to
    // finish.
    auto queue = std::make_shared<platform::OperationQueue>(1);
    auto coordinator = ImportScriptCoordinator::create(queue);
    VelmoraFile file;
    file.name = "A script whose name is much longer than the bar it has to fit in";
    file.icon = {"green", "rocket"};
    file.script = "// first line\nlog('viewer')\n";
    Gtk::Window parent;
    parent.present();
    int cancels = 0;
    auto viewer = std::make_shared<VelmoraFileViewerViewController>(coordinator, file, [&] { ++cancels; });
    auto shown = ui::present(parent, viewer, ui::PresentationStyle::sheet);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && viewer->textView().get_height() > 0; }, 10000));

    auto buffer = viewer->textView().get_buffer();
    EXPECT_EQ(std::string(buffer->get_text()), file.script);
    EXPECT_FALSE(viewer->textView().get_editable());
    // The label's text must be the full name, even where the bar has no room to draw it.
    EXPECT_EQ(std::string(viewer->titleLabel().get_text()), file.name);
    EXPECT_TRUE(viewer->importButton().get_visible());
    EXPECT_FALSE(viewer->activityIndicator().get_visible());
    test::runMainLoopUntil([] { return false; }, 100);
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), png("file-viewer.png")));

    test::click(viewer->importButton());
    EXPECT_FALSE(viewer->importButton().get_visible()) << "the button goes at the first tap";
    EXPECT_TRUE(viewer->activityIndicator().get_spinning());
    // The queue is drained first, then the loop turns so that work handed back to the main thread
    // can run. The file is checked after both.
    queue->waitUntilAllOperationsAreFinished();
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_TRUE(std::filesystem::exists(ScriptDocumentLocator::preferredDirectoryURL() / (file.name + ".js")));

    test::click(viewer->cancelButton());
    EXPECT_EQ(cancels, 1);
    shown->dismiss();
}

// A minified script is one line of megabytes: laid out whole, it held the window for
// seconds and drew its glyphs over each other. The viewer shows the line's start; the
// import still takes the whole script.
TEST_F(Screens, TheFileViewerShowsTheStartOfAVeryLongLineAndImportsItWhole) {
    ScriptDocumentLocator::ensureDirectoryExists();
    auto queue = std::make_shared<platform::OperationQueue>(1);
    VelmoraFile file;
    file.name = "Minified";
    // 3 shifted left by 20 is 3,145,728 digits; with "var a=" and ";" the line has 3,145,735
    // bytes. All are ASCII, so byte counts equal character counts in the expected text below.
    const std::string line = "var a=" + std::string(3 << 20, '1') + ";";
    file.script = "// minified\n" + line + "\n";
    Gtk::Window parent;
    parent.present();
    auto viewer = std::make_shared<VelmoraFileViewerViewController>(ImportScriptCoordinator::create(queue), file, [] {});
    auto shown = ui::present(parent, viewer, ui::PresentationStyle::sheet);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && viewer->textView().get_height() > 0; }, 10000));
    // The limit applies per line: the short first line stays whole, the long one is cut and
    // followed by the number of characters left out, and its line break survives.
    EXPECT_EQ(std::string(viewer->textView().get_buffer()->get_text()),
              "// minified\n" + line.substr(0, kMaximumShownLineCharacters) + " … (" +
                  std::to_string(line.size() - kMaximumShownLineCharacters) + " more characters)\n");

    test::click(viewer->importButton());
    queue->waitUntilAllOperationsAreFinished();
    test::runMainLoopUntil([] { return false; }, 100);
    // Under the header the import writes: the script, every character of it.
    const std::string imported = test::readFile(ScriptDocumentLocator::preferredDirectoryURL() / "Minified.js");
    // Only the end is compared, as a header comes first; the leading line break requires the
    // script to start on a line of its own. The size in the message hints at a cut-off import.
    EXPECT_TRUE(imported.ends_with("\n" + file.script)) << imported.size() << " bytes";
    shown->dismiss();
}

}  // namespace
}  // namespace velmora
