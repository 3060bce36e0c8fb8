// velmora-notification-agent: delivers scheduled notifications while no app window is
// open, and runs a notification's script when it is clicked. One agent per session: a
// second one finds the agent's bus name taken and ends.

#include "LibnotifyNotifier.h"
#include "NotificationAgent.h"
#include "NotificationScriptRunner.h"
#include "WindowScreenFactory.h"

#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "extensions/clipboard/ClipboardPasteboard.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"
#include "platform/ProgramOptions.h"

#include <gio/gio.h>

#include <cstdio>

using namespace velmora;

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
            "notification's script when it is clicked. One agent delivers per session: a second one\n"
            "ends with 1, as does one without a session bus.\n"
            "\n"
            "  -h, --help   show this text\n"
            "  --version    show the version\n";
        if (auto status = platform::answerProgramOption(argv[1], "velmora-notification-agent", usage)) return *status;
    }
    if (argc > 1) {
        std::fprintf(stderr, "usage: velmora-notification-agent\nTry 'velmora-notification-agent --help' for more.\n");
        return 2;
    }
    // Web views in a script a click runs need the web engine started before that run's
    // engine: it starts then (with GTK and a display), not while the agent waits.
    VirtualMachineStart::setBeforeFirstVirtualMachine([] { VelmoraWebViewConfiguration::prepareProcess(); });
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    const std::string busName = platform::BundleInfo::bundleIdentifier() + ".NotificationAgent";
    // For tests and bug reports: a PNG of the newest window, asked for over D-Bus
    // (org.gtk.Actions on the agent's object); nothing a user sees offers it.
    GRef<GSimpleActionGroup> actions(g_simple_action_group_new(), adopt);
    GRef<GSimpleAction> snapshot(g_simple_action_new("snapshot", G_VARIANT_TYPE_STRING), adopt);
    g_signal_connect(snapshot.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* path, gpointer) {
                         WindowScreenFactory::snapshotNewestWindow(g_variant_get_string(path, nullptr));
                     }),
                     nullptr);
    g_action_map_add_action(G_ACTION_MAP(actions.get()), G_ACTION(snapshot.get()));
    // What the agent offers on the session bus, and why it ends early: no session bus, or
    // another agent owns the name.
    struct Session {
        GMainLoop* loop;
        GSimpleActionGroup* actions;
        const char* reason = nullptr;
    } session{loop, actions.get()};
    guint owner = g_bus_own_name(
        G_BUS_TYPE_SESSION, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
        [](GDBusConnection* connection, const char*, gpointer data) {
            g_dbus_connection_export_action_group(connection, "/app/velmora/Velmora/NotificationAgent",
                                                  G_ACTION_GROUP(static_cast<Session*>(data)->actions), nullptr);
        },
        nullptr,
        [](GDBusConnection* connection, const char*, gpointer data) {
            auto* state = static_cast<Session*>(data);
            state->reason = connection ? "Another notification agent runs in this session."
                                       : "No session bus: notifications cannot be shown.";
            g_main_loop_quit(state->loop);
        },
        &session, nullptr);

    auto center = std::make_shared<platform::UserNotificationCenter>();
    auto notifier = std::make_shared<LibnotifyNotifier>();
    // What a notification-run script copies reaches the desktop's clipboard, and what it
    // presents opens in a small window of its own.
    platform::Pasteboard::setGeneral(std::make_shared<DisplayPasteboard>());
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
    if (session.reason) std::fprintf(stderr, "%s\n", session.reason);
    return session.reason ? 1 : 0;
}
