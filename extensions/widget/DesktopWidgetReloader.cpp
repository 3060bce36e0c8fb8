/*
 * Runs a widget's timeline request as a child process and works out from the printed JSON when to
 * run the next. A request passes from reload() through communicated() to finished(), which may
 * start a reload asked for meanwhile or set a timer that leads back to reload(). While running_ is
 * set, no second child starts. Alongside this, a chain of one-shot timers redraws running dates
 * from the data in the links file. State is shared without locks, so calls and callbacks must come
 * on one thread.
 */
#include "DesktopWidgetReloader.h"

#include "VelmoraKit/widgets/SharpWidgetImages.h"

#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/core/WidgetCoding.h"
#include "VelmoraKit/widgets/WidgetDateText.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "platform/GRef.h"
#include "platform/Timer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <vector>

namespace velmora {

// The returned cancel function holds the timer itself, so it can still invalidate it after this
// call has returned.
DesktopWidgetTiming::After DesktopWidgetTiming::mainLoopAfter() {
    return [](std::chrono::milliseconds delay, std::function<void()> callback) -> std::function<void()> {
        auto timer = platform::Timer::schedule(static_cast<double>(delay.count()), false,
                                               [callback = std::move(callback)](platform::Timer&) { callback(); });
        return [timer] { timer->invalidate(); };
    };
}

DesktopWidgetReloader::DesktopWidgetReloader(std::string executable, WidgetConfiguration configuration,
                                             std::filesystem::path folder, std::function<void()> updated,
                                             DesktopWidgetTiming timing)
    : executable_(std::move(executable)),
      configuration_(std::move(configuration)),
      folder_(std::move(folder)),
      updated_(std::move(updated)),
      timing_(std::move(timing)) {}

DesktopWidgetReloader::~DesktopWidgetReloader() {
    // The timer callbacks capture this object, so each pending one has to be cancelled before the
    // members go.
    cancelScheduledReload();
    stopRedrawing();
    if (cancelWatchdog_) cancelWatchdog_();
    if (running_) {
        // The pending completion sees the cancellation and leaves this object alone.
        g_cancellable_cancel(cancellable_.get());
        g_subprocess_force_exit(running_.get());
    }
}

void DesktopWidgetReloader::reload() {
    if (running_) {
        // Just a flag, so several calls during one run lead to a single further run, started by
        // finished().
        reloadPending_ = true;
        return;
    }
    reloadPending_ = false;
    // This run replaces the scheduled one; finished() sets a new time from the new timeline.
    cancelScheduledReload();
    std::vector<std::string> argv = {executable_,  "timeline",          "--family", widgetFamilyName(configuration_.family),
                                     "--png",      png().string(),      "--links",  linksFile().string()};
    if (configuration_.scriptFileName) argv.insert(argv.end(), {"--script", *configuration_.scriptFileName});
    if (configuration_.parameter) argv.insert(argv.end(), {"--parameter", *configuration_.parameter});
    // These pointers borrow the strings in argv, so argv must not change from here until the child
    // is started. The list has to end with a null pointer.
    std::vector<const char*> raw;
    for (const auto& a : argv) raw.push_back(a.c_str());
    raw.push_back(nullptr);

    // Taken before the start, so the minimum interval counts from here even when the child cannot
    // be started.
    lastStarted_ = timing_.clock();
    timedOut_ = false;
    GErrorHolder error;
    auto process = adoptGRef(g_subprocess_newv(raw.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, error.out()));
    if (!process) {
        std::cerr << "velmora-widget: " << error.message() << "\n";
        // No completion will follow, and the earlier schedule was cancelled above, so without this
        // the widget would not try again by itself.
        schedule(lastStarted_ + timing_.minimumReloadInterval);
        return;
    }
    running_ = process;
    cancellable_ = adoptGRef(g_cancellable_new());
    cancelWatchdog_ = timing_.after(timing_.childTimeLimit, [this] {
        cancelWatchdog_ = nullptr;
        timedOut_ = true;
        // Only kills the child. The pending read then completes and finished() does the cleanup,
        // with timedOut_ telling it why.
        g_subprocess_force_exit(running_.get());
    });
    g_subprocess_communicate_utf8_async(process.get(), nullptr, cancellable_.get(), &DesktopWidgetReloader::communicated,
                                        this);
}

void DesktopWidgetReloader::communicated(GObject* source, GAsyncResult* result, gpointer data) {
    gchar* out = nullptr;
    GErrorHolder error;
    bool ok = g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, error.out());
    GCharPtr output(out);
    if (!ok) {
        // The destructor cancelled the read, so data points to a destroyed object and must not be
        // touched.
        if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the reloader is gone
        std::cerr << "velmora-widget: " << error.message() << "\n";
    }
    // Any other failure arrives as empty output, which does not parse, so finished() treats it as
    // no timeline.
    static_cast<DesktopWidgetReloader*>(data)->finished(output ? output.get() : "");
}

