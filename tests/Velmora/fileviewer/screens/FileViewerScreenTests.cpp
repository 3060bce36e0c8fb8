// The export-file viewer in a real window: what it shows, its one import, and a line
// too long to lay out.

#include "Velmora/fileviewer/VelmoraFileViewerScreen.h"
#include "Velmora/ui/Presentation.h"
#include "Velmora/ui/Style.h"
#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "support/ScreenPng.h"
#include "support/TestSupport.h"
#include "support/Display.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Opens the export-file viewer as a sheet over a parent window, works it through its buttons, and
// checks the widgets, the text shown and the file the import writes. The suite gets its display
// and style once, before either test makes a widget. Each test gives the screen a coordinator on a
// queue of its own and runs the main loop until the sheet is laid out; only then does it read
// contents and click. After an import the queue is drained first and the main loop run second, so
// that what the finished import posts back can arrive.
class Screens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::ensureDisplay());
        ui::installStyle(std::filesystem::path(VELMORA_TEST_RESOURCES_DIR) / "ui/velmora.css");
    }
};

TEST_F(Screens, TheFileViewerImportsOnceAndCancelDismisses) {
    ScriptDocumentLocator::ensureDirectoryExists();
    auto queue = std::make_shared<platform::OperationQueue>(1);
    auto coordinator = ImportScriptCoordinator::create(queue);
    VelmoraFile file;
    file.name = "A script whose name is much longer than the bar it has to fit in";
    file.icon = {"green", "rocket"};
    file.script = "// first line\nlog('viewer')\n";
    Gtk::Window parent;
    parent.present();
    int cancels = 0;
    auto viewer = std::make_shared<VelmoraFileViewerScreen>(coordinator, file, [&] { ++cancels; });
    auto shown = ui::present(parent, viewer, ui::PresentationStyle::sheet);
    // Being mapped is not enough: the text view has no height until it has been given its place in
    // the layout.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && viewer->textView().get_height() > 0; }, 10000));

    auto buffer = viewer->textView().get_buffer();
    EXPECT_EQ(std::string(buffer->get_text()), file.script);
    EXPECT_FALSE(viewer->textView().get_editable());
    // A GTK label returns its full text even when it is drawn shortened, so this holds however
    // little of the name fits.
    EXPECT_EQ(std::string(viewer->titleLabel().get_text()), file.name);
    EXPECT_TRUE(viewer->importButton().get_visible());
    EXPECT_FALSE(viewer->activityIndicator().get_visible());
    test::runMainLoopUntil([] { return false; }, 100);
    ASSERT_TRUE(ui::saveSnapshot(shown->window(), test::pngPath("file-viewer.png").string()));

    test::click(viewer->importButton());
    // No wait stands between the click and these two checks: the switch from button to spinner may
    // not depend on the import having finished.
    EXPECT_FALSE(viewer->importButton().get_visible()) << "the button goes at the first tap";
    EXPECT_TRUE(viewer->activityIndicator().get_spinning());
    queue->waitUntilAllOperationsAreFinished();
    test::runMainLoopUntil([] { return false; }, 100);
    EXPECT_TRUE(std::filesystem::exists(ScriptDocumentLocator::preferredDirectoryURL() / (file.name + ".js")));

    test::click(viewer->cancelButton());
    // Cancel is seen here through the callback given to the screen; the test dismisses the sheet
    // itself.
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
    // 3 << 20 is 3,145,728 digits; with "var a=" and ";" the line has 3,145,735 characters, all
    // ASCII, so bytes and characters agree in the count expected below.
    const std::string line = "var a=" + std::string(3 << 20, '1') + ";";
    file.script = "// minified\n" + line + "\n";
    Gtk::Window parent;
    parent.present();
    auto viewer = std::make_shared<VelmoraFileViewerScreen>(ImportScriptCoordinator::create(queue), file, [] {});
    auto shown = ui::present(parent, viewer, ui::PresentationStyle::sheet);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown->window().get_mapped() && viewer->textView().get_height() > 0; }, 10000));
    // Only the long line is cut: the short one before it and the closing newline stay as they are.
    // The note's number is 3,145,735 less kMaximumShownLineCharacters.
    EXPECT_EQ(std::string(viewer->textView().get_buffer()->get_text()),
              "// minified\n" + line.substr(0, kMaximumShownLineCharacters) + " … (" +
                  std::to_string(line.size() - kMaximumShownLineCharacters) + " more characters)\n");

    test::click(viewer->importButton());
    queue->waitUntilAllOperationsAreFinished();
    test::runMainLoopUntil([] { return false; }, 100);
    // Under the header the import writes: the script, every character of it.
    const std::string imported = test::readFile(ScriptDocumentLocator::preferredDirectoryURL() / "Minified.js");
    // Comparing the end leaves the header's wording free, and the "\n" in front makes the script
    // start on a line of its own. A failure prints the size, not megabytes of text.
    EXPECT_TRUE(imported.ends_with("\n" + file.script)) << imported.size() << " bytes";
    shown->dismiss();
}

}  // namespace
}  // namespace velmora
