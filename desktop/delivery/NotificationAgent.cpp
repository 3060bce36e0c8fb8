#include "desktop/delivery/NotificationAgent.h"

#include "VelmoraKit/notifications/RunScriptURL.h"
#include "platform/GRef.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <malloc.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

namespace velmora {

using platform::DeliveredNotification;

// ---------------------------------------------------------------- wall clock

WallClock::WallClock() {
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ >= 0) source_ = g_unix_fd_add(fd_, G_IO_IN, &WallClock::didFire, this);
}

WallClock::~WallClock() {
    if (source_) g_source_remove(source_);
    if (fd_ >= 0) ::close(fd_);
}

double WallClock::now() { return platform::currentTime(); }

void WallClock::wakeUpAt(std::optional<double> date, std::function<void()> fire) {
    date_ = date;
    fire_ = std::move(fire);
    itimerspec spec{};
    if (date) {
        // An absolute date at or before now fires at once; 0 would disarm.
        const double at = std::max(*date, 1.0);
        spec.it_value.tv_sec = time_t(std::floor(at));
        spec.it_value.tv_nsec = long((at - std::floor(at)) * 1e9);
    }
    if (fd_ >= 0) timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

gboolean WallClock::didFire(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<WallClock*>(data);
    uint64_t expirations = 0;
    if (::read(fd, &expirations, sizeof expirations) < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    if (self->date_ && self->fire_) {
        self->date_.reset();
        auto fire = std::move(self->fire_);
        fire();
    }
    return G_SOURCE_CONTINUE;
}

// ---------------------------------------------------------------- responses

void handleNotificationResponse(const DeliveredNotification& notification, const std::string& action,
                                const NotificationRoutes& routes) {
    auto info = UserNotificationUserInfo::fromRawRepresentation(notification.request.content.userInfo);
    if (action == showScriptAction) {
        if (info.scriptName && !info.scriptName->empty() && routes.runScript)
            routes.runScript(*info.scriptName, {}, notification);
        return;
    }
    std::optional<std::string> url;
    if (action == "default") {
        url = info.openURL;
    } else {
        for (const auto& a : info.actions)
            if (a.identifier == action) url = a.url;
    }
    if (!url || url->empty()) {
        // A notification without a link only brings the app forward.
        if (action == "default" && routes.bringForward) routes.bringForward();
        return;
    }
    if (url->rfind("velmora:", 0) == 0) {
        if (auto name = RunScriptURL::scriptName(*url)) {
            if (routes.openRunLink) routes.openRunLink(*url, notification);
            else if (routes.runScript) routes.runScript(*name, RunScriptURL::queryParameters(*url), notification);
        } else if (routes.openInApp) {
            routes.openInApp(*url);
        }
        return;
    }
    if (routes.openExternally) routes.openExternally(*url);
}

// ---------------------------------------------------------------- the agent

NotificationAgent::NotificationAgent(std::shared_ptr<platform::UserNotificationCenter> center,
                                     std::shared_ptr<AgentClock> clock, std::shared_ptr<DesktopNotifier> notifier)
    : center_(std::move(center)), clock_(std::move(clock)), notifier_(std::move(notifier)) {
    // A notification the user dismissed is no longer among the delivered ones.
    notifier_->setDismissHandler([center = center_](const std::string& id) {
        try {
            center->removeDelivered({id});
        } catch (const std::exception& error) {
            g_warning("Could not forget dismissed notification %s: %s", id.c_str(), error.what());
        }
    });
}

NotificationAgent::~NotificationAgent() {
    notifier_->setDismissHandler({});
    if (monitor_) g_signal_handlers_disconnect_by_data(monitor_.get(), this);
    if (timeZoneMonitor_) g_signal_handlers_disconnect_by_data(timeZoneMonitor_.get(), this);
    if (recompute_) g_source_remove(recompute_);
    clock_->wakeUpAt(std::nullopt, {});
}

void NotificationAgent::start() {
    // The store's folder, not the file: every change replaces the file by a rename.
    GRef<GFile> folder(g_file_new_for_path(center_->storeURL().parent_path().c_str()), adopt);
    std::error_code ignored;
    std::filesystem::create_directories(center_->storeURL().parent_path(), ignored);
    monitor_ = GRef<GFileMonitor>(g_file_monitor_directory(folder.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr), adopt);
    if (monitor_) g_signal_connect(monitor_.get(), "changed", G_CALLBACK(&NotificationAgent::storeDidChange), this);
    GRef<GFile> zone(g_file_new_for_path("/etc/localtime"), adopt);
    timeZoneMonitor_ = GRef<GFileMonitor>(g_file_monitor_file(zone.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr), adopt);
    if (timeZoneMonitor_)
        g_signal_connect(timeZoneMonitor_.get(), "changed",
                         G_CALLBACK(+[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self) {
                             static_cast<NotificationAgent*>(self)->scheduleRecompute();
                         }),
                         this);
    deliverDueAndReschedule();
}

void NotificationAgent::storeDidChange(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent, gpointer data) {
    auto* self = static_cast<NotificationAgent*>(data);
    const std::string name = self->center_->storeURL().filename().string();
    auto names = [&](GFile* f) {
        if (!f) return false;
        GCharPtr base(g_file_get_basename(f));
        return base && name == base.get();
    };
    if (names(file) || names(other)) self->scheduleRecompute();
}

void NotificationAgent::scheduleRecompute() {
    // One recomputation for a burst of events (a write is several).
    if (recompute_) return;
    recompute_ = g_idle_add(
        [](gpointer data) -> gboolean {
            auto* self = static_cast<NotificationAgent*>(data);
            self->recompute_ = 0;
            self->deliverDueAndReschedule();
            return G_SOURCE_REMOVE;
        },
        this);
}

void NotificationAgent::deliverDueAndReschedule() {
    std::vector<DeliveredNotification> due;
    bool failed = false;
    try {
        due = center_->deliverDue(clock_->now());
    } catch (const std::exception& error) {
        g_warning("Could not deliver notifications: %s", error.what());
        failed = true;
    }
    for (const auto& notification : due) notifier_->show(notification);

    // Notifications a script removed from the delivered list leave the desktop too.
    // A store that cannot be read closes nothing and arms no wake-up of its own: the
    // retry below, or the next change of the store, reads it again.
    try {
        std::set<std::string> delivered;
        for (const auto& d : center_->deliveredNotifications()) delivered.insert(d.request.identifier);
        for (const auto& id : notifier_->shownIdentifiers())
            if (!delivered.count(id)) notifier_->close(id);
        armed_ = center_->nextFireDate();
    } catch (const std::exception& error) {
        if (!failed) g_warning("Could not deliver notifications: %s", error.what());
        failed = true;
        armed_ = clock_->now();
    }
    // What could not be delivered is still due: waking up for it at once would try
    // again and again without a pause (a full disk stays full), so the next try waits.
    // A change of the store still makes the agent try sooner.
    if (failed && armed_) armed_ = std::max(*armed_, clock_->now() + retryAfterFailure);
    clock_->wakeUpAt(armed_, [this] { deliverDueAndReschedule(); });
    // Reading a large store leaves freed memory in the heap; the agent then sleeps for
    // hours, so give it back.
    malloc_trim(0);
}

void openWithDesktop(const std::string& url) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
        std::fprintf(stderr, "Could not open %s: %s\n", url.c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
    }
}

}  // namespace velmora
