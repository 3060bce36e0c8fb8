#pragma once
// One widget run: drives the intent script runner with the widget run context and a
// time-out of 30 seconds, and reports the script's widget, its completion, a refused
// request and the end of the run to its owner.

#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/runcontexts/RunContextRefusals.h"
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "VelmoraKit/core/WidgetFamily.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {


// Makes the execution of a widget run: builds the widget run context reporting to
// `delegate`, makes it the current run context, and the executor that runs the script.
// The runtime installs the real one; tests install fakes.
using WidgetExecutionFactory =
    std::function<std::unique_ptr<IntentScriptExecution>(std::weak_ptr<WidgetExecutorHooksDelegate> delegate)>;
void setWidgetExecutionFactory(WidgetExecutionFactory factory);
const WidgetExecutionFactory& widgetExecutionFactory();

// Why a widget run failed: a failed run, or a request the widget refused.
class WidgetScriptRunnerError {
public:
    explicit WidgetScriptRunnerError(IntentScriptRunnerError error) : description_(error.description()) {}
    explicit WidgetScriptRunnerError(WidgetExecutorHooksErrorCase error) : description_(velmora::description(error)) {}
    const std::string& description() const { return description_; }

private:
    std::string description_;
};

class WidgetScriptRunnerDelegate {
public:
    virtual ~WidgetScriptRunnerDelegate() = default;
    virtual void widgetScriptRunnerDidFinish() = 0;
    virtual void widgetScriptRunnerDidFail(const WidgetScriptRunnerError& error) = 0;
    virtual void widgetScriptRunnerDidUpdate(const std::optional<WidgetData>& widget) = 0;
};

class WidgetScriptRunner : public IntentScriptRunnerDelegate,
                           public WidgetExecutorHooksDelegate,
                           public std::enable_shared_from_this<WidgetScriptRunner> {
public:
    static constexpr double timeoutSeconds = kWidgetRunSeconds;

    static std::shared_ptr<WidgetScriptRunner> create(WidgetFamily family, IntentScriptSource source,
                                                      std::optional<std::string> widgetParameter,
                                                      std::shared_ptr<IntentScriptLocator> locator = nullptr);

    std::weak_ptr<WidgetScriptRunnerDelegate> delegate;
    std::shared_ptr<IntentScriptRunner> runner;
    WidgetFamily widgetFamily;

    void intentScriptRunnerDidFinish(IntentScriptRunner&) override;
    void intentScriptRunnerDidFail(IntentScriptRunner&, const IntentScriptRunnerError&) override;
    // A script that asks to run in the app runs in the widget like any other.
    bool intentScriptRunnerShouldContinueInApp(IntentScriptRunner&) override { return false; }
    void intentScriptRunnerWillContinueInApp(IntentScriptRunner&) override {}

    void widgetExecutorHooksDidCompleteScript() override;
    void widgetExecutorHooksDidSetWidget(const std::optional<WidgetData>& widget) override;
    void widgetExecutorHooksDidFail(WidgetExecutorHooksErrorCase error) override;

private:
    explicit WidgetScriptRunner(WidgetFamily family) : widgetFamily(family) {}
};

}  // namespace velmora
