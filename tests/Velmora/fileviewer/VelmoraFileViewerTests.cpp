// The export-file viewer's import: one import per viewer, the delegate first and the
// caller second, silent imports heard by nobody.

#include "Velmora/fileviewer/model/VelmoraFileViewer.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Sends imports through an ImportScriptCoordinator and checks who hears of each result, in which
// order, and which files end up in the script directory. The delegate and the completions append
// to one list, so a single comparison settles the order between them. The tests run the main loop
// until a counter raised in the callbacks reaches its expected value, and wait for the queue
// before they look at the disk.
class RecordingDelegate : public ImportScriptCoordinatorDelegate {
public:
    std::vector<std::string> heard;
    void importScriptCoordinatorDidImport(ImportScriptCoordinator&, const FileRepresentationPtr& file) override {
        heard.push_back("imported " + file->fileName());
    }
    // Keeps only that a failure came; the error itself is checked in the caller's completion.
    void importScriptCoordinatorDidFail(ImportScriptCoordinator&, std::exception_ptr) override { heard.push_back("failed"); }
};

// The glyph is unknown on purpose: the viewer test needs it to reach the fallback.
VelmoraFile sample(const std::string& name) {
    VelmoraFile file;
    file.name = name;
    file.icon = {"blue", "no-such-glyph"};
    file.script = "log('hi')\n";
    return file;
}

TEST(ImportScriptCoordinator, TellsTheDelegateFirstAndTheCallerSecondInQueueOrder) {
    ScriptDocumentLocator::ensureDirectoryExists();
    auto queue = std::make_shared<platform::OperationQueue>(1);
    auto coordinator = ImportScriptCoordinator::create(queue);
    auto delegate = std::make_shared<RecordingDelegate>();
    coordinator->setDelegate(delegate);
    int done = 0;
    coordinator->importScript(std::make_shared<ImportVelmoraFileOperation>(sample("First")), false, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        delegate->heard.push_back("completion 1");
        ++done;
    });
    coordinator->importScript(std::make_shared<ImportVelmoraFileOperation>(sample("Second")), false, [&](std::exception_ptr) {
        delegate->heard.push_back("completion 2");
        ++done;
    });
    // Passes no completion, so four imports are queued but `done` stops at 3.
    coordinator->importScript(std::make_shared<ImportVelmoraFileOperation>(sample("Silent")), true);
    coordinator->importScript(std::make_shared<ImportVelmoraFileOperation>(std::filesystem::path("/nonexistent.velmora")), false,
                              [&](std::exception_ptr error) {
                                  EXPECT_TRUE(error);
                                  ++done;
                              });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done == 3; }, 10000));
    queue->waitUntilAllOperationsAreFinished();
    // The predicate is never true, so the loop runs its full 50 ms and a late or unwanted notice
    // still lands in the list before it is compared.
    test::runMainLoopUntil([] { return false; }, 50);
    // Five entries for four imports: two each for First and Second, none for Silent, and "failed"
    // for the missing path, whose completion counts but records nothing.
    EXPECT_EQ(delegate->heard, (std::vector<std::string>{"imported First", "completion 1", "imported Second", "completion 2", "failed"}));
    EXPECT_TRUE(std::filesystem::exists(ScriptDocumentLocator::preferredDirectoryURL() / "Silent.js")) << "silent imports still import";
}

TEST(VelmoraFileViewer, ImportsOnceAndFallsBackToMagicForAnUnknownGlyph) {
    ScriptDocumentLocator::ensureDirectoryExists();
    auto queue = std::make_shared<platform::OperationQueue>(1);
    auto coordinator = ImportScriptCoordinator::create(queue);
    VelmoraFileViewer viewer(coordinator, sample("Viewer Script"));
    EXPECT_EQ(viewer.title(), "Viewer Script");
    EXPECT_EQ(viewer.glyphUnicode(), std::string(ScriptIconGlyph::magic().unicode()));
    EXPECT_TRUE(viewer.showsImportButton());
    int changes = 0;
    viewer.importScript([&] { ++changes; });
    viewer.importScript([&] { ++changes; });
    // Checked before the loop runs again: the state changes within the call, not when the import
    // ends.
    EXPECT_FALSE(viewer.showsImportButton());
    EXPECT_TRUE(viewer.showsActivity());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return changes == 2; }, 10000));
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(std::filesystem::exists(ScriptDocumentLocator::preferredDirectoryURL() / "Viewer Script.js"));
    // A numbered copy would be the trace of a second import, so its absence shows that the second
    // call wrote nothing.
    EXPECT_FALSE(std::filesystem::exists(ScriptDocumentLocator::preferredDirectoryURL() / "Viewer Script 2.js"));
}

}  // namespace
}  // namespace velmora
