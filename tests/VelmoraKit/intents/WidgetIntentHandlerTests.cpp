// The intents that configure, bookmark for and refresh widgets.

#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"
#include "VelmoraKit/storage/FileBookmarksStore.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace velmora::intents {
namespace {

// The script with an unknown glyph must still be offered with an image, not dropped or left
// without one.
TEST(WidgetConfigurationIntent, OffersEveryScriptWithItsIcon) {
    auto folder = test::makeTempDir("scripts");
    for (std::string name : {"Weather", "Calendar", "Unknown Glyph"})
        test::writeFile(folder / (name + ".js"), "// icon-color: deep-blue; icon-glyph: " +
                                                     std::string(name == "Unknown Glyph" ? "no-such-glyph" : "magic") +
                                                     ";\nlog(1)\n");
    std::optional<std::vector<ScriptFileOption>> options;
    std::optional<std::string> error;
    int calls = 0;
    // The callback has to run before the call returns: its results are checked right away, without
    // running the main loop.
    RunScriptWidgetConfigurationIntentHandler().provideScriptFileOptionsCollection(folder, [&](auto o, auto e) {
        options = std::move(o);
        error = std::move(e);
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(options) << error.value_or("");
    // Names are gathered in a set because the order in which the scripts are offered is not part
    // of the check.
    std::set<std::string> names;
    for (const auto& option : *options) {
        // Guards the dereferences below. The identifier and the display text must both equal the
        // file name, which comes without its .js extension.
        ASSERT_TRUE(option.scriptFile.fileName);
        EXPECT_EQ(option.scriptFile.identifier, *option.scriptFile.fileName);
        EXPECT_EQ(option.scriptFile.display, *option.scriptFile.fileName);
        ASSERT_TRUE(option.image) << option.scriptFile.display;
        EXPECT_EQ(option.image->pixelWidth(), 30);
        names.insert(*option.scriptFile.fileName);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Weather", "Calendar", "Unknown Glyph"}));

    // A folder that cannot be listed gives the error and no options.
    options.reset();
    // The list from the first call was cleared just above; otherwise it could not be told from
    // options delivered by this call.
    RunScriptWidgetConfigurationIntentHandler().provideScriptFileOptionsCollection(folder / "missing", [&](auto o, auto e) {
        options = std::move(o);
        error = std::move(e);
    });
    EXPECT_FALSE(options);
    EXPECT_TRUE(error);
}

TEST(CreateFileBookmarkIntent, ResolvesNameAndLocationThenStoresForSiri) {
    CreateFileBookmarkIntentHandler handler;
    struct NameCase {
        std::optional<std::string> name;
        ResolutionResult result;
    };
    // Only a missing name is unsupported. An empty name and one with spaces around it both succeed
    // and come back unchanged, without trimming.
    for (const auto& c : {NameCase{"Documents", ResolutionResult::success}, NameCase{"", ResolutionResult::success},
                          NameCase{" spaced ", ResolutionResult::success}, NameCase{std::nullopt, ResolutionResult::unsupported}}) {
        CreateFileBookmarkIntent intent;
        intent.name = c.name;
        std::optional<CreateFileBookmarkIntentHandler::NameResolution> resolution;
        handler.resolveName(intent, [&](auto r) { resolution = r; });
        ASSERT_TRUE(resolution);
        EXPECT_EQ(resolution->result, c.result);
        if (c.name) EXPECT_EQ(resolution->name, *c.name) << "taken exactly as given";
        else EXPECT_EQ(resolution->unsupportedReason, 1);
    }

    auto folder = test::makeTempDir("bookmarked");
    CreateFileBookmarkIntent intent;
    std::optional<CreateFileBookmarkIntentHandler::LocationResolution> location;
    // The location is resolved in three stages: none at all, a file with content but no URL, and
    // the same file once its URL is set. Each call must replace the result of the one before.
    handler.resolveLocation(intent, [&](auto r) { location = r; });
    EXPECT_EQ(location->result, ResolutionResult::unsupported);
    EXPECT_EQ(location->unsupportedReason, 1);
    intent.location = IntentFile{"x.txt", std::nullopt, std::vector<uint8_t>{1}, std::nullopt};
    handler.resolveLocation(intent, [&](auto r) { location = r; });
    EXPECT_EQ(location->result, ResolutionResult::unsupported) << "a file without a file URL";
    // This is the folder's plain path without a file: scheme, and a folder is accepted as well as
    // a file.
    intent.location->fileURL = folder.string();
    handler.resolveLocation(intent, [&](auto r) { location = r; });
    EXPECT_EQ(location->result, ResolutionResult::success);

    intent.name = "Siri Folder";
    std::optional<int> code;
    handler.handle(intent, [&](int c) { code = c; });
    // The handler answers 4 once the bookmark is stored and, further down, 5 when it could not be
    // made.
    EXPECT_EQ(code, 4);
    // A store created on its own finds the bookmark, so it went into storage that the instances
    // share and not just into the handler. The source kept with it marks it as made by the intent.
    FileBookmarksStore store;
    EXPECT_TRUE(store.bookmark("Siri Folder"));
    EXPECT_EQ(store.source("Siri Folder"), FileBookmarkSource::siriIntent);

    // A location that cannot be bookmarked fails and stores nothing.
    intent.name = "Gone";
    intent.location->fileURL = (folder / "does-not-exist").string();
    // The code still holds 4 from the first call, so the 5 below also shows that the callback ran
    // again.
    handler.handle(intent, [&](int c) { code = c; });
    EXPECT_EQ(code, 5);
    EXPECT_FALSE(FileBookmarksStore().bookmark("Gone"));
}

}  // namespace
}  // namespace velmora::intents
