// `velmora-notification-agent --run-clicked FILE` runs the script of a clicked
// notification in a process of its own. A script that never lets the main loop turn is
// stopped at the run's bound (shortened here through the engine's JSC_watchdog), the
// stop is on standard error, and the process ends, on both engine paths; a loop of
// awaits is stopped where the engine's internals are used (ExecutionTimeLimit.h).

#include "ProcessRunner.h"

#include "VelmoraKit/runcontexts/DeprecationWarning.h"
#include "desktop/delivery/ClickedScript.h"
#include "platform/AppGroup.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

// A record of a click on a notification that runs `script`, where the agent reads it.
std::string clickedRecord(const std::string& script) {
    ClickedScript clicked;
    clicked.scriptName = script;
    clicked.notification.request.identifier = "clicked";
    clicked.notification.date = 0;
    gchar* created = nullptr;
    const int descriptor = g_file_open_tmp("velmora-clicked-XXXXXX.json", &created, nullptr);
    EXPECT_GE(descriptor, 0);
    if (descriptor >= 0) close(descriptor);
    const std::string path = GCharPtr(created).get();
    test::writeFile(path, toJSON(clicked).dump());
    return path;
}

// Sets an environment variable for the processes started in its lifetime.
struct ChildEnvironment {
    const char* name;
    ChildEnvironment(const char* n, const char* value) : name(n) { g_setenv(name, value, TRUE); }
    ~ChildEnvironment() { g_unsetenv(name); }
};

TEST(NotificationAgentRun, AClickedScriptThatNeverPausesIsStoppedAndTheProcessEnds) {
    const auto scripts = platform::AppGroup::containerURL() / "Documents";
    test::writeFile(scripts / "Busy.js", "log('busy'); while (true) {}\n");
    test::writeFile(scripts / "Awaits.js", "log('awaiting'); for (;;) { await null }\n");
    const std::string stopped = "Error: The script was stopped because it ran for more than 1 seconds without a pause.";
    struct Case {
        const char* name;
        const char* script;
        const char* firstLine;
        bool onTheGLibPath;
    };
    const Case cases[] = {
        {"a busy loop", "Busy", "busy", false},
        {"a busy loop on the GLib path", "Busy", "busy", true},
        // The engine's public API cannot end a loop of awaits: not tried on that path.
        // The line logged before the loop is delivered whole before the stop ends the run.
        {"a loop of awaits", "Awaits", "awaiting", false},
    };
    ChildEnvironment bound("JSC_watchdog", "1000");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ChildEnvironment> glibPath;
        if (c.onTheGLibPath) glibPath.emplace("VELMORA_ENGINE_PUBLIC_API", "1");
        auto result = test::runTool("velmora-notification-agent", {"--run-clicked", clickedRecord(c.script)}, "",
                                    std::chrono::seconds(40));
        EXPECT_FALSE(result.killed) << "still running after " << result.seconds << " s";
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(std::string(c.firstLine) + "\nerror: " + stopped + "\n"), std::string::npos)
            << ::testing::PrintToString(result.err);
    }
}

// The run of a clicked notification logs what velmora-run-script logs of the same script:
// every line with its level marked, the run context's own lines (a file the script cannot
// read) among the script's, in the order the script caused them.
TEST(NotificationAgentRun, AClickedScriptsLogReadsAsTheHeadlessRunOfTheSameScript) {
    const auto scripts = platform::AppGroup::containerURL() / "Documents";
    test::writeFile(scripts / "Levels.js",
                    "log('plain line')\n"
                    "FileManager.local().readString(FileManager.local().documentsDirectory() + '/missing.txt')\n"
                    "logWarning('script warning')\n"
                    "console.error('script error')\n"
                    "console.logError('old error')\n"
                    "log('last line')\n");
    auto agent = test::runTool("velmora-notification-agent", {"--run-clicked", clickedRecord("Levels")}, "",
                               std::chrono::seconds(40));
    ASSERT_FALSE(agent.killed) << "still running after " << agent.seconds << " s";
    EXPECT_EQ(agent.exitStatus, 0) << agent.err;
    auto headless = test::runTool("velmora-run-script", {(scripts / "Levels.js").string()}, "", std::chrono::seconds(40));
    ASSERT_EQ(headless.exitStatus, 0) << headless.err;

    const std::string ended = "Script ended without error.\n";
    ASSERT_NE(headless.out.find(ended), std::string::npos) << headless.out;
    const std::string logged = headless.out.substr(0, headless.out.find(ended));
    EXPECT_EQ(agent.err, logged);
    // What both print, so that two equally wrong logs do not pass.
    const std::string deprecation = deprecationWarning("console.logError", "1.3", "Use console.error(message) instead.");
    EXPECT_EQ(logged,
              "plain line\n"
              "warning: missing.txt does not exist. Use fileExists(filePath) on a FileManager to check if a file exists.\n"
              "warning: script warning\n"
              "error: script error\n"
              "warning: " + deprecation + "\n"
              "error: old error\n"
              "last line\n");
}

}  // namespace
}  // namespace velmora
