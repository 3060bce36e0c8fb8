#include "Velmora/resident/ResidentAgent.h"

#include "extensions/notification-agent/LibnotifyNotifier.h"
#include "extensions/notification-agent/NotificationAgent.h"
#include "extensions/notification-agent/NotificationScriptRunner.h"
#include "extensions/clipboard/ClipboardPasteboard.h"
#include "extensions/notification-agent/WindowScreenFactory.h"
#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <gio/gio.h>

#include <cstdio>
#include <map>
#include <memory>

namespace velmora {
namespace {

// What runs while the resident holds the agent's name.
struct Resident {
    ResidentAgent::AppLauncher launchApp;
    GMainLoop* loop = nullptr;
    bool acquired = false;
    std::shared_ptr<LibnotifyNotifier> notifier;
    std::shared_ptr<NotificationScriptRunner> runner;
    std::unique_ptr<NotificationAgent> agent;

    // The app's own links go to the app, in its main window; others to the desktop.
    void open(const std::string& url) {
        if (url.rfind("velmora:", 0) == 0)
            launchApp({url});
        else
            openWithDesktop(url);
    }

    void start() {
        acquired = true;
        notifier = std::make_shared<LibnotifyNotifier>();
        // What a notification-run script copies reaches the desktop's clipboard, and what
        // it presents opens in a small window of its own; GTK starts with the first copy
        // or window.
        platform::Pasteboard::setGeneral(std::make_shared<DisplayPasteboard>());
        NotificationScriptRunner::Host host{std::make_shared<WindowScreenFactory>(openWithDesktop), &WindowScreenFactory::present,
                                            [this](const std::string& url) { open(url); }};
        runner = std::make_shared<NotificationScriptRunner>(ScriptsFolderLocator::create(), host, [](const std::string& line) {
            std::fprintf(stderr, "%s\n", line.c_str());
        });
        NotificationRoutes routes{
            [this](const std::string& name, const std::map<std::string, std::string>& parameters,
                   const platform::DeliveredNotification& clicked) { runner->run(name, clicked, parameters); },
            [this](const std::string& url) { open(url); }, openWithDesktop,
            // No window here: the app comes forward with its main window.
            [this] { launchApp({}); }};
        notifier->setActionHandler([routes](const platform::DeliveredNotification& clicked, const std::string& action) {
            handleNotificationResponse(clicked, action, routes);
        });
        agent = std::make_unique<NotificationAgent>(std::make_shared<platform::UserNotificationCenter>(),
                                                    std::make_shared<WallClock>(), notifier);
        agent->start();
    }
};

}  // namespace

int ResidentAgent::run(AppLauncher launchApp) {
    GRef<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), adopt);
    if (!connection) {
        std::fprintf(stderr, "velmora: no session bus: notifications cannot be shown.\n");
        return 1;
    }

    platform::MainQueue::markMainThread();
    // Web views in a script a click runs need the web engine started before that run's
    // engine: it starts then (with GTK and a display), not while the resident waits.
    VirtualMachineStart::setBeforeFirstVirtualMachine([] { VelmoraWebViewConfiguration::prepareProcess(); });
    Resident resident;
    resident.launchApp = std::move(launchApp);
    resident.loop = g_main_loop_new(nullptr, FALSE);
    const std::string busName = platform::BundleInfo::bundleIdentifier() + ".NotificationAgent";
    guint owner = g_bus_own_name_on_connection(
        connection.get(), busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection*, const char*, gpointer data) { static_cast<Resident*>(data)->start(); },
        [](GDBusConnection*, const char*, gpointer data) {
            // Another process of the session delivers (the app or a standalone agent), or
            // the session ends: either way nothing is left for the resident to do.
            g_main_loop_quit(static_cast<Resident*>(data)->loop);
        },
        &resident, nullptr);
    g_main_loop_run(resident.loop);
    g_bus_unown_name(owner);
    g_main_loop_unref(resident.loop);
    if (!resident.acquired) std::fprintf(stderr, "velmora: another process of this session delivers notifications.\n");
    return 0;
}

}  // namespace velmora
