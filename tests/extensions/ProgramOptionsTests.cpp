// Every program a user runs answers --help, -h and --version on standard output with 0,
// before it reads input, opens a window or reaches a running instance (so neither a
// display nor a session bus is needed).

#include "ProcessRunner.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

// Sets or removes an environment variable for the test's children, and puts it back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = g_getenv(name)) old_ = old;
        if (value) g_setenv(name, value, TRUE);
        else g_unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_) g_setenv(name_, old_->c_str(), TRUE);
        else g_unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ProgramOptions, EveryProgramAnswersHelpAndVersion) {
    // Without a display or a session bus: an answer that needed one would fail or hang here.
    ScopedEnvironment noDisplay("DISPLAY", nullptr), noWayland("WAYLAND_DISPLAY", nullptr),
        noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    struct Case {
        const char* tool;
        const char* usage;  // how its usage starts
    } cases[] = {
        {"velmora", "usage: velmora [OPTION...]"},
        {"velmora-intents", "usage: velmora-intents [--no-windows] [INTENT.json]"},
        {"velmora-intents-ui", "usage: velmora-intents-ui [--dry-run]"},
        {"velmora-widget", "usage: velmora-widget timeline --family"},
        {"velmora-widget-host", "usage: velmora-widget"},
        {"velmora-run-script", "usage: velmora-run-script [--timeout SECONDS] FILE"},
        {"velmora-notification-agent", "usage: velmora-notification-agent"},
        {"velmora-resident", "usage: velmora --background"},
        {"velmora-thumbnails", "usage: velmora-thumbnails -s SIZE INPUT OUTPUT"},
        {"velmora-clipboard", "usage: velmora-clipboard copy text|image"},
    };
    for (const auto& c : cases) {
        for (const char* option : {"--help", "-h", "--version"}) {
            SCOPED_TRACE(std::string(c.tool) + " " + option);
            auto result = test::runTool(c.tool, {option}, "", std::chrono::seconds(30));
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            EXPECT_EQ(result.err, "");
            const std::string expected = std::string(option) == "--version" ? std::string(c.tool) + " (Velmora) " : c.usage;
            EXPECT_EQ(result.out.rfind(expected, 0), 0u) << result.out;
        }
    }
    // The widget's timeline command takes it among its options too.
    auto timeline = test::runTool("velmora-widget", {"timeline", "--family", "small", "--help"});
    EXPECT_EQ(timeline.exitStatus, 0) << timeline.err;
    EXPECT_EQ(timeline.out.rfind("usage: velmora-widget", 0), 0u) << timeline.out;
}

}  // namespace
}  // namespace velmora
