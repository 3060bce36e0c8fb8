/*
 * Turns widget scripts into dated timelines and serializes them as JSON. A request with a
 * configured script joins a queue, and the provider holds at most one request runner at a time, so
 * a new run starts only once the previous one has reported completion. That runner collects the
 * latest widget the script sets, and the first finish or failure fixes the view and builds the
 * timeline. Control then returns through the weak delegate to the provider, which drops the runner
 * and starts the next request. Requests without a script, placeholders and snapshots bypass the
 * queue.
 */
#include "VelmoraKit/runcontexts/WidgetTimeline.h"

#include <cmath>

namespace velmora {

WidgetClock systemWidgetClock() {
    return [] { return std::chrono::system_clock::now(); };
}

// The text is filled for error views only. The URL needs a content view whose data is a list with
// an open URL that widgetOpenURL accepts. In all other cases the keys are still written, with
// null.
nlohmann::json WidgetTimeline::toJSON() const {
    auto entriesJSON = nlohmann::json::array();
    for (const auto& entry : entries) {
        double seconds = unixSeconds(entry.date);
        // Whole seconds are written as an integer and others as a fraction: 1000.0 becomes 1000,
        // while 1000.5 stays 1000.5.
        nlohmann::json date = std::floor(seconds) == seconds ? nlohmann::json(static_cast<int64_t>(seconds))
                                                             : nlohmann::json(seconds);
        nlohmann::json text = entry.view.kind() == WidgetView::Kind::error ? nlohmann::json(entry.view.errorText())
                                                                           : nlohmann::json(nullptr);
        nlohmann::json url = nullptr;
        if (entry.view.kind() == WidgetView::Kind::content)
            if (const auto* list = entry.view.data().list())
                if (auto wrapped = widgetOpenURL(list->openURL)) url = *wrapped;
        entriesJSON.push_back({{"date", date}, {"view", entry.view.kindName()}, {"text", text}, {"widgetURL", url}});
    }
    return {{"policy", policy == WidgetTimelineReloadPolicy::atEnd ? "atEnd" : "never"}, {"entries", entriesJSON}};
}

// --- one request ------------------------------------------------------------------

std::shared_ptr<WidgetTimelineScriptRunner> WidgetTimelineScriptRunner::create(
    WidgetFamily family, std::string fileName, std::optional<std::string> widgetParameter,
    WidgetTimelineCompletion completion, WidgetClock clock, std::shared_ptr<IntentScriptLocator> locator) {
    // The object must be owned by a shared_ptr before the weak delegate below can be made from it.
    // The delegate is weak because this object owns the runner, and a strong pointer back would
    // keep both alive forever. Nothing runs until the caller starts the inner runner.
    auto self = std::shared_ptr<WidgetTimelineScriptRunner>(
        new WidgetTimelineScriptRunner(std::move(completion), std::move(clock)));
    self->runner = WidgetScriptRunner::create(family, IntentScriptSource::file(std::move(fileName)),
                                              std::move(widgetParameter), std::move(locator));
    self->runner->delegate = std::weak_ptr<WidgetScriptRunnerDelegate>(self);
    return self;
}

void WidgetTimelineScriptRunner::widgetScriptRunnerDidFinish() {
    // Only the last update counts, so a script that sets a widget and then reports none ends here
    // with the error view.
    if (!widgetData_) {
        complete(WidgetView::error("Call Script.setWidget() to set the content of the widget."));
        return;
    }
    complete(WidgetView::content(*widgetData_));
}

void WidgetTimelineScriptRunner::widgetScriptRunnerDidFail(const WidgetScriptRunnerError& error) {
    complete(WidgetView::error(error.description()));
}

void WidgetTimelineScriptRunner::widgetScriptRunnerDidUpdate(const std::optional<WidgetData>& widget) {
    widgetData_ = widget;
}

void WidgetTimelineScriptRunner::complete(const WidgetView& view) {
    // A refused request delivers the timeline while the script may go on; whatever it
    // reports afterwards must not answer the request a second time.
    if (completed_) return;
    // Set before the callbacks below, so an outcome reported from inside them is dropped too.
    completed_ = true;
    WidgetInstant now = clock_();
    // A widget set before a failure still decides the refresh date, although the view shown is the
    // error.
    std::optional<WidgetInstant> refresh = widgetData_ ? widgetData_->refreshAfterDate() : std::nullopt;
    WidgetInstant refreshDate =
        refresh ? *refresh
                : clock_() + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                 std::chrono::duration<double>(defaultRefreshSeconds));
    WidgetTimeline timeline;
    // Both entries carry the same view. With the clock at 1000 seconds and no refresh date of the
    // widget's own, they are dated 1000 and 1300.
    timeline.entries = {{now, view}, {refreshDate, view}};
    timeline.policy = WidgetTimelineReloadPolicy::atEnd;
    auto self = shared_from_this();  // the delegate may release this runner
    // The request is answered before the delegate is told, because the delegate starts the next
    // request.
    if (completion_) completion_(timeline);
    if (auto d = delegate.lock()) d->widgetTimelineScriptRunnerDidComplete(*this);
}

