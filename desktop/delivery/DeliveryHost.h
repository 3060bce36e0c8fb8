#pragma once
// Notification delivery as a process hosts it: the agent, the libnotify notifier, the
// runner of the scripts clicks run, and the routes of a click, built in one place for
// the three processes that deliver (the standalone agent, the resident at login and the
// app). Only one process of the session delivers: the one that holds the agent's bus
// name. A host asks for it and starts delivering once it has it.
//
// What differs between the processes is only where a link of the app goes and what a
// click on a notification without a link does (`Process`).

#include "platform/UserNotificationCenter.h"

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace velmora {

class LibnotifyNotifier;
class NotificationAgent;
class NotificationScriptRunner;
struct ClickedScript;

class DeliveryHost {
public:
    struct Process {
        // Opens a link a click, or a script a click runs, opens: the app's own links
        // ("velmora:…") where this process takes them, others on the desktop.
        std::function<void(const std::string& url)> open;
        // Where the app's router takes a run link a click opens, with the clicked
        // notification: the app runs it as any run link, in the app. None: the script
        // runs in the notification run context, as a process without the app's windows
        // runs it.
        std::function<void(const std::string& url, const platform::DeliveredNotification& clicked)> openRunLink;
        // A click on a notification that carries no link; none does nothing.
        std::function<void()> bringForward;
        // A process with a display of its own has its clipboard already; one without
        // gets the display's clipboard on a script's first copy or paste.
        bool hasDisplay = false;
        // A process that mostly sleeps (the resident) runs the script a click runs in a
        // process of its own (`velmora-notification-agent --run-clicked`), which ends
        // with the run: what the run loaded (its engine's heap, the web engine, GTK)
        // would otherwise stay in this process's memory for the rest of the session.
        bool runsClickedScriptsApart = false;
    };

    // How a host treats the agent's bus name while another process holds it.
    enum class Claim {
        // It gives the name up at once (the standalone agent, the resident).
        refuseIfTaken,
        // It waits in line and delivers once the holder has ended (the app), so a
        // resident that crashed leaves delivery to the app rather than to no one.
        waitInLine,
    };

    explicit DeliveryHost(Process process);
    ~DeliveryHost();
    DeliveryHost(const DeliveryHost&) = delete;
    DeliveryHost& operator=(const DeliveryHost&) = delete;

    // The session's bus name of the process that delivers.
    static std::string busName();

    // Asks for the agent's bus name on `connection`; delivery starts once this process
    // holds it, and `acquired` runs after that. `lost` runs when the name is refused or
    // taken away (another process delivers, or the connection closed).
    void claim(GDBusConnection* connection, Claim claim, std::function<void()> acquired = {},
               std::function<void()> lost = {});
    // Stops delivering and gives the name back.
    void stop();
    bool isDelivering() const { return agent_ != nullptr; }

    // Runs the script of `clicked` in this process, as the process a host that runs
    // clicked scripts apart starts, and returns its exit status once the run has ended, its
    // windows are closed and the clipboard no longer holds what it copied (another program
    // has copied since): what a script shows or copies stays for as long as a user can use
    // it. `process` says where the script's links go.
    static int runClickedScript(const ClickedScript& clicked, Process process);

private:
    void start();

    Process process_;
    std::function<void()> acquired_;
    std::function<void()> lost_;
    guint name_ = 0;
    std::shared_ptr<LibnotifyNotifier> notifier_;
    std::shared_ptr<NotificationScriptRunner> runner_;
    std::unique_ptr<NotificationAgent> agent_;
};

}  // namespace velmora
