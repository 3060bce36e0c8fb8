#pragma once
// Runs one script at a time.
//
// The owner hands it one RunRequest per run (source, file, inputs, host, time limit)
// and hears through ExecutorDelegate every log line and exactly how the run ended. Each
// run gets a fresh VelmoraJSContext on a fresh virtual machine, in which the prelude,
// the user's source wrapped in an async function and a driver are evaluated on the
// main queue. An uncaught exception ends the run with an error text ("Error on line
// 3:9 in Utils module: Request failed"); a run whose async function rejects ends
// through that exception report, and its later end report is ignored, so the delegate
// hears of the end once. Exceptions after the end (a timer) are reported again.
//
// Everything happens on the main thread; a run needs the GLib main loop to progress.

#include "VelmoraKit/runtime/ExecutionTimeLimit.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunMemoryLimit.h"
#include "VelmoraKit/runtime/RunRequest.h"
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
    // One line of the run's log with its level: the script's own, and the executor's
    // warnings about the run.
    virtual void executorDidLog(Executor& executor, LogLevel level, const std::string& message) = 0;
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
    // pending promises); contexts of earlier runs that are still alive stop reporting.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Not owned; must outlive the runs it hears of, or be reset first.
    void setDelegate(ExecutorDelegate* delegate) { delegate_ = delegate; }
    ExecutorDelegate* delegate() const { return delegate_; }

    // What the latest run was started with, and whether it ended by an exception.
    const std::optional<FileInfo>& fileInfo() const { return fileInfo_; }
    bool didReceiveException() const { return didReceiveException_; }
    // Whether the latest run ended because a bound stopped it (it held the main thread past
    // its time limit, or the process grew past its memory bound).
    bool wasStoppedByALimit() const { return wasStoppedByALimit_; }
    // The context of the current run, or null once it ended.
    JSCContext* mainContext() const { return mainContext_.get(); }
    // The scope of the latest run, until it is cleaned up (then a fresh, empty one).
    const std::shared_ptr<RunScope>& runScope() const { return runScope_; }
    // What the latest run handed over with Script.setShortcutOutput or returned;
    // none once it was cleaned up.
    const std::optional<NativeValue>& shortcutOutput() const { return runScope_->shortcutOutput; }

    // Starts a run of `request` and returns before the script has run; the run is given
    // exactly what `request` holds. Ends what the previous run left behind first (see
    // cleanUp).
    void execute(RunRequest request);
    // Ends what a previous run left behind: the exception flag, the idle timer and
    // everything in the run's scope (the shortcut output, security-scoped access,
    // objects kept alive, timers, pending promises).
    void cleanUp();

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
    std::optional<FileInfo> fileInfo_;
    std::shared_ptr<RunScope> runScope_ = RunScope::make();
    bool didReceiveException_ = false;
    bool wasIdleTimerDisabledBeforeRunningScript_ = false;
    // The latest run's time limit, for the text of the error that reports it.
    std::optional<double> executionTimeLimit_;
    // Set when a bound stopped the script; the exception report that follows then says
    // so instead of the engine's bare text.
    std::optional<RunStop> stoppedBy_;
    // Set for the latest run once a bound stopped it, until the next run.
    bool wasStoppedByALimit_ = false;
    std::string stopText(RunStop stop) const;
    // Stops the run when the process grows past the run's memory bound (the app's runs).
    void stopForMemory(const std::weak_ptr<RunScope>& run);
    std::shared_ptr<RunMemoryLimit> memoryLimit_;
    std::uint64_t memoryLimitBytes_ = 0;
    // Set by a stop between calls into the engine: the run's scope ends once its end is told.
    bool endScopeAfterReport_ = false;
    GRef<JSCContext> mainContext_;
    std::shared_ptr<ContextDelegate> contextDelegate_;
    // The module cache of the latest run: its exports hold the module contexts, which
    // hold the main context, so the cache is emptied when the run is over for good.
    std::weak_ptr<ModuleCache> lastModuleCache_;
};

}  // namespace velmora
