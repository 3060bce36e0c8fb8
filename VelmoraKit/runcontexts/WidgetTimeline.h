#pragma once
// Timelines of the widget host: what each request gets back, and the provider that
// serves requests first in, first out, one run at a time.

#include "VelmoraKit/core/Intents.h"
#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "VelmoraKit/runcontexts/WidgetScriptRunner.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct WidgetTimelineEntry {
    WidgetInstant date;
    WidgetView view;
};

enum class WidgetTimelineReloadPolicy { atEnd, never };

struct WidgetTimeline {
    std::vector<WidgetTimelineEntry> entries;
    WidgetTimelineReloadPolicy policy = WidgetTimelineReloadPolicy::atEnd;

    // {"policy": …, "entries": [{"date": UNIX_SECONDS, "view": …, "text": …, "widgetURL": …}]}
    nlohmann::json toJSON() const;
};

using WidgetTimelineCompletion = std::function<void(const WidgetTimeline&)>;
// The clock timelines are dated by; tests give a fake one.
using WidgetClock = std::function<WidgetInstant()>;
WidgetClock systemWidgetClock();

class WidgetTimelineScriptRunner;

class WidgetTimelineScriptRunnerDelegate {
public:
    virtual ~WidgetTimelineScriptRunnerDelegate() = default;
    virtual void widgetTimelineScriptRunnerDidComplete(WidgetTimelineScriptRunner& runner) = 0;
};

// Serves one timeline request: runs the script and turns the outcome into two entries,
// now and the refresh date (the widget's own, or now + 300 seconds), reloading at the end.
class WidgetTimelineScriptRunner : public WidgetScriptRunnerDelegate,
                                   public std::enable_shared_from_this<WidgetTimelineScriptRunner> {
public:
    static constexpr double defaultRefreshSeconds = 300;

    static std::shared_ptr<WidgetTimelineScriptRunner> create(WidgetFamily family, std::string fileName,
                                                              std::optional<std::string> widgetParameter,
                                                              WidgetTimelineCompletion completion, WidgetClock clock,
                                                              std::shared_ptr<IntentScriptLocator> locator = nullptr);

    std::weak_ptr<WidgetTimelineScriptRunnerDelegate> delegate;
    std::shared_ptr<WidgetScriptRunner> runner;

    void widgetScriptRunnerDidFinish() override;
    void widgetScriptRunnerDidFail(const WidgetScriptRunnerError& error) override;
    void widgetScriptRunnerDidUpdate(const std::optional<WidgetData>& widget) override;

    // Builds and delivers the timeline; once per runner, later outcomes are dropped.
    void complete(const WidgetView& view);

private:
    WidgetTimelineScriptRunner(WidgetTimelineCompletion completion, WidgetClock clock)
        : completion_(std::move(completion)), clock_(std::move(clock)) {}

    WidgetTimelineCompletion completion_;
    WidgetClock clock_;
    std::optional<WidgetData> widgetData_;
    bool completed_ = false;
};

// The widget host's provider: placeholder and snapshot at once, timelines queued.
class WidgetTimelineProvider : public WidgetTimelineScriptRunnerDelegate,
                               public std::enable_shared_from_this<WidgetTimelineProvider> {
public:
    static std::shared_ptr<WidgetTimelineProvider> create(WidgetClock clock = systemWidgetClock(),
                                                          std::shared_ptr<IntentScriptLocator> locator = nullptr);

    WidgetTimelineEntry placeholder(WidgetFamily family) const;
    void getSnapshot(WidgetFamily family, const std::function<void(const WidgetTimelineEntry&)>& completion) const;
    // Without a configured script the select-script timeline is delivered at once;
    // otherwise the request waits its turn. Main thread only.
    void getTimeline(const intents::RunScriptWidgetConfigurationIntent& configuration, WidgetFamily family,
                     WidgetTimelineCompletion completion);

    size_t queuedRequestCount() const { return queued_.size(); }
    bool isRunning() const { return static_cast<bool>(runner_); }

    void widgetTimelineScriptRunnerDidComplete(WidgetTimelineScriptRunner& runner) override;

private:
    struct Request {
        WidgetFamily family;
        std::string fileName;
        std::optional<std::string> parameter;
        WidgetTimelineCompletion completion;
    };

    WidgetTimelineProvider(WidgetClock clock, std::shared_ptr<IntentScriptLocator> locator)
        : clock_(std::move(clock)), locator_(std::move(locator)) {}
    void runNextRequest();

    WidgetClock clock_;
    std::shared_ptr<IntentScriptLocator> locator_;
    std::deque<Request> queued_;
    std::shared_ptr<WidgetTimelineScriptRunner> runner_;
};

}  // namespace velmora
