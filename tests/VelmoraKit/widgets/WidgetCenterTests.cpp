// Reload requests for the desktop host, from the refresh intent and after script runs.

#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"
#include "VelmoraKit/storage/FileRepresentation.h"
#include "VelmoraKit/widgets/WidgetCenter.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "support/TestSupport.h"
#include "support/Unwritable.h"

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
// holds text only); then it was stored under the name shown for it, which found no
// script at the next start ("Script not found."). It is stored as shown, for a person
// reading the file, with its bytes escaped beside it, and read back as its own bytes;
// a name that is text stays stored as it always was.
TEST(WidgetCenter, AScriptNameThatIsNoTextRoundTripsThroughTheFile) {
    const std::vector<WidgetConfiguration> widgets{{WidgetFamily::systemSmall, "Weather 100%", std::nullopt},
                                                   {WidgetFamily::systemMedium, std::string("bad\xFF\xFE 5%"), "p"},
                                                   {WidgetFamily::systemLarge, std::string("\xE9t\xE9"), std::nullopt}};
    ASSERT_NO_THROW(WidgetCenter::saveConfigurations(widgets));
    EXPECT_EQ(WidgetCenter::currentConfigurations(), widgets);
    const auto stored = nlohmann::json::parse(test::readFile(WidgetCenter::configurationsFile()));
    EXPECT_EQ(stored[0], (nlohmann::json{{"family", "small"}, {"script", "Weather 100%"}}));
    EXPECT_EQ(stored[1], (nlohmann::json{{"family", "medium"}, {"script", "bad\uFFFD\uFFFD 5%"},
                                         {"scriptBytes", "bad%FF%FE 5%25"}, {"parameter", "p"}}));
    EXPECT_EQ(stored[2]["scriptBytes"], "%E9t%E9");
    // A file written before the bytes were kept still reads as it did.
    test::writeFile(WidgetCenter::configurationsFile(), R"([{"family": "small", "script": "bad\uFFFD"}])");
    EXPECT_EQ(WidgetCenter::currentConfigurations().at(0).scriptFileName, "bad\uFFFD");
}

// A list that cannot be written (a full or read-only disk) was said on standard error
// alone, and the host went on as if the widget were gone. The write now fails with the
// file and why, and leaves the file as it was.
TEST(WidgetCenter, AListThatCannotBeWrittenFailsAndLeavesTheFile) {
    WidgetCenter::saveConfigurations({{WidgetFamily::systemSmall, "Weather", std::nullopt}});
    const auto before = test::readFile(WidgetCenter::configurationsFile());
    test::Unwritable library(WidgetCenter::configurationsFile().parent_path());
    if (!library.holds()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    try {
        WidgetCenter::saveConfigurations({});
        ADD_FAILURE() << "the write succeeded";
    } catch (const WidgetCenterError& error) {
        EXPECT_NE(std::string(error.what()).find("Could not update the widgets in " + WidgetCenter::configurationsFile().string()),
                  std::string::npos) << error.what();
    }
    EXPECT_EQ(test::readFile(WidgetCenter::configurationsFile()), before);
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
