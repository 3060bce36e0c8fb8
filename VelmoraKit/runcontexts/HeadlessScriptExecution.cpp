/*
 * Connects Siri and widget runs to the runtime's executor in a process without a window.
 * installHeadlessScriptExecution registers a factory for either kind; a factory call builds new
 * hooks and wraps them in an ExecutorExecution. That object collects settings in one RunRequest,
 * and execute hands a completed copy to the executor, whose reports return through the
 * ExecutorDelegate methods. prepare and setScriptName must therefore come before execute.
 */
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"

#include "VelmoraKit/runcontexts/HeadlessRunContext.h"
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"
#include "VelmoraKit/runcontexts/SiriScriptRunner.h"
#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"
#include "VelmoraKit/runtime/Executor.h"
#include "VelmoraKit/runcontexts/WidgetScriptRunner.h"
#include "VelmoraKit/runtime/ImportedSources.h"
#include "VelmoraKit/runtime/VirtualMachineStart.h"
#include "platform/HeadlessWatchdog.h"

#include <unistd.h>

namespace velmora {
namespace {

// One run through the runtime's executor.
class ExecutorExecution : public IntentScriptExecution, public ExecutorDelegate {
public:
    ExecutorExecution(RunLogSink logLine, std::shared_ptr<ExecutorHooks> hooks) : logLine_(std::move(logLine)) {
        request_.hooks = std::move(hooks);
        executor_.setDelegate(this);
    }
    // The executor member is destroyed after this body, so the delegate is cleared first; a report
    // made while the executor goes down then cannot reach a partly destroyed object.
    ~ExecutorExecution() override { executor_.setDelegate(nullptr); }

    // The flags are only switched on here, never off, so one execution should be prepared for one
    // kind of run.
    void prepare(const IntentRunnerType& type, const IntentScriptInputs& inputs) override {
        auto& config = request_.config;
        if (type.kind == IntentRunnerType::Kind::siri) {
            config.runsWithSiri = true;
        } else {
            config.runsInWidget = true;
            config.widgetFamily = widgetFamilyFromConfigurationName(type.widgetFamily);
        }
        request_.arguments.inputItems = inputs.inputItems;
        request_.arguments.siriShortcutArguments = inputs.siriShortcutArguments;
        request_.arguments.shortcutParameters = inputs.shortcutParameters;
        request_.arguments.widgetParameter = inputs.widgetParameter;
    }
    void startEnginesFor(const std::string& source, const std::filesystem::path& moduleDirectory) override {
        startWebEngineIfScriptNamesWebView(source, moduleDirectory);
    }
    void setScriptName(const std::string& name) override { request_.scriptName = name; }
    void execute(const std::string& source, const IntentScriptFileInfo& info) override {
        // Must stay ahead of the executor call, because the engine has to start before the first
        // virtual machine. Inline code was already checked in IntentScriptRunner::create; a script
        // file is checked here for the first time.
        startWebEngineIfScriptNamesWebView(source, info.moduleDirectoryURL);
        // Works on a copy, since the request is moved into the executor and request_ must keep its
        // settings and hooks.
        RunRequest request = request_;
        request.source = source;
        request.fileInfo = {info.fileURL, info.moduleDirectoryURL, info.fileName};
        executor_.execute(std::move(request));
    }

    void executorDidLog(Executor&, LogLevel level, const std::string& message) override {
        // An empty sink is allowed: calling an empty std::function would throw.
        if (logLine_) logLine_(level, message);
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override {
        if (didRunScript) didRunScript(errorMessage);
    }

private:
    RunLogSink logLine_;
    // What every run of this execution is given; the source and file come with each run.
    RunRequest request_;
    Executor executor_;
};

}  // namespace

void startWebEngineIfScriptNamesWebView(const std::string& source, const std::filesystem::path& moduleDirectory) {
    if (scriptNamesIdentifier(source, moduleDirectory, "WebView")) VirtualMachineStart::startEngineUser("WebView");
}

void writeLogLineToStandardError(LogLevel level, const std::string& line) {
    // One write per line: a watchdog that ends the process between two lines leaves no
    // line half written, and nothing waits in a buffer.
    platform::HeadlessWatchdog::write(STDERR_FILENO, headlessLogLine(level, line) + "\n");
}

void installHeadlessScriptExecution(RunLogSink logLine) {
    // The sink is captured by value, so it outlives the install call. It goes both to the hooks,
    // for lines of the run context, and to the execution, for lines the executor reports.
    setSiriExecutionFactory([logLine](std::weak_ptr<SiriExecutorHooksDelegate> delegate) -> std::unique_ptr<IntentScriptExecution> {
        auto hooks = std::make_shared<SiriExecutorHooks>();
        hooks->delegate = std::move(delegate);
        hooks->setLogSink(logLine);
        return std::make_unique<ExecutorExecution>(logLine, hooks);
    });
    setWidgetExecutionFactory([logLine](std::weak_ptr<WidgetExecutorHooksDelegate> delegate) -> std::unique_ptr<IntentScriptExecution> {
        auto hooks = std::make_shared<WidgetExecutorHooks>();
        hooks->delegate = std::move(delegate);
        hooks->setLogSink(logLine);
        return std::make_unique<ExecutorExecution>(logLine, hooks);
    });
}

}  // namespace velmora
