// The bookmark and refresh intents through velmora-intents.

#include "ProcessRunner.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

using nlohmann::json;

namespace velmora {
namespace {

// The response; a failure response (code 5 here) ends the executable with 1.
json answer(const json& intent) {
    auto result = test::runTool("velmora-intents", {}, intent.dump());
    json response = json::parse(result.out, nullptr, false);
    // The object check comes first because value() throws on anything else, including the
    // discarded result of unreadable output.
    const bool failed = response.is_object() && response.value("code", 0) == 5;
    // {"code": 5} must come with exit status 1 and {"code": 4} with 0.
    EXPECT_EQ(result.exitStatus, failed ? 1 : 0) << result.err;
    return response;
}

TEST(WidgetIntentsExecutableTest, RefreshingAsksTheWidgetHostToReload) {
    auto reloads = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Library" / "WidgetReloads.json";
    // Removes an earlier request, so the file found below can only come from this run.
    std::filesystem::remove(reloads);
    EXPECT_EQ(answer({{"intent", "RefreshAllWidgetsIntent"}}), (json{{"code", 4}}));
    // Fatal, as the next line would have nothing to parse without the file.
    ASSERT_TRUE(std::filesystem::exists(reloads));
    EXPECT_EQ(json::parse(test::readFile(reloads))["kind"], "RunScriptWidget");
}

TEST(WidgetIntentsExecutableTest, BookmarksAreStoredOnlyForAResolvedNameAndLocation) {
    auto folder = test::makeTempDir("bookmark");
    std::string uri = "file://" + folder.string();
    // The one complete request, with a name and an existing folder. Those after it each spoil one
    // part: no name, no location, then a path that does not exist.
    EXPECT_EQ(answer({{"intent", "CreateFileBookmarkIntent"}, {"name", "Work"}, {"location", {{"fileURL", uri}}}}),
              (json{{"code", 4}}));
    EXPECT_EQ(answer({{"intent", "CreateFileBookmarkIntent"}, {"location", {{"fileURL", uri}}}}), (json{{"code", 5}}));
    EXPECT_EQ(answer({{"intent", "CreateFileBookmarkIntent"}, {"name", "Nowhere"}}), (json{{"code", 5}}));
    EXPECT_EQ(answer({{"intent", "CreateFileBookmarkIntent"},
                      {"name", "Gone"},
                      {"location", {{"fileURL", uri + "/missing"}}}}),
              (json{{"code", 5}}));
}

}  // namespace
}  // namespace velmora