// --- the provider -----------------------------------------------------------------

std::shared_ptr<WidgetTimelineProvider> WidgetTimelineProvider::create(WidgetClock clock,
                                                                       std::shared_ptr<IntentScriptLocator> locator) {
    return std::shared_ptr<WidgetTimelineProvider>(new WidgetTimelineProvider(std::move(clock), std::move(locator)));
}

WidgetTimelineEntry WidgetTimelineProvider::placeholder(WidgetFamily) const {
    return {clock_(), WidgetView::placeholder()};
}

void WidgetTimelineProvider::getSnapshot(WidgetFamily family,
                                         const std::function<void(const WidgetTimelineEntry&)>& completion) const {
    completion(placeholder(family));
}

void WidgetTimelineProvider::getTimeline(const intents::RunScriptWidgetConfigurationIntent& configuration,
                                         WidgetFamily family, WidgetTimelineCompletion completion) {
    // This answer is given during the call, even while other requests wait. Its single entry never
    // reloads.
    if (!configuration.scriptFile || !configuration.scriptFile->fileName) {
        WidgetTimeline timeline;
        timeline.entries = {{clock_(), WidgetView::selectScript()}};
        timeline.policy = WidgetTimelineReloadPolicy::never;
        completion(timeline);
        return;
    }
    queued_.push_back(Request{family, *configuration.scriptFile->fileName, configuration.parameter, std::move(completion)});
    runNextRequest();
}

// Does nothing while a run is in progress, so it can be called after every change to the queue.
// With A running and B and C waiting, the completion of A starts B, and C stays queued.
void WidgetTimelineProvider::runNextRequest() {
    if (runner_ || queued_.empty()) return;
    Request request = std::move(queued_.front());
    queued_.pop_front();
    // Stored before the run starts, since a completion reported during run() is matched against
    // runner_.
    runner_ = WidgetTimelineScriptRunner::create(request.family, std::move(request.fileName),
                                                 std::move(request.parameter), std::move(request.completion), clock_,
                                                 locator_);
    runner_->delegate = std::weak_ptr<WidgetTimelineScriptRunnerDelegate>(shared_from_this());
    // Keep the runner alive through the run: an outcome reported at once completes it.
    auto running = runner_;
    running->runner->runner->run();
}

void WidgetTimelineProvider::widgetTimelineScriptRunnerDidComplete(WidgetTimelineScriptRunner& runner) {
    // A report from a runner other than the current one must not end the current run.
    if (runner_.get() != &runner) return;
    // Cleared first, as runNextRequest returns at once while runner_ is set.
    runner_.reset();
    runNextRequest();
}

}  // namespace velmora
