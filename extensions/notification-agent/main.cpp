// velmora-notification-agent: delivers scheduled notifications while no app window is
// open, and runs a notification's script when it is clicked. One agent per session: a
// second one finds the agent's bus name taken and ends.

#include "LibnotifyNotifier.h"
#include "NotificationAgent.h"
#include "NotificationScriptRunner.h"
#include "WindowScreenFactory.h"

#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "platform/BundleInfo.h"
#include "platform/MainQueue.h"

#include <gio/gio.h>

#include <cstdio>

using namespace velmora;

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    if (argc > 1) {
        std::fprintf(stderr, "usage: velmora-notification-agent\n");
        return 2;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const std::string busName = platform::BundleInfo::bundleIdentifier() + ".NotificationAgent";
    // Why the agent ends early: no session bus, or another agent owns the name.
    struct Ending {
        GMainLoop* loop;
        const char* reason = nullptr;
    } ending{loop};
    guint owner = g_bus_own_name(
        G_BUS_TYPE_SESSION, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, nullptr, nullptr,
        [](GDBusConnection* connection, const char*, gpointer data) {
            auto* state = static_cast<Ending*>(data);
            state->reason = connection ? "Another notification agent runs in this session."
                                       : "No session bus: notifications cannot be shown.";
            g_main_loop_quit(state->loop);
        },
        &ending, nullptr);

    auto center = std::make_shared<platform::UserNotificationCenter>();
    auto notifier = std::make_shared<LibnotifyNotifier>();
    // What a notification-run script presents opens in a small window of its own.
    NotificationScriptRunner::Host host{std::make_shared<WindowScreenFactory>(openWithDesktop), &WindowScreenFactory::present, openWithDesktop};
    auto runner = std::make_shared<NotificationScriptRunner>(ScriptsFolderLocator::create(), host, [](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
    });
    NotificationRoutes routes{[runner](const std::string& name, const std::map<std::string, std::string>& parameters,
                                       const platform::DeliveredNotification& n) { runner->run(name, n, parameters); },
                              openWithDesktop, openWithDesktop, {}};
    notifier->setActionHandler([routes](const platform::DeliveredNotification& n, const std::string& action) {
        handleNotificationResponse(n, action, routes);
    });
    NotificationAgent agent(center, std::make_shared<WallClock>(), notifier);
    agent.start();

    g_main_loop_run(loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(loop);
    if (ending.reason) std::fprintf(stderr, "%s\n", ending.reason);
    return ending.reason ? 1 : 0;
}
