#pragma once
// Runs one script at a time.
//
// The owner hands it the inputs of a run, then the source and its file info, and
// hears through ExecutorDelegate every log line and exactly how the run ended. Each
// run gets a fresh VelmoraJSContext on a fresh virtual machine, in which the prelude,
// the user's source wrapped in an async function and a driver are evaluated on the
// main queue. An uncaught exception ends the run with an error text ("Error on line
// 3:9 in Utils module: Request failed"); a run whose async function rejects ends
// through that exception report, and its later end report is ignored, so the delegate
// hears of the end once. Exceptions after the end (a timer) are reported again.
//
// Everything happens on the main thread; a run needs the GLib main loop to progress.

#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/core/ScriptInputItem.h"
#include "VelmoraKit/runtime/Arguments.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/runtime/VelmoraJSContext.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Executor;

class ExecutorDelegate {
public:
    virtual ~ExecutorDelegate() = default;
    virtual void executorDidReceiveLogMessage(Executor& executor, const std::string& message) = 0;
    virtual void executorDidReceiveWarningLogMessage(Executor& executor, const std::string& message) = 0;
    virtual void executorDidReceiveErrorLogMessage(Executor& executor, const std::string& message) = 0;
    // The run ended; `errorMessage` is none when it ended without error.
    virtual void executorDidRunScript(Executor& executor, const std::optional<std::string>& errorMessage) = 0;
};

// Keeps the screen from dimming while a script runs (the app's application object).
class IdleTimerController {
public:
    virtual ~IdleTimerController() = default;
    virtual bool isIdleTimerDisabled() const = 0;
    virtual void setIdleTimerDisabled(bool disabled) = 0;
};

class Executor {
public:
    using FileInfo = ScriptFileInfo;

    explicit Executor(IdleTimerController* idleTimerController = nullptr);
    // Ends the scope of the last run (its timers, kept objects, file access and
    // pending promises) and resets the run-wide state; contexts of earlier runs that
    // are still alive stop reporting.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Not owned; must outlive the runs it hears of, or be reset first.
    void setDelegate(ExecutorDelegate* delegate) { delegate_ = delegate; }
    ExecutorDelegate* delegate() const { return delegate_; }

    // The one module-wide current hooks (the same value for every Executor).
    static std::shared_ptr<ExecutorHooks> executorHooks() { return ExecutorHooks::current(); }
    static void setExecutorHooks(std::shared_ptr<ExecutorHooks> hooks) { ExecutorHooks::setCurrent(std::move(hooks)); }

    // Where runs happen; set its fields before a run.
    const std::shared_ptr<ScriptRunConfig>& config() const { return config_; }
    const std::shared_ptr<Arguments>& arguments() const { return arguments_; }
    const std::optional<FileInfo>& fileInfo() const { return fileInfo_; }
    bool didReceiveException() const { return didReceiveException_; }
    // The context of the current run, or null once it ended.
    JSCContext* mainContext() const { return mainContext_.get(); }
    // The scope of the latest run, until it is cleaned up (then a fresh, empty one).
    const std::shared_ptr<RunScope>& runScope() const { return runScope_; }
    // What the latest run handed over with Script.setShortcutOutput or returned;
    // none once it was cleaned up.
    const std::optional<NativeValue>& shortcutOutput() const { return runScope_->shortcutOutput; }

    // Inputs of the next run; each replaces what the previous run set.
    void setInputItems(const std::vector<ScriptInputItem>& items);
    void setQueryParametersFromURLScheme(const std::map<std::string, std::string>& parameters);
    void setSiriShortcutArguments(const std::map<std::string, std::string>& arguments);
    void setShortcutParameters(const std::optional<std::vector<RunScriptIntentInputParameter>>& parameters);
    // Kept only when it is text.
    void setWidgetParamater(const std::optional<NativeValue>& parameter);
    void setScriptName(const std::string& name);
    // The notification that opened the next run, built twice by the notification
    // bridge: `argument` becomes `args.notification`, `current` the process-wide current
    // notification. Null for both: the run was opened by none.
    void setOpenedNotification(std::shared_ptr<BridgeObject> argument, std::shared_ptr<BridgeObject> current);
    // The process-wide current notification; it outlives its run until replaced or reset.
    static std::shared_ptr<BridgeObject> currentNotification();
    static void resetCurrentNotification();

    // Stops a run's script once it keeps running for longer than `seconds` without
    // returning control (a loop that never ends), also later in a timer's callback; the
    // run then ends with an error saying so. None (the default): no limit. Read by
    // each execute.
    void setExecutionTimeLimit(std::optional<double> seconds) { executionTimeLimit_ = seconds; }
    const std::optional<double>& executionTimeLimit() const { return executionTimeLimit_; }

    // Starts a run and returns before the script has run.
    void execute(const std::string& source, const FileInfo& fileInfo);
    // Ends what a previous run left behind: the exception flag, the idle timer and
    // everything in the run's scope (the shortcut output, security-scoped access,
    // objects kept alive, timers, pending promises).
    void cleanUp();
    // Empties the inputs and the run-wide state.
    void resetGlobalState();

    // The error text of an exception value (null: none), as the delegate receives it.
    static std::string errorText(JSCValue* exception, const std::optional<std::string>& fileName, bool isMainModule);

    // The source evaluated for a run: the user's source inside an async function.
    static std::string wrappedSource(const std::string& source);
    static const std::string& driverSource();

private:
    class ContextDelegate;
    void evaluateRun(const GRef<JSCContext>& context, const std::string& source);
    void didReceiveException(JSCValue* exception, const FileInfo& moduleFileInfo, bool isMainModule);
    void didRunScript(VelmoraJSContext& context, JSCValue* error);
    void restoreIdleTimer();
    void releaseEarlierRun();

    ExecutorDelegate* delegate_ = nullptr;
    IdleTimerController* idleTimerController_;
    std::shared_ptr<ScriptRunConfig> config_ = std::make_shared<ScriptRunConfig>();
    std::shared_ptr<Arguments> arguments_ = std::make_shared<Arguments>();
    std::optional<FileInfo> fileInfo_;
    std::string scriptName_;
    std::shared_ptr<RunScope> runScope_ = RunScope::make();
    bool didReceiveException_ = false;
    bool wasIdleTimerDisabledBeforeRunningScript_ = false;
    std::optional<double> executionTimeLimit_;
    // Set when the time limit stopped the script; the exception report that follows
    // then says so instead of the engine's bare text.
    bool stoppedByTimeLimit_ = false;
    GRef<JSCContext> mainContext_;
    std::shared_ptr<ContextDelegate> contextDelegate_;
    // The module cache of the latest run: its exports hold the module contexts, which
    // hold the main context, so the cache is emptied when the run is over for good.
    std::weak_ptr<ModuleCache> lastModuleCache_;
};

}  // namespace velmora
