// The desktop host shows each configured widget and reloads it when a reload request
// arrives, each request drawn by a child process.

#include "VelmoraKit/widgets/WidgetCenter.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/GRef.h"
#include "support/TestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

// The host and its display, in a process group of their own so both end together.
class HostProcess {
public:
    HostProcess() {
        std::vector<std::string> args = {"xvfb-run", "-a", VELMORA_WIDGET_EXECUTABLE};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        GError* error = nullptr;
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        started_ = g_spawn_async(nullptr, argv.data(), nullptr,
                                 GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
                                 [](gpointer) { setpgid(0, 0); }, nullptr, &pid_, &error);
        if (error) g_error_free(error);
    }
    ~HostProcess() {
        if (started_) kill(-pid_, SIGTERM);
    }
    bool started() const { return started_; }

private:
    bool started_ = false;
    GPid pid_ = 0;
};

// Waits for a file change made by another process: nothing wakes this process's main
// loop then, so a short tick lets the condition be looked at again.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    guint tick = g_timeout_add(50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool result = test::runMainLoopUntil(done, timeoutMs);
    g_source_remove(tick);
    return result;
}

std::optional<long long> modified(const std::filesystem::path& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

TEST(DesktopWidgetHost, ShowsConfiguredWidgetsAndReloadsOnRequest) {
    if (!GCharPtr(g_find_program_in_path("xvfb-run"))) GTEST_SKIP() << "xvfb-run is not installed";
    auto scripts = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Documents";
    std::filesystem::create_directories(scripts);
    test::writeFile(scripts / "Clock.js",
                    "const w = new ListWidget(); w.addText('Clock'); w.url = 'https://example.com'; Script.setWidget(w)");
    WidgetCenter::saveConfigurations({{WidgetFamily::systemMedium, "Clock", std::nullopt}});
    auto drawn = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "velmora" / "widgets" / "0";

    HostProcess host;
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(waitFor([&] { return modified(drawn / "links.json").has_value(); }, 30000))
        << "the first timeline was never drawn";
    auto links = nlohmann::json::parse(test::readFile(drawn / "links.json"));
    EXPECT_EQ(links["widgetURL"], "velmora://widget/openURL?url=https%3A%2F%2Fexample%2Ecom");
    auto first = modified(drawn / "entry.png");
    ASSERT_TRUE(first);

    WidgetCenter::reloadTimelines(WidgetKind::runScript);
    EXPECT_TRUE(waitFor([&] { return modified(drawn / "entry.png") != first; }, 30000))
        << "the reload request did not reach the host";
}

// A file that lists more widgets than the bound opens only the first ones: each widget is
// a window and a child process, and thousands of them took the desktop down. The folders
// are made as the widgets open, all in one go, so once the last shown one is there the
// next would be too.
TEST(DesktopWidgetHost, OpensNoMoreWidgetsThanTheBound) {
    if (!GCharPtr(g_find_program_in_path("xvfb-run"))) GTEST_SKIP() << "xvfb-run is not installed";
    const std::size_t bound = WidgetCenter::maximumShownWidgets;
    WidgetCenter::saveConfigurations(
        std::vector<WidgetConfiguration>(bound + 4, {WidgetFamily::systemSmall, std::nullopt, std::nullopt}));
    auto widgets = std::filesystem::path(std::getenv("XDG_CACHE_HOME")) / "velmora" / "widgets";
    std::filesystem::remove_all(widgets);

    HostProcess host;
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(widgets / std::to_string(bound - 1)); }, 30000))
        << "the widgets within the bound were never opened";
    EXPECT_FALSE(std::filesystem::exists(widgets / std::to_string(bound)));
}

}  // namespace
}  // namespace velmora
