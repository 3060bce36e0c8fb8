// The What's New screen's rows and title fading, and the export-file viewer's import:
// one import per viewer, the delegate first and the caller second, silent imports
// heard by nobody.

#include "Velmora/fileviewer/model/VelmoraFileViewer.h"
#include "Velmora/whatsnewscreen/model/WhatsNewViewModel.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Follows decoded notes into rows: the type picks the label and its colour, and the text becomes
// markup with links.
TEST(WhatsNewViewModel, RowsCarryTheirLabelColourAndLinks) {
    auto text = WhatsNewText::decode(R"({"version": "1.0.0", "sections": [
        {"title": "Highlights", "body": [
            {"type": "new", "text": "Widgets <b>now</b> refresh."},
            {"type": "general", "text": "See https://velmora.app/notes."}]},
        {"title": "Empty", "body": []},
        {"body": [{"type": "bugfix", "text": "Fixed"}, {"type": "deprecated", "text": "Old"}, {"type": "removed", "text": "Gone"}]}]})");
    WhatsNewViewModel model(text, true);
    ASSERT_EQ(model.sections().size(), 3u);
    EXPECT_EQ(model.sections()[0].header, "Highlights");
    EXPECT_EQ(model.sections()[1].header, "Empty");
    EXPECT_TRUE(model.sections()[1].rows.empty());
    // A section without a title has no header at all, rather than an empty one.
    EXPECT_FALSE(model.sections()[2].header);

    const auto& added = model.sections()[0].rows[0];
    EXPECT_EQ(added.label, "New");
    EXPECT_EQ(added.labelColor, "blue");
    // Tags in the notes are escaped, so the bold tag appears as typed instead of changing the
    // font. Only the label's span and the links are real markup.
    EXPECT_EQ(added.markup, "<span foreground=\"#007AFF\" weight=\"medium\">New: </span>Widgets &lt;b&gt;now&lt;/b&gt; refresh.");
    const auto& general = model.sections()[0].rows[1];
    // The general type has no label, so its markup starts directly with the text.
    EXPECT_FALSE(general.label);
    EXPECT_EQ(general.markup, "See <a href=\"https://velmora.app/notes\">https://velmora.app/notes</a>.");
    std::vector<std::optional<std::string>> colors;
    for (const auto& row : model.sections()[2].rows) colors.push_back(row.labelColor);
    // In row order: bugfix is green, deprecated is warning and removed is destructive.
    EXPECT_EQ(colors, (std::vector<std::optional<std::string>>{"green", "warning", "destructive"}));
}

// Zero counts as visible and anything below it as hidden. The state before the first didScroll is
// hidden as well, so a new model differs from one told it is at 0.
TEST(WhatsNewViewModel, TheTitleViewShowsFromTheTopDown) {
    WhatsNewViewModel model(WhatsNewText::decode(R"({"version": "1.0.0", "sections": []})"), false);
    EXPECT_FALSE(model.titleViewVisible()) << "hidden before any scroll";
    model.didScroll(0);
    EXPECT_TRUE(model.titleViewVisible());
    model.didScroll(-4);
    EXPECT_FALSE(model.titleViewVisible());
    model.didScroll(120);
    EXPECT_TRUE(model.titleViewVisible());
    EXPECT_FALSE(model.showsCloseButton());
}

TEST(FindLinks, KeepsSentencePunctuationOut) {
    // Each pair is a start and an end just past the link: the 12 characters from offset 2 end at
    // 14, where the comma stands.
    EXPECT_EQ(findLinks("a http://x.y/z, b"), (std::vector<std::pair<std::size_t, std::size_t>>{{2, 14}}));
    // A scheme followed by a space has no address and gives no link.
    EXPECT_TRUE(findLinks("https:// nothing").empty());
}

// The completions in the test below write to the same list, which makes the order between delegate
// and caller visible.
class RecordingDelegate : public ImportScriptCoordinatorDelegate {
public:
    std::vector<std::string> heard;
    void importScriptCoordinatorDidImport(ImportScriptCoordinator&, const FileRepresentationPtr& file) override {
        heard.push_back("imported " + file->fileName());
    }
    void importScriptCoordinatorDidFail(ImportScriptCoordinator&, std::exception_ptr) override { heard.push_back("failed"); }
};

// The glyph name is deliberately unknown, so a viewer built from this file has to use its fallback
// icon.
VelmoraFile sample(const std::string& name) {
    VelmoraFile file;
    file.name = name;
    file.icon = {"blue", "no-such-glyph"};
    file.script = "log('hi')\n";
    return file;
}

TEST(ImportScriptCoordinator, TellsTheDelegateFirstAndTheCallerSecondInQueueOrder) {
    ScriptDocumentLocator::ensureDirectoryExists();
    // One operation at a time, so that the imports finish in the order they were added and the
    // expected list is fixed.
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
    // Has neither a completion nor a delegate event, so it must leave no trace in the list and
    // does not count towards done.
    coordinator->importScript(std::make_shared<ImportVelmoraFileOperation>(sample("Silent")), true);
    // Reading a path that doesn't exist makes the operation fail: the completion gets an error,
    // and "failed" is the delegate's entry alone.
    coordinator->importScript(std::make_shared<ImportVelmoraFileOperation>(std::filesystem::path("/nonexistent.velmora")), false,
                              [&](std::exception_ptr error) {
                                  EXPECT_TRUE(error);
                                  ++done;
                              });
    // Four imports are queued but only three have completions, hence 3.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return done == 3; }, 10000));
    queue->waitUntilAllOperationsAreFinished();
    // Leaves time for a late or surplus notification to arrive, which the exact comparison below
    // would then catch.
    test::runMainLoopUntil([] { return false; }, 50);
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
    // Called before the main loop has turned, so the first import has not been reported as
    // finished. This call must not start another.
    viewer.importScript([&] { ++changes; });
    // Checked before the loop runs: the button gives way to the activity display during the call
    // itself, not when the import ends.
    EXPECT_FALSE(viewer.showsImportButton());
    EXPECT_TRUE(viewer.showsActivity());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return changes == 2; }, 10000));
    // The queue must be empty before a missing file proves anything, since a second import could
    // otherwise still be waiting to write its copy.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(std::filesystem::exists(ScriptDocumentLocator::preferredDirectoryURL() / "Viewer Script.js"));
    EXPECT_FALSE(std::filesystem::exists(ScriptDocumentLocator::preferredDirectoryURL() / "Viewer Script 2.js"));
}

}  // namespace
}  // namespace velmora
