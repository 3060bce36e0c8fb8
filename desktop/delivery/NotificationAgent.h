#pragma once
// The delivery agent: shows scheduled notifications on time while no app window is
// open, and runs a notification's script when the user clicks it.
//
// It keeps exactly one wake-up, at the earliest fire date of the pending requests, and
// computes it anew when the store changes (a file monitor), never by polling. The
// wake-up follows the wall clock, so a clock change or a resume from sleep fires what
// came due at once. At start everything that came due while nothing ran is delivered,
// once: delivery moves requests to the delivered list under the store's lock. A change
// of the time zone moves calendar triggers, so it also makes the agent compute anew.

#include "VelmoraKit/notifications/UserNotificationUserInfo.h"
#include "platform/GRef.h"
#include "platform/UserNotificationCenter.h"

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace velmora {

// When the agent wakes up; injected so tests control time.
class AgentClock {
public:
    virtual ~AgentClock() = default;
    virtual double now() = 0;  // seconds since 1970
    // Calls `fire` once at `date`, replacing the earlier wake-up; none cancels it.
    virtual void wakeUpAt(std::optional<double> date, std::function<void()> fire) = 0;
};

// A wall-clock timer (a realtime timerfd under the main loop): it fires at the date also
// after the clock was set or the machine slept, and it fires at once when the clock is
// set past the date.
class WallClock : public AgentClock {
public:
    WallClock();
    ~WallClock() override;
    double now() override;
    void wakeUpAt(std::optional<double> date, std::function<void()> fire) override;

private:
    static gboolean didFire(gint fd, GIOCondition condition, gpointer self);
    int fd_ = -1;
    guint source_ = 0;
    std::optional<double> date_;
    std::function<void()> fire_;
};

// Shows notifications on the desktop and reports clicks.
class DesktopNotifier {
public:
    // The user chose an action of a shown notification ("default": the notification itself).
    using ActionHandler = std::function<void(const platform::DeliveredNotification& notification, const std::string& action)>;
    virtual ~DesktopNotifier() = default;
    virtual void setActionHandler(ActionHandler handler) = 0;
    // The user dismissed a shown notification (not a close the agent asked for).
    virtual void setDismissHandler(std::function<void(const std::string& requestIdentifier)> handler) = 0;
    virtual void show(const platform::DeliveredNotification& notification) = 0;
    // Takes a shown notification off the desktop.
    virtual void close(const std::string& requestIdentifier) = 0;
    // The request identifiers of what is on the desktop now.
    virtual std::set<std::string> shownIdentifiers() const = 0;
};

// Where a click leads: the script a run link names (with the link's query items and the
// clicked notification), another link of the app, or any other URL, which the desktop
// opens. A click on a notification that carries no link brings the app forward.
struct NotificationRoutes {
    std::function<void(const std::string& scriptName, const std::map<std::string, std::string>& queryParameters,
                       const platform::DeliveredNotification& notification)>
        runScript;
    std::function<void(const std::string& url)> openInApp;
    std::function<void(const std::string& url)> openExternally;
    std::function<void()> bringForward;
    // Where the app routes its links itself, a run link goes there whole, with the clicked
    // notification, and runs as any run link does; without it, `runScript` runs it here.
    std::function<void(const std::string& url, const platform::DeliveredNotification& notification)> openRunLink;
};

// The action a notification that names a script offers to show that script: the
// desktop's notifications have no room for a script's content, so the script runs with
// the notification as its input and what it presents opens in a small window. Scripts'
// own actions are named by UUIDs, so this name is never one of theirs.
inline constexpr const char* showScriptAction = "velmora.show-script";

// Handles the user's answer to a delivered notification: the notification itself opens
// the URL its user info carries (or brings the app forward when it carries none), an
// action button its own URL, and the Show action runs the script the notification names.
void handleNotificationResponse(const platform::DeliveredNotification& notification, const std::string& action,
                                const NotificationRoutes& routes);

// Opens `url` with the desktop's default application for it; a failure is reported on
// standard error (a click has no one else to tell).
void openWithDesktop(const std::string& url);

class NotificationAgent {
public:
    NotificationAgent(std::shared_ptr<platform::UserNotificationCenter> center, std::shared_ptr<AgentClock> clock,
                      std::shared_ptr<DesktopNotifier> notifier);
    ~NotificationAgent();
    NotificationAgent(const NotificationAgent&) = delete;
    NotificationAgent& operator=(const NotificationAgent&) = delete;

    // Delivers what is overdue, arms the wake-up and starts watching the store.
    void start();
    // Delivers what is due now and arms the wake-up for the next fire date.
    void deliverDueAndReschedule();
    // The date the wake-up is armed for.
    std::optional<double> armedDate() const { return armed_; }

    // How long the agent waits before it tries again to deliver what it could not.
    static constexpr double retryAfterFailure = 60;

private:
    static void storeDidChange(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent event, gpointer self);
    void scheduleRecompute();

    std::shared_ptr<platform::UserNotificationCenter> center_;
    std::shared_ptr<AgentClock> clock_;
    std::shared_ptr<DesktopNotifier> notifier_;
    GRef<GFileMonitor> monitor_;
    GRef<GFileMonitor> timeZoneMonitor_;
    guint recompute_ = 0;
    std::optional<double> armed_;
};

}  // namespace velmora
