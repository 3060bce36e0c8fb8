#pragma once
// One desktop widget's requests: each runs `velmora-widget timeline` in a child process
// that draws the first entry to `entry.png` (and its tap targets to `links.json`) in the
// widget's folder, and the next request is scheduled from the timeline it printed.
//
// A widget whose dates keep running (timers, relative and offset texts) is drawn again
// here, from the data the child left beside its picture, each second or minute as its
// texts need: the script itself runs only at reloads.
//
// A child that outlives its time limit is stopped; the widget then shows the run's
// time-out error and tries again later. However early a timeline asks to be reloaded,
// scheduled reloads keep a minimum interval, as a home screen budgets them; reloads
// asked for explicitly (`reload()`) run at once.

#include "VelmoraKit/widgets/WidgetCenter.h"
#include "VelmoraKit/runcontexts/WidgetTimeline.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "platform/GRef.h"

#include <gio/gio.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The clock and timers the reloader runs by; tests give fakes so minutes pass at once.
struct DesktopWidgetTiming {
    // Runs `callback` once after `delay`; calling the returned function cancels it.
    using After = std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> callback)>;

    WidgetClock clock = systemWidgetClock();
    After after = mainLoopAfter();
    // The child's run ends itself after 30 seconds; a child still there later is stuck.
    std::chrono::milliseconds childTimeLimit{45000};
    std::chrono::seconds minimumReloadInterval{300};
    // The longest a scheduled reload waits, so a far date is looked at again.
    std::chrono::seconds longestReloadDelay{86400};

    static After mainLoopAfter();
};

class DesktopWidgetReloader {
public:
    // `updated` runs on the main loop whenever the drawn entry changed.
    DesktopWidgetReloader(std::string executable, WidgetConfiguration configuration, std::filesystem::path folder,
                          std::function<void()> updated, DesktopWidgetTiming timing = {});
    ~DesktopWidgetReloader();
    DesktopWidgetReloader(const DesktopWidgetReloader&) = delete;
    DesktopWidgetReloader& operator=(const DesktopWidgetReloader&) = delete;

    // Starts a request now. One runs at a time; one asked for meanwhile runs after it,
    // so a reload requested during a run is never lost.
    void reload();

    bool isRunning() const { return static_cast<bool>(running_); }
    // When the next scheduled reload runs; none while a request runs or when the
    // timeline asked for no reload.
    std::optional<WidgetInstant> nextReload() const { return nextReload_; }

    std::filesystem::path png() const { return folder_ / "entry.png"; }
    std::filesystem::path linksFile() const { return folder_ / "links.json"; }
    // The entry as last drawn here for its running dates, with its tap targets; none
    // while `png()` and `linksFile()` show it as the child drew it.
    const std::optional<WidgetRendering>& redrawn() const { return redrawn_; }

private:
    static void communicated(GObject* source, GAsyncResult* result, gpointer data);
    void finished(const std::string& output);
    void showTimeout();
    void schedule(WidgetInstant at);
    void cancelScheduledReload();
    void followRunningDates();
    void scheduleRedraw();
    void stopRedrawing();

    std::string executable_;
    WidgetConfiguration configuration_;
    std::filesystem::path folder_;
    std::function<void()> updated_;
    DesktopWidgetTiming timing_;

    GRef<GSubprocess> running_;  // the child of the request in progress
    GRef<GCancellable> cancellable_;
    bool reloadPending_ = false;
    bool timedOut_ = false;
    WidgetInstant lastStarted_{};
    std::optional<WidgetInstant> nextReload_;
    std::function<void()> cancelWatchdog_, cancelReload_, cancelRedraw_;
    std::optional<WidgetData> runningDates_;  // the drawn widget, while its dates run
    std::optional<WidgetRendering> redrawn_;
};

// Calls `requested` once for every reload request written to WidgetCenter's file, for as
// long as the returned monitor lives. A request is one rewrite, which the monitor reports
// as several events (deleted, created, changes done): only the last of them counts, or
// every widget would run its script once per event.
GRef<GFileMonitor> watchReloadRequests(std::function<void()> requested);

}  // namespace velmora
