// velmora-notification-agent: delivers scheduled notifications while no app window is
// open, and runs a notification's script when its Show is clicked (a clicked run link
// runs in the app). One agent per session: a
// second one finds the agent's bus name taken and ends.
//
// `--run-clicked FILE` runs one clicked notification's script for the resident, which
// stays small by running none itself (DeliveryHost::Process::runsClickedScriptsApart).

#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "desktop/delivery/ClickedScript.h"
#include "desktop/delivery/DeliveryHost.h"
#include "desktop/delivery/NotificationAgent.h"
#include "desktop/delivery/WindowScreenFactory.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/ProgramOptions.h"
#include "platform/SiblingProgram.h"

#include <gio/gio.h>

#include <cstdio>
#include <string>

using namespace velmora;

namespace {

// The run of one clicked notification's script, for the resident: its links go where the
// resident's go (the app's own to the app, started beside this program; others to the
// desktop), and the process ends when the run no longer shows or holds anything.
int runClicked(const char* recordPath) {
    auto clicked = takeClickedScript(recordPath);
    if (!clicked) {
        std::fprintf(stderr, "velmora-notification-agent: %s is no clicked notification's record.\n", recordPath);
        return 2;
    }
    // Web views in the script need the web engine started before the run's engine.
    VirtualMachineStart::setBeforeFirstVirtualMachine([] { VelmoraWebViewConfiguration::prepareProcess(); });
    return DeliveryHost::runClickedScript(*clicked, {.open = [](const std::string& url) {
                                                        if (url.rfind("velmora:", 0) == 0)
                                                            platform::spawnSiblingProgram("velmora", {url});
                                                        else
                                                            openWithDesktop(url);
                                                    }});
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    // The name screen readers list this program's windows under; GTK says "Unnamed"
    // without one.
    g_set_prgname("velmora-notification-agent");
    if (argc == 2) {
        const char* usage =
            "usage: velmora-notification-agent\n"
            "\n"
            "Delivers scheduled notifications of scripts while the app does not run, and runs a\n"
            "notification's script when its Show is clicked; a clicked run link starts the app, which\n"
            "runs the script with the notification. One agent delivers per session: a second one\n"
            "ends with 1, as does one without a session bus.\n"
            "\n"
            "  -h, --help   show this text\n"
            "  --version    show the version\n"
            "\n"
            "The resident (`velmora --background`) starts it with `--run-clicked FILE` to run the script\n"
            "of a clicked notification; that is not meant to be started by hand.\n";
        if (auto status = platform::answerProgramOption(argv[1], "velmora-notification-agent", usage)) return *status;
    }
    if (argc == 3 && std::string(argv[1]) == "--run-clicked") return runClicked(argv[2]);
    if (argc > 1) {
        std::fprintf(stderr, "usage: velmora-notification-agent\nTry 'velmora-notification-agent --help' for more.\n");
        return 2;
    }
    GRef<GDBusConnection> connection(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), adopt);
    if (!connection) {
        std::fprintf(stderr, "No session bus: notifications cannot be shown.\n");
        return 1;
    }
    // Web views in a script a click runs need the web engine started before that run's
    // engine: it starts then (with GTK and a display), not while the agent waits.
    VirtualMachineStart::setBeforeFirstVirtualMachine([] { VelmoraWebViewConfiguration::prepareProcess(); });
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // For tests and bug reports: a PNG of the newest window, asked for over D-Bus
    // (org.gtk.Actions on the agent's object); nothing a user sees offers it.
    GRef<GSimpleActionGroup> actions(g_simple_action_group_new(), adopt);
    GRef<GSimpleAction> snapshot(g_simple_action_new("snapshot", G_VARIANT_TYPE_STRING), adopt);
    g_signal_connect(snapshot.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* path, gpointer) {
                         WindowScreenFactory::snapshotNewestWindow(g_variant_get_string(path, nullptr));
                     }),
                     nullptr);
    g_action_map_add_action(G_ACTION_MAP(actions.get()), G_ACTION(snapshot.get()));
    const guint exported = g_dbus_connection_export_action_group(connection.get(), "/app/velmora/Velmora/NotificationAgent",
                                                                 G_ACTION_GROUP(actions.get()), nullptr);

    // Every link opens on the desktop, but a run link runs in the app, started with the
    // clicked notification as when the app delivered it; a click without a link does
    // nothing: there is no app window here to bring forward. Another agent of the session
    // ends this one.
    bool refused = false;
    DeliveryHost host({.openRunLink = runLinksInTheApp([](const std::vector<std::string>& arguments) {
                           platform::spawnSiblingProgram("velmora", arguments);
                       })});
    host.claim(connection.get(), DeliveryHost::Claim::refuseIfTaken, {}, [&] {
        refused = true;
        g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    host.stop();
    if (exported) g_dbus_connection_unexport_action_group(connection.get(), exported);
    g_main_loop_unref(loop);
    if (refused)
        std::fprintf(stderr, "%s\n", g_dbus_connection_is_closed(connection.get()) ? "No session bus: notifications cannot be shown."
                                                                                : "Another notification agent runs in this session.");
    return refused ? 1 : 0;
}
