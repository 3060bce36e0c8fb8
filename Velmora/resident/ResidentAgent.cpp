#include "Velmora/resident/ResidentAgent.h"

#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "desktop/delivery/ClickedScript.h"
#include "desktop/delivery/DeliveryHost.h"
#include "desktop/delivery/NotificationAgent.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <gio/gio.h>

#include <cstdio>

namespace velmora {

int ResidentAgent::run(AppLauncher launchApp) {
    GRef<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), adopt);
    if (!connection) {
        std::fprintf(stderr, "velmora: no session bus: notifications cannot be shown.\n");
        return 1;
    }

    platform::MainQueue::markMainThread();
    // A script a click runs runs in a process of its own; only when that process cannot
    // start does it run here, and web views in it need the web engine started before the
    // run's engine: it starts then (with GTK and a display), not while the resident waits.
    VirtualMachineStart::setBeforeFirstVirtualMachine([] { VelmoraWebViewConfiguration::prepareProcess(); });
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool acquired = false;
    DeliveryHost host({
        // The app's own links go to the app, in its main window; others to the desktop.
        .open =
            [&launchApp](const std::string& url) {
                if (url.rfind("velmora:", 0) == 0)
                    launchApp({url});
                else
                    openWithDesktop(url);
            },
        // A run link runs in the app, with the clicked notification, as when the app
        // delivered it: a script may show what the app shows.
        .openRunLink = runLinksInTheApp(launchApp),
        // No window here: the app comes forward with its main window.
        .bringForward = [&launchApp] { launchApp({}); },
        .runsClickedScriptsApart = true,
    });
    host.claim(
        connection.get(), DeliveryHost::Claim::refuseIfTaken, [&] { acquired = true; },
        // Another process of the session delivers (the app or a standalone agent), or the
        // session ends: either way nothing is left for the resident to do.
        [&] { g_main_loop_quit(loop); });
    g_main_loop_run(loop);
    host.stop();
    g_main_loop_unref(loop);
    if (!acquired) std::fprintf(stderr, "velmora: another process of this session delivers notifications.\n");
    return 0;
}

}  // namespace velmora
