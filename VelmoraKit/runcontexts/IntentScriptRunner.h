#pragma once
// Runs one script outside the app, for an intent or a widget, guards it with a time-out
// and reports exactly one outcome: a run succeeds when the script has finished executing
// and has also delivered a result.

#include "VelmoraKit/core/IntentRunTypes.h"
#include "platform/Timer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class IntentScriptRunnerError {
public:
    enum class Kind { javaScriptError, scriptNotFound, cannotOpenScript, timeout };
    static IntentScriptRunnerError javaScriptError(std::string message) { return {Kind::javaScriptError, std::move(message)}; }
    static IntentScriptRunnerError scriptNotFound() { return {Kind::scriptNotFound, {}}; }
    // `reason`: why, as a user reads it (a script larger than a script may be), when
    // there is more to say than that it could not be opened.
    static IntentScriptRunnerError cannotOpenScript(std::string reason = {}) {
        return {Kind::cannotOpenScript, std::move(reason)};
    }
    // `scriptFinished`: the script had ended (without a result) when time ran out, rather
    // than still running.
    static IntentScriptRunnerError timeout(bool scriptFinished = false) { return {Kind::timeout, {}, scriptFinished}; }

    Kind kind() const { return kind_; }
    std::string description() const;
    // A JavaScript error's text, or the reason a script could not be opened (may be empty).
    const std::string& message() const { return message_; }
    bool scriptFinished() const { return scriptFinished_; }

private:
    IntentScriptRunnerError(Kind kind, std::string message, bool scriptFinished = false)
        : kind_(kind), message_(std::move(message)), scriptFinished_(scriptFinished) {}
    Kind kind_;
    std::string message_;
    bool scriptFinished_ = false;
};

// What a run outside the app is for.
struct IntentRunnerType {
    enum class Kind { siri, widget };
    Kind kind = Kind::siri;
    std::string widgetFamily;  // "systemSmall", "systemMedium", "systemLarge", … for widget runs
    static IntentRunnerType siri() { return {Kind::siri, {}}; }
    static IntentRunnerType widget(std::string family) { return {Kind::widget, std::move(family)}; }
};

// The script file an executor runs, and where its modules are imported from.
struct IntentScriptFileInfo {
    std::optional<std::filesystem::path> fileURL;
    std::filesystem::path moduleDirectoryURL;
    std::string fileName;
};

// What the runner needs of the script runtime: one execution of one script, reported back.
class IntentScriptExecution {
public:
    virtual ~IntentScriptExecution() = default;
    // Called with the error message of a failed run, or none; may be called again later.
    std::function<void(std::optional<std::string> errorMessage)> didRunScript;

    virtual void prepare(const IntentRunnerType& type, const IntentScriptInputs& inputs) = 0;
    // Starts what this process starts once for such a source (the web engine, for a
    // script that names a web view), before the run's time-out and the process's
    // watchdog begin: that start takes seconds on a busy machine, and counted against
    // the script it left a short script no time to run. `execute` still starts what
    // was not started here (a script file, known only once found).
    virtual void startEnginesFor(const std::string& /*source*/, const std::filesystem::path& /*moduleDirectory*/) {}
    virtual void setScriptName(const std::string& name) = 0;
    virtual void execute(const std::string& source, const IntentScriptFileInfo& fileInfo) = 0;
};

// A script file found among the user's scripts, read.
struct FoundScript {
    std::filesystem::path fileURL;
    std::string fileName;  // without extension
    std::string text;
    bool alwaysRunInApp = false;
    // With the outcome cannotOpen: why, as a user reads it, when the reason is worth
    // telling (empty otherwise).
    std::string cannotOpenReason;
};

// Looks a script up by its exact file name (without extension).
class IntentScriptLocator {
public:
    enum class Outcome { found, notFound, cannotOpen };
    using Completion = std::function<void(Outcome outcome, FoundScript script)>;
    virtual ~IntentScriptLocator() = default;
    // Answers on the main thread, before returning or later. By default it asks `find`.
    virtual void locate(const std::string& fileName, Completion completion) {
        FoundScript found;
        Outcome outcome = find(fileName, found);
        completion(outcome, std::move(found));
    }
    // The same on the caller's thread.
    virtual Outcome find(const std::string& fileName, FoundScript& found) = 0;
    // The folder inline scripts import modules from.
    virtual std::filesystem::path moduleDirectory() = 0;
};

class IntentScriptRunner;

class IntentScriptRunnerDelegate {
public:
    virtual ~IntentScriptRunnerDelegate() = default;
    virtual void intentScriptRunnerDidFinish(IntentScriptRunner&) = 0;
    virtual void intentScriptRunnerDidFail(IntentScriptRunner&, const IntentScriptRunnerError&) = 0;
    virtual bool intentScriptRunnerShouldContinueInApp(IntentScriptRunner&) = 0;
    virtual void intentScriptRunnerWillContinueInApp(IntentScriptRunner&) = 0;
};

class IntentScriptRunner : public std::enable_shared_from_this<IntentScriptRunner> {
public:
    // `timeoutSeconds` none: the run has no time-out.
    static std::shared_ptr<IntentScriptRunner> create(IntentRunnerType type, IntentScriptSource source, IntentScriptInputs inputs,
                                                      std::unique_ptr<IntentScriptExecution> execution,
                                                      std::optional<double> timeoutSeconds,
                                                      std::shared_ptr<IntentScriptLocator> locator = nullptr);
    ~IntentScriptRunner();

    std::weak_ptr<IntentScriptRunnerDelegate> delegate;

    // Starts the time-out and the run; once, on the main thread.
    void run();
    void setHaveReceivedResult() { haveReceivedResultFromScript_ = true; }
    void setHaveNotReceivedResult() { haveReceivedResultFromScript_ = false; }
    void terminateIfReady();
    void runnerDidTimeout();

    bool haveTerminated() const { return haveTerminated_; }
    const IntentScriptSource& source() const { return source_; }

private:
    IntentScriptRunner(IntentScriptSource source, std::unique_ptr<IntentScriptExecution> execution,
                       std::optional<double> timeout, std::shared_ptr<IntentScriptLocator> locator);

    void executorDidRunScript(std::optional<std::string> errorMessage);
    void terminate();
    // Ends the run with an outcome reached before the end rule (nothing to run, not found,
    // cannot open, continue in the app): the timer stops and later reports are dropped.
    void endEarly();
    void scriptLocated(IntentScriptLocator::Outcome outcome, const FoundScript& script);
    void runFoundScript(const FoundScript& script);

    IntentScriptSource source_;
    std::unique_ptr<IntentScriptExecution> execution_;
    std::optional<double> timeout_;
    std::shared_ptr<IntentScriptLocator> locator_;
    std::shared_ptr<platform::Timer> timeoutTimer_;
    bool haveTerminated_ = false;
    bool haveFinishedExecuting_ = false;
    bool haveReceivedResultFromScript_ = false;
};

}  // namespace velmora
