/*
 * Runs one script for a widget and passes its widgets, failures and end to a delegate. create
 * joins an execution from the installed factory to an IntentScriptRunner. While the script runs,
 * the hooks callbacks both inform the delegate and tell the runner whether a result exists, which
 * is why runner has to be set before the first hook fires.
 */
#include "VelmoraKit/runcontexts/WidgetScriptRunner.h"

#include <stdexcept>

namespace velmora {

namespace {
// A function-local static is built on first use, so a factory can be installed even during static
// initialization elsewhere.
WidgetExecutionFactory& factoryStorage() {
    static WidgetExecutionFactory factory;
    return factory;
}
}  // namespace

void setWidgetExecutionFactory(WidgetExecutionFactory factory) { factoryStorage() = std::move(factory); }
const WidgetExecutionFactory& widgetExecutionFactory() { return factoryStorage(); }

std::shared_ptr<WidgetScriptRunner> WidgetScriptRunner::create(WidgetFamily family, IntentScriptSource source,
                                                               std::optional<std::string> widgetParameter,
                                                               std::shared_ptr<IntentScriptLocator> locator) {
    auto self = std::shared_ptr<WidgetScriptRunner>(new WidgetScriptRunner(family));
    const auto& factory = widgetExecutionFactory();
    // An empty std::function would throw bad_function_call below; this check gives a clearer
    // error. A factory has to be installed before the first create.
    if (!factory) throw std::logic_error("No script runtime is installed for widget runs.");
    auto execution = factory(std::weak_ptr<WidgetExecutorHooksDelegate>(self));
    IntentScriptInputs inputs;
    inputs.widgetParameter = std::move(widgetParameter);
    self->runner = IntentScriptRunner::create(IntentRunnerType::widget(widgetFamilyConfigurationName(family)),
                                              std::move(source), std::move(inputs), std::move(execution),
                                              timeoutSeconds, std::move(locator));
    // Weak, because this object owns the runner and a strong pointer back would form a cycle.
    self->runner->delegate = std::weak_ptr<IntentScriptRunnerDelegate>(self);
    return self;
}

void WidgetScriptRunner::intentScriptRunnerDidFinish(IntentScriptRunner&) {
    if (auto d = delegate.lock()) d->widgetScriptRunnerDidFinish();
}

void WidgetScriptRunner::intentScriptRunnerDidFail(IntentScriptRunner&, const IntentScriptRunnerError& error) {
    if (auto d = delegate.lock()) d->widgetScriptRunnerDidFail(WidgetScriptRunnerError(error));
}

void WidgetScriptRunner::widgetExecutorHooksDidCompleteScript() {
    runner->setHaveReceivedResult();
    runner->terminateIfReady();
}

void WidgetScriptRunner::widgetExecutorHooksDidSetWidget(const std::optional<WidgetData>& widget) {
    // The delegate gets the widget before the runner is asked to terminate, so the update comes
    // ahead of any end that request brings about.
    if (auto d = delegate.lock()) d->widgetScriptRunnerDidUpdate(widget);
    if (widget) {
        runner->setHaveReceivedResult();
        runner->terminateIfReady();
    } else {
        // Handing over no widget withdraws an earlier result: after a widget and then none, the
        // run counts as having no result, and no termination is requested.
        runner->setHaveNotReceivedResult();
    }
}

void WidgetScriptRunner::widgetExecutorHooksDidFail(WidgetExecutorHooksErrorCase error) {
    // The runner's result state stays as it was, so a script that catches the refusal can still
    // set a widget.
    if (auto d = delegate.lock()) d->widgetScriptRunnerDidFail(WidgetScriptRunnerError(error));
}

}  // namespace velmora
