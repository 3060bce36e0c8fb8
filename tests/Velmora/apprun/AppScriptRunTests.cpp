// The runs the app's screens start: what every app run is given, what its screen
// hears, and the widgets reloaded after it.

#include "Velmora/apprun/model/AppScriptRun.h"

#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/widgets/WidgetCenter.h"
#include "VelmoraKit/runtime/RuntimeTestSupport.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace velmora {
namespace {

// What the screen hears, in order: "log:…", "warn:…", "error:…", "end:<text>" or "end:nil".
struct ScreenEvents : AppScriptRunDelegate {
    std::vector<std::string> events;
    int ends = 0;
    void appScriptRunDidLog(LogMessage::Level level, const std::string& m) override {
        static const char* const kinds[] = {"log:", "warn:", "error:"};
        events.push_back(kinds[int(level)] + m);
    }
    void appScriptRunDidFinish(const std::optional<std::string>& error) override {
        ++ends;
        events.push_back("end:" + error.value_or("nil"));
    }
};

TEST(AppScriptRun, RunsInTheAppNamedAfterItsFileWithItsArgumentsAndHooks) {
    const auto folder = test::makeTempDir("app-run");
    auto hooks = std::make_shared<test::RecordingHooks>();
    ScreenEvents screen;
    AppScriptRun run;
    run.setDelegate(&screen);
    RunArguments arguments;
    arguments.queryParameters = {{"city", "Oslo"}};
    arguments.widgetParameter = "small";
    run.start("log([config.runsInApp, config.runsFromHomeScreen, Script.name(), args.queryParameters.city,"
              " args.widgetParameter, args.notification].join(' '))\n"
              "console.warn('careful'); logError('broken'); Script.complete()",
              ScriptFileInfo::forFile(folder / "Weather.js"), arguments, true, hooks);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen.ends > 0; }));
    EXPECT_EQ(screen.events, (std::vector<std::string>{"log:true true Weather Oslo small ", "warn:careful",
                                                       "error:broken", "end:nil"}));
    EXPECT_EQ(hooks->completions, 1);

    // Nothing of the first run's request reaches the next one.
    screen.events.clear();
    run.start("log(JSON.stringify(args.queryParameters) + ' ' + args.widgetParameter + ' ' + config.runsFromHomeScreen)",
              ScriptFileInfo{}, {}, false, hooks);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen.ends > 1; }));
    EXPECT_EQ(screen.events, (std::vector<std::string>{"log:{} null false", "end:nil"}));
    run.setDelegate(nullptr);
}

// The run is its screen's one log sink: the lines its run context logs (a file that does
// not exist) come with the script's own, in their place, and so do lines the context
// logs after the run (a web page's console).
TEST(AppScriptRun, TheRunContextsLinesReachTheScreenInTheScriptsOrder) {
    auto hooks = std::make_shared<test::RecordingHooks>();
    ScreenEvents screen;
    AppScriptRun run;
    run.setDelegate(&screen);
    run.start("log('first'); FileManager.local().readString('/nonexistent/velmora/file.txt'); log('second')",
              ScriptFileInfo{}, {}, false, hooks);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return screen.ends > 0; }));
    ASSERT_EQ(screen.events.size(), 4u) << testing::PrintToString(screen.events);
    EXPECT_EQ(screen.events[0], "log:first");
    EXPECT_EQ(screen.events[1].rfind("warn:", 0), 0u) << screen.events[1];
    EXPECT_NE(screen.events[1].find("file.txt"), std::string::npos) << screen.events[1];
    EXPECT_EQ(screen.events[2], "log:second");
    EXPECT_EQ(screen.events[3], "end:nil");

    screen.events.clear();
    hooks->logErrorMessage("late");
    EXPECT_EQ(screen.events, (std::vector<std::string>{"error:late"}));
    run.setDelegate(nullptr);
}

TEST(AppScriptRun, AnEndedRunReloadsTheWidgetsThatShowItsScript) {
    const auto folder = test::makeTempDir("app-run-widgets");
    WidgetConfiguration weather;
    weather.scriptFileName = "Weather";
    WidgetCenter::saveConfigurations({weather});
    struct Case {
        const char* name;
        ScriptFileInfo file;
        const char* source;
        bool reloads;
    };
    const Case cases[] = {
        {"a run of the shown script", ScriptFileInfo::forFile(folder / "Weather.js"), "log(1)", true},
        {"a failed run of the shown script", ScriptFileInfo::forFile(folder / "Weather.js"), "throw new Error('x')", true},
        {"a run of another script", ScriptFileInfo::forFile(folder / "News.js"), "log(1)", false},
        {"a run of unsaved text", ScriptFileInfo{}, "log(1)", false},
    };
    // Whether the reload was asked for by the time the screen hears of the end.
    struct Watch : ScreenEvents {
        bool reloaded = false;
        void appScriptRunDidFinish(const std::optional<std::string>& error) override {
            reloaded = std::filesystem::exists(WidgetCenter::reloadRequestsFile());
            ScreenEvents::appScriptRunDidFinish(error);
        }
    };
    for (const auto& c : cases) {
        std::filesystem::remove(WidgetCenter::reloadRequestsFile());
        Watch screen;
        AppScriptRun run;
        run.setDelegate(&screen);
        run.start(c.source, c.file, {}, false, nullptr);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return screen.ends > 0; })) << c.name;
        EXPECT_EQ(screen.reloaded, c.reloads) << c.name;
        run.setDelegate(nullptr);
    }
    WidgetCenter::saveConfigurations({});
}

// Every screen of the app runs through here (a tile, a link, the script screen), so every
// run that ends without error counts towards the review request, and only such a run.
TEST(AppScriptRun, ARunWithoutErrorCountsTowardsTheReviewRequest) {
    struct Case {
        const char* name;
        const char* source;
        unsigned counted;
    };
    const Case cases[] = {
        {"a run to its end", "log(1)", 1},
        {"a run that only logged an error", "logError('careful')", 1},
        {"a run that waited for a promise", "await new Promise(r => Timer.schedule(10, false, r))", 1},
        {"a thrown error", "throw new Error('x')", 0},
        {"a rejected promise it waited for", "await Promise.reject(new Error('x'))", 0},
    };
    auto successfulRuns = [] { return AppEventsStore(platform::UserDefaults::appGroup()).scriptsSuccessfullyRunSinceLastReviewPrompt(); };
    for (const auto& c : cases) {
        const auto before = successfulRuns();
        ScreenEvents screen;
        AppScriptRun run;
        run.setDelegate(&screen);
        run.start(c.source, ScriptFileInfo{}, {}, false, nullptr);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return screen.ends > 0; })) << c.name;
        EXPECT_EQ(successfulRuns() - before, c.counted) << c.name;
        run.setDelegate(nullptr);
    }
}

}  // namespace
}  // namespace velmora
