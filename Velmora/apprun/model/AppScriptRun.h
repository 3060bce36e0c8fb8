#pragma once
// The runs the app's screens start (the script list and the script screen): one
// executor, the request every app run shares (it runs in the app, with the screen's
// run context), and what follows every run.
//
//   AppScriptRun run(idleTimer);
//   run.setDelegate(this);
//   run.start(source, ScriptFileInfo::forFile(path), arguments, runsFromHomeScreen, hooks);
//
// The delegate is the run's one log sink: it hears every line of the run with its
// level, the script's own and those the run context logs (a web page's console, a file
// that does not exist, a deprecated member in use), in the order the script produced
// them. It also hears how the run ended (appScriptRunDidFinish; again for an exception a
// timer raises after the end). By then the widgets configured for the script were asked
// to reload, so they show what the script does now, whatever started the run and
// however it ended, and a run without error was counted for the review request.

#include "Velmora/ui/model/ScriptLog.h"
#include "VelmoraKit/runtime/Executor.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

class AppScriptRunDelegate {
public:
    virtual ~AppScriptRunDelegate() = default;
    virtual void appScriptRunDidLog(LogMessage::Level level, const std::string& line) = 0;
    // The run ended; `errorMessage` is none when it ended without error. Follow-up work
    // of a finished run goes here.
    virtual void appScriptRunDidFinish(const std::optional<std::string>& errorMessage) = 0;
};

class AppScriptRun : private ExecutorDelegate {
public:
    // `idleTimerController` (may be null) keeps the screen awake while a script runs.
    explicit AppScriptRun(IdleTimerController* idleTimerController = nullptr);
    ~AppScriptRun() override;
    AppScriptRun(const AppScriptRun&) = delete;
    AppScriptRun& operator=(const AppScriptRun&) = delete;

    // Not owned; must outlive the runs it hears of, or be reset first.
    void setDelegate(AppScriptRunDelegate* delegate) { delegate_ = delegate; }

    // Starts a run of `source` in the app and returns before the script has run; a run
    // still going is replaced. The script is named after `fileInfo` and reads
    // `arguments` as `args`; `runsFromHomeScreen` says it was started from a launcher
    // item. `hooks` present what the script asks for; a run context that logs lines of its
    // own (RunContextBase) logs them to the delegate too.
    void start(std::string source, ScriptFileInfo fileInfo, RunArguments arguments, bool runsFromHomeScreen,
               std::shared_ptr<ExecutorHooks> hooks);

    Executor& executor() { return executor_; }

    // How much the app may grow while one of its runs is active before the run is
    // stopped: kRunMemoryBytes, unless the app's test hook "--test-memory-limit-mb=N"
    // set it lower for a test.
    static std::uint64_t memoryGrowthLimit();
    static void setMemoryGrowthLimit(std::uint64_t bytes);
    // The request of a run from the app, as start() hands it to the executor.
    static RunRequest request(std::string source, ScriptFileInfo fileInfo, RunArguments arguments, bool runsFromHomeScreen,
                              std::shared_ptr<ExecutorHooks> hooks);

private:
    void executorDidLog(Executor&, LogLevel level, const std::string& message) override;
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override;
    void log(LogMessage::Level level, const std::string& line);

    AppScriptRunDelegate* delegate_ = nullptr;
    Executor executor_;
    // What the run context's log sink reaches while this run lives.
    std::shared_ptr<AppScriptRun*> alive_ = std::make_shared<AppScriptRun*>(this);
};

}  // namespace velmora
