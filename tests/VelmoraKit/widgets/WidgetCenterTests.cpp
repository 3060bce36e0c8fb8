// Reload requests for the desktop host, from the refresh intent and after script runs.

#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/widgets/WidgetCenter.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

std::optional<nlohmann::json> reloadRequest() {
    auto path = WidgetCenter::reloadRequestsFile();
    if (!std::filesystem::exists(path)) return std::nullopt;
    return nlohmann::json::parse(test::readFile(path));
}

TEST(WidgetCenter, ReloadsOnlyWhenAWidgetShowsTheScript) {
    std::filesystem::remove(WidgetCenter::reloadRequestsFile());
    WidgetCenter::saveConfigurations({{WidgetFamily::systemSmall, "Weather", std::nullopt},
                                      {WidgetFamily::systemLarge, std::nullopt, std::nullopt},
                                      {WidgetFamily::systemMedium, "Weather", "Berlin"}});
    auto configurations = WidgetCenter::currentConfigurations();
    ASSERT_EQ(configurations.size(), 3u);
    EXPECT_EQ(configurations[2].parameter, "Berlin");
    EXPECT_FALSE(configurations[1].scriptFileName);

    WidgetCenter::reloadAllTimelinesIfWidgetConfiguredForScript("Calendar");
    EXPECT_FALSE(reloadRequest()) << "no widget shows that script";
    WidgetCenter::reloadAllTimelinesIfWidgetConfiguredForScript("Weather");
    auto request = reloadRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["kind"], "RunScriptWidget");
}

// A widget of a script whose file name is no UTF-8 made the whole write throw (JSON
// holds text only), so no widget was stored and the host ended.
TEST(WidgetCenter, AScriptNameThatIsNoTextIsStoredAsItIsShown) {
    ASSERT_NO_THROW(WidgetCenter::saveConfigurations({{WidgetFamily::systemSmall, "Weather", std::nullopt},
                                                      {WidgetFamily::systemMedium, std::string("bad\xFF\xFE"), "p"}}));
    auto configurations = WidgetCenter::currentConfigurations();
    ASSERT_EQ(configurations.size(), 2u);
    EXPECT_EQ(configurations[0].scriptFileName, "Weather");
    EXPECT_EQ(configurations[1].scriptFileName, "bad\uFFFD\uFFFD");
    EXPECT_EQ(configurations[1].parameter, "p");
}

// The configuration intent lists such a script under the name shown for it, and keeps
// the bytes that find its file.
TEST(WidgetCenter, TheScriptOptionOfANameThatIsNoTextShowsItAsText) {
    const auto path = test::testHome() / "bad\xFF\xFE.js";
    test::writeFile(path, "log(1)\n");
    FileRepresentation file(path);
    auto option = intents::RunScriptWidgetConfigurationIntentHandler::makeScriptFile(file);
    EXPECT_EQ(option.scriptFile.display, "bad\uFFFD\uFFFD");
    EXPECT_EQ(option.scriptFile.fileName, "bad\xFF\xFE");
}

TEST(WidgetCenter, TheRefreshIntentAsksForAReloadAndSucceedsEvenWithoutWidgets) {
    std::filesystem::remove(WidgetCenter::configurationsFile());
    std::filesystem::remove(WidgetCenter::reloadRequestsFile());
    std::optional<int> code;
    intents::RefreshAllWidgetsIntentHandler().handle({}, [&](int c) { code = c; });
    EXPECT_EQ(code, 4);
    auto request = reloadRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ((*request)["kind"], WidgetKind::runScript);
}

TEST(WidgetCenter, UnreadableConfigurationsAreSkipped) {
    test::writeFile(WidgetCenter::configurationsFile(),
                    R"([{"family": "small", "script": "A"}, {"family": "huge"}, 7, {"script": "B"}, {"family": "large"}])");
    auto configurations = WidgetCenter::currentConfigurations();
    ASSERT_EQ(configurations.size(), 2u);
    EXPECT_EQ(configurations[0].scriptFileName, "A");
    EXPECT_EQ(configurations[1].family, WidgetFamily::systemLarge);
    test::writeFile(WidgetCenter::configurationsFile(), "{not json");
    EXPECT_TRUE(WidgetCenter::currentConfigurations().empty());
}

// Where the app group's Library cannot be made (a read-only or full disk; here a file
// stands in its place) the refresh intent and the editor's reload after a run ended
// their process: the folder was made with the throwing call. Now there are no widgets
// to read and the reload request says on standard error that it could not be written.
// A file past the bound is not read whole (300 MB took the host to gigabytes): no widgets.
TEST(WidgetCenter, AConfigurationFileLargerThanTheBoundReadsAsNoWidgets) {
    WidgetCenter::saveConfigurations({{WidgetFamily::systemSmall, "Weather", std::nullopt}});
    ASSERT_EQ(WidgetCenter::currentConfigurations().size(), 1u);
    std::filesystem::resize_file(WidgetCenter::configurationsFile(), WidgetCenter::maximumConfigurationsFileSize + 1);
    EXPECT_TRUE(WidgetCenter::currentConfigurations().empty());
    std::filesystem::remove(WidgetCenter::configurationsFile());
}

TEST(WidgetCenter, ALibraryThatCannotBeMadeEndsNothing) {
    const auto library = WidgetCenter::configurationsFile().parent_path();
    const auto kept = library.parent_path() / "Library.kept";
    std::filesystem::rename(library, kept);
    test::writeFile(library, "not a folder");
    testing::internal::CaptureStderr();
    std::vector<WidgetConfiguration> configurations{{WidgetFamily::systemSmall, "Weather", std::nullopt}};
    std::optional<int> code;
    EXPECT_NO_THROW(configurations = WidgetCenter::currentConfigurations());
    EXPECT_NO_THROW(WidgetCenter::reloadAllTimelinesIfWidgetConfiguredForScript("Weather"));
    EXPECT_NO_THROW(intents::RefreshAllWidgetsIntentHandler().handle({}, [&](int c) { code = c; }));
    const auto said = testing::internal::GetCapturedStderr();
    std::filesystem::remove(library);
    std::filesystem::rename(kept, library);
    EXPECT_TRUE(configurations.empty());
    EXPECT_EQ(code, 4);
    EXPECT_NE(said.find("Widget centre: cannot write " + (library / "WidgetReloads.json").string()), std::string::npos)
        << said;
}

}  // namespace
}  // namespace velmora