void DesktopWidgetReloader::finished(const std::string& output) {
    if (cancelWatchdog_) cancelWatchdog_();
    cancelWatchdog_ = nullptr;
    // Cleared before the reload() below, which would otherwise take the request for still running
    // and only set the pending flag again.
    running_.reset();
    cancellable_.reset();

    auto earliest = lastStarted_ + timing_.minimumReloadInterval;
    // With exceptions off, bad JSON gives a discarded value, which is not an object and so counts
    // as not delivered.
    auto timeline = nlohmann::json::parse(output, nullptr, false);
    bool delivered = timeline.is_object() && timeline.contains("entries") && timeline["entries"].is_array();
    // A child that failed without timing out leaves the old redraws going, since no new picture
    // replaces theirs.
    if (timedOut_ || delivered) stopRedrawing();
    if (timedOut_) showTimeout();
    else if (delivered) {
        followRunningDates();
        updated_();
    }

    if (reloadPending_) {
        reload();
    } else if (!delivered) {
        // A stopped or failed child left no timeline: try again once the interval is up.
        schedule(earliest);
    } else if (timeline.value("policy", "") == "atEnd" && !timeline["entries"].empty()) {
        const auto& date = timeline["entries"].back()["date"];
        // A date that is not a number becomes 0, long past, so the minimum interval decides. With
        // a start at 12:00 and a last entry at 12:01, the reload is set for 12:05 by default.
        double seconds = date.is_number() ? date.get<double>() : 0;
        schedule(std::max(instantFromUnixSeconds(seconds), earliest));
    }
}

void DesktopWidgetReloader::showTimeout() {
    // The same entry the run shows when it ends itself for taking too long.
    WidgetRenderOptions options;
    options.family = configuration_.family;
    options.scale = 2;
    try {
        WidgetRenderer::render(WidgetView::error(IntentScriptRunnerError::timeout().description()), options)
            .writePNG(png());
        // Empties the tap targets, so those of the previous picture do not stay active over the
        // error.
        std::ofstream(linksFile()) << nlohmann::json{{"links", nlohmann::json::array()}, {"widgetURL", nullptr}}.dump();
    } catch (const std::exception& error) {
        std::cerr << "velmora-widget: " << error.what() << "\n";
    }
    updated_();
}

void DesktopWidgetReloader::followRunningDates() {
    std::ifstream in(linksFile());
    auto document = nlohmann::json::parse(in, nullptr, false);
    // The child writes widgetData only when the drawn entry needs redraws; without it the picture
    // stays until the next reload.
    if (!document.is_object() || !document.contains("widgetData")) return;
    try {
        runningDates_ = SharpWidgetImages::applied(WidgetData::fromJSON(document["widgetData"]),
                                                   document.value("sharpImages", nlohmann::json()));
    } catch (const WidgetDataError& error) {
        // The picture as drawn stays; only its dates stand still.
        std::cerr << "velmora-widget: " << error.what() << "\n";
        return;
    }
    scheduleRedraw();
}

// Needs runningDates_ to be set. Each timer fires once and its callback calls this again, so the
// chain ends when no interval is given or stopRedrawing() cancels it.
void DesktopWidgetReloader::scheduleRedraw() {
    auto interval = widgetRedrawInterval(*runningDates_, timing_.clock());
    if (!interval) return;
    cancelRedraw_ = timing_.after(*interval, [this] {
        cancelRedraw_ = nullptr;
        WidgetRenderOptions options;
        options.family = configuration_.family;
        options.scale = 2;  // as the child draws
        options.now = timing_.clock();
        redrawn_ = WidgetRenderer::render(*runningDates_, options);
        updated_();
        scheduleRedraw();
    });
}

void DesktopWidgetReloader::stopRedrawing() {
    if (cancelRedraw_) cancelRedraw_();
    cancelRedraw_ = nullptr;
    runningDates_.reset();
    // With this empty, the host goes back to the picture and links in the folder.
    redrawn_.reset();
}

void DesktopWidgetReloader::schedule(WidgetInstant at) {
    using namespace std::chrono;
    // Keeps at most one reload timer; assigning over cancelReload_ alone would leave the old timer
    // running.
    cancelScheduledReload();
    auto now = timing_.clock();
    // In seconds as doubles: instants centuries apart overflow their tick type.
    double seconds = std::clamp(unixSeconds(at) - unixSeconds(now), 0.0,
                                static_cast<double>(timing_.longestReloadDelay.count()));
    // A time already past gives 0, and one three days off is cut to 86400 seconds by default, so
    // the script runs again after a day.
    auto delay = milliseconds(std::llround(seconds * 1000));
    nextReload_ = now + delay;
    cancelReload_ = timing_.after(delay, [this] {
        // The timer has fired, so its cancel function and time are dropped before reload() starts
        // the request.
        cancelReload_ = nullptr;
        nextReload_.reset();
        reload();
    });
}

void DesktopWidgetReloader::cancelScheduledReload() {
    if (cancelReload_) cancelReload_();
    cancelReload_ = nullptr;
    nextReload_.reset();
}

GRef<GFileMonitor> watchReloadRequests(std::function<void()> requested) {
    auto file = adoptGRef(g_file_new_for_path(WidgetCenter::reloadRequestsFile().c_str()));
    GErrorHolder error;
    auto monitor = adoptGRef(g_file_monitor_file(file.get(), G_FILE_MONITOR_NONE, nullptr, error.out()));
    // The caller gets the empty reference and has no monitor to keep; reloads by schedule go on
    // without it.
    if (!monitor) {
        std::cerr << "velmora-widget: cannot watch for reload requests: " << error.message() << "\n";
        return monitor;
    }
    // Whether written in place or renamed into place, a request ends with "changes done".
    auto changed = +[](GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event, gpointer data) {
        if (event == G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT) (*static_cast<std::function<void()>*>(data))();
    };
    // The heap copy of the callback belongs to the signal connection, which deletes it when it is
    // torn down, at the latest with the monitor.
    g_signal_connect_data(monitor.get(), "changed", G_CALLBACK(changed), new std::function<void()>(std::move(requested)),
                          [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                          GConnectFlags(0));
    return monitor;
}

}  // namespace velmora
