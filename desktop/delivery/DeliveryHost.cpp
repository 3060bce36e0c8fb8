/*
 * Ties notification delivery to ownership of one bus name, and also runs a single clicked script
 * to its end in a process of its own. Claiming the name leads, once the bus grants it, to building
 * the notifier, the script runner, the click routes and finally the agent, which share the
 * notifier. A click then travels from the notifier through the routes to a link opener, the runner
 * or a separate process. Stopping takes the parts down before the name is released, after which
 * the name can be claimed again.
 */
#include "desktop/delivery/DeliveryHost.h"

#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"
#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "desktop/clipboard/ClipboardPasteboard.h"
#include "desktop/delivery/ClickedScript.h"
#include "desktop/delivery/LibnotifyNotifier.h"
#include "desktop/delivery/NotificationAgent.h"
#include "desktop/delivery/NotificationScriptRunner.h"
#include "desktop/delivery/WindowScreenFactory.h"
#include "platform/BundleInfo.h"

#include <cstdio>
#include <map>

namespace velmora {

DeliveryHost::DeliveryHost(Process process) : process_(std::move(process)) {
    // Later code calls this opener without testing it, and calling an empty std::function throws,
    // so it is filled in here.
    if (!process_.open) process_.open = openWithDesktop;
}

DeliveryHost::~DeliveryHost() { stop(); }

// An identifier of "org.example.app" gives "org.example.app.NotificationAgent"; processes compete
// for the same name only while their bundle identifiers are equal.
std::string DeliveryHost::busName() { return platform::BundleInfo::bundleIdentifier() + ".NotificationAgent"; }

void DeliveryHost::claim(GDBusConnection* connection, Claim claim, std::function<void()> acquired,
                         std::function<void()> lost) {
    // While a claim is held or waiting, a second one is ignored along with its callbacks; stop()
    // resets the id and allows a new claim.
    if (name_) return;
    acquired_ = std::move(acquired);
    lost_ = std::move(lost);
    name_ = g_bus_own_name_on_connection(
        connection, busName().c_str(),
        claim == Claim::refuseIfTaken ? G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE : G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer self) {
            auto* host = static_cast<DeliveryHost*>(self);
            // Delivery starts first, so isDelivering() is already true when the acquired callback
            // runs.
            host->start();
            if (host->acquired_) host->acquired_();
        },
        [](GDBusConnection*, const char*, gpointer self) {
            // A host waiting in line hears this too while it waits: it delivers nothing then.
            auto* host = static_cast<DeliveryHost*>(self);
            if (host->lost_) host->lost_();
        },
        this, nullptr);
}

void DeliveryHost::start() {
    // The name can be granted again after a loss; an agent that still exists is kept, not built
    // twice.
    if (agent_) return;
    notifier_ = std::make_shared<LibnotifyNotifier>();
    // What a notification-run script copies reaches the desktop's clipboard, and what it
    // presents opens in a small window of its own; GTK starts with the first copy or
    // window where the process has no display yet.
    if (!process_.hasDisplay) platform::Pasteboard::setGeneral(std::make_shared<DisplayPasteboard>());
    NotificationScriptRunner::Host host{std::make_shared<WindowScreenFactory>(openWithDesktop), &WindowScreenFactory::present,
                                        process_.open};
    runner_ = std::make_shared<NotificationScriptRunner>(ScriptsFolderLocator::create(), host, writeLogLineToStandardError);
    // The click handler holds the runner weakly, so stop() can release it; a click handled after
    // that finds no runner and runs nothing here.
    std::weak_ptr<NotificationScriptRunner> runner = runner_;
    const bool apart = process_.runsClickedScriptsApart;
    NotificationRoutes routes{[runner, apart](const std::string& name, const std::map<std::string, std::string>& parameters,
                                              const platform::DeliveredNotification& clicked) {
                                  // A script that cannot start apart still runs, here.
                                  if (apart && startClickedScriptProcess({name, parameters, clicked})) return;
                                  if (auto alive = runner.lock()) alive->run(name, clicked, parameters);
                              },
                              process_.open, openWithDesktop, process_.bringForward, process_.openRunLink};
    // The handler captures a copy of the routes and no pointer to this host. It is set before the
    // agent starts, so the first delivered notification already has somewhere to send its click.
    notifier_->setActionHandler([routes](const platform::DeliveredNotification& clicked, const std::string& action) {
        handleNotificationResponse(clicked, action, routes);
    });
    agent_ = std::make_unique<NotificationAgent>(std::make_shared<platform::UserNotificationCenter>(),
                                                 std::make_shared<WallClock>(), notifier_);
    agent_->start();
}

int DeliveryHost::runClickedScript(const ClickedScript& clicked, Process process) {
    if (!process.open) process.open = openWithDesktop;
    auto pasteboard = std::make_shared<DisplayPasteboard>();
    platform::Pasteboard::setGeneral(pasteboard);
    NotificationScriptRunner::Host host{std::make_shared<WindowScreenFactory>(openWithDesktop), &WindowScreenFactory::present,
                                        process.open};
    auto runner = std::make_shared<NotificationScriptRunner>(ScriptsFolderLocator::create(), host, writeLogLineToStandardError);
    // The run ends on the main loop; its windows close and other programs copy without
    // telling this process in one place, so it looks four times a second, which costs
    // nothing worth saving while it waits.
    struct Waiting {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        DisplayPasteboard* pasteboard;
        bool ran = false;
        bool failed = false;
        ~Waiting() { g_main_loop_unref(loop); }
        // All three conditions must clear: a script that has ended but left a window open, or
        // whose copy is still on the clipboard, keeps the process alive.
        bool stillNeeded() const { return !ran || WindowScreenFactory::shownWindowCount() > 0 || pasteboard->holdsCopy(); }
    } waiting{.pasteboard = pasteboard.get()};
    runner->run(clicked.scriptName, clicked.notification, clicked.parameters,
                [&waiting](const std::optional<std::string>& error) {
                    // Only flags are set here, because quitting a loop that is not yet running has
                    // no effect; if the run ends before the loop starts, the first check 250 ms
                    // later still sees it.
                    waiting.ran = true;
                    waiting.failed = error.has_value();
                });
    // Only this timer quits the loop, and it removes itself as it does, so it never outlives the
    // stack object it points to.
    g_timeout_add(250, [](gpointer data) -> gboolean {
        auto* state = static_cast<Waiting*>(data);
        if (state->stillNeeded()) return G_SOURCE_CONTINUE;
        g_main_loop_quit(state->loop);
        return G_SOURCE_REMOVE;
    }, &waiting);
    g_main_loop_run(waiting.loop);
    // A failed run also waits for its windows and its copy before it returns 1.
    return waiting.failed ? 1 : 0;
}

void DeliveryHost::stop() {
    // The agent goes first and the name last, so a process waiting in line takes over only after
    // delivery here has ended.
    agent_.reset();
    runner_.reset();
    notifier_.reset();
    if (name_) g_bus_unown_name(name_);
    name_ = 0;
}

}  // namespace velmora
