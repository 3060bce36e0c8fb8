// A notification a script schedules without awaiting it, at the very end of a headless
// run, is in the store once the program has ended: a run ends only after the store
// changes it started. The notification service answers from a bus of the test's own.

#include "PrivateNotificationBus.h"
#include "ProcessRunner.h"

#include "VelmoraKit/bridges/NotificationBridge.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace velmora {
namespace {

std::string scheduling(const std::string& title) {
    return "const n = new Notification(); n.title = '" + title + "'; n.schedule()";
}

TEST(HeadlessNotifications, ANotificationNotAwaitedIsStoredBeforeTheProgramEnds) {
    std::string error;
    const bool started = test::PrivateNotificationBus::start(error);
    struct StopBus {
        ~StopBus() { test::PrivateNotificationBus::stop(); }
    } stopBus;
    ASSERT_TRUE(started) << error;
    auto scripts = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "velmora" / "Documents";
    std::filesystem::create_directories(scripts);

    auto file = test::makeTempDir("schedules") / "Watcher.js";
    test::writeFile(file, scheduling("from velmora-run-script"));
    auto direct = test::runTool("velmora-run-script", {file.string()});
    EXPECT_EQ(direct.exitStatus, 0) << direct.out << direct.err;

    nlohmann::json intent = {{"intent", "RunScriptInlineIntent"}, {"script", scheduling("from an intent") + "; return 1"}};
    auto intentRun = test::runTool("velmora-intents", {"--no-windows"}, intent.dump());
    EXPECT_EQ(intentRun.exitStatus, 0) << intentRun.out << intentRun.err;

    test::writeFile(scripts / "WidgetWatcher.js", scheduling("from a widget") + "; Script.setWidget(new ListWidget())");
    auto widget = test::runTool("velmora-widget", {"timeline", "--family", "small", "--script", "WidgetWatcher"});
    EXPECT_EQ(widget.exitStatus, 0) << widget.out << widget.err;

    std::vector<std::string> titles;
    for (const auto& request : NotificationBridge::center()->pendingRequests()) titles.push_back(request.content.title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"from a widget", "from an intent", "from velmora-run-script"}));
}

}  // namespace
}  // namespace velmora
