/*
 * Runs one script under an optional time-out and tells the delegate how it ended. create connects
 * the execution, then run executes inline code directly or goes through the locator, scriptLocated
 * and runFoundScript to the same execute call. Success needs two flags, finished and result
 * received, in either order; haveTerminated_ blocks a second outcome. The callbacks hold the
 * runner weakly, so its owner must keep it until the end, and the delegate must be set before run,
 * which can finish at once.
 */
#include "VelmoraKit/runcontexts/IntentScriptRunner.h"

#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/FileDescriptor.h"
#include <glib.h>
namespace velmora {
namespace fs = std::filesystem;

std::string IntentScriptRunnerError::description() const {
    switch (kind_) {
    case Kind::javaScriptError: return message_;
    case Kind::scriptNotFound: return "Script not found.";
    case Kind::cannotOpenScript: return message_.empty() ? "Script could not be opened." : message_;
    case Kind::timeout: return "Received timeout when running script.";
    }
    return {};
}

namespace {

// Empty text counts as blank. The unsigned type matters: as a signed char, a byte such as 0xA0
// would be negative and never equal the constant.
bool isBlank(const std::string& text) {
    for (unsigned char c : text)
        if (!g_ascii_isspace(c) && c != 0x85 && c != 0xA0) return false;
    return true;
}

}  // namespace

std::shared_ptr<IntentScriptRunner> IntentScriptRunner::create(IntentRunnerType type, IntentScriptSource source,
                                                               IntentScriptInputs inputs,
                                                               std::unique_ptr<IntentScriptExecution> execution,
                                                               std::optional<double> timeoutSeconds,
                                                               std::shared_ptr<IntentScriptLocator> locator) {
    if (!locator) locator = ScriptsFolderLocator::create();
    // Uses new because the constructor is private, out of reach of std::make_shared.
    auto runner = std::shared_ptr<IntentScriptRunner>(
        new IntentScriptRunner(std::move(source), std::move(execution), timeoutSeconds, std::move(locator)));
    // The runner owns the execution, which owns this callback; a shared pointer in it would form a
    // cycle and keep both alive.
    std::weak_ptr<IntentScriptRunner> weak = runner;
    runner->execution_->didRunScript = [weak](std::optional<std::string> errorMessage) {
        if (auto self = weak.lock()) self->executorDidRunScript(std::move(errorMessage));
    };
    runner->execution_->prepare(type, inputs);
    // Inline code is known now; the caller arms its watchdog and runs after this returns.
    const auto& code = runner->source_;
    if (code.kind == IntentScriptSource::Kind::code && !isBlank(code.value))
        runner->execution_->startEnginesFor(code.value, runner->locator_->moduleDirectory());
    return runner;
}

IntentScriptRunner::IntentScriptRunner(IntentScriptSource source, std::unique_ptr<IntentScriptExecution> execution,
                                       std::optional<double> timeout, std::shared_ptr<IntentScriptLocator> locator)
    : source_(std::move(source)), execution_(std::move(execution)), timeout_(timeout), locator_(std::move(locator)) {}

IntentScriptRunner::~IntentScriptRunner() {
    if (timeoutTimer_) timeoutTimer_->invalidate();
}

void IntentScriptRunner::run() {
    // The timer takes milliseconds, so a time-out of 2.5 seconds is scheduled as 2500.
    if (timeout_) {
        std::weak_ptr<IntentScriptRunner> weak = weak_from_this();
        timeoutTimer_ = platform::Timer::schedule(*timeout_ * 1000.0, false, [weak](platform::Timer&) {
            if (auto self = weak.lock()) self->runnerDidTimeout();
        });
    }
    if (source_.kind == IntentScriptSource::Kind::code) {
        if (isBlank(source_.value)) {
            // Ended before the delegate is told, so a call back into the runner from there finds
            // the run already over.
            endEarly();
            if (auto d = delegate.lock()) d->intentScriptRunnerDidFinish(*this);
            return;
        }
        // Inline code has no file of its own, so its modules come from the locator's folder.
        IntentScriptFileInfo info{std::nullopt, locator_->moduleDirectory(), "shortcut.js"};
        execution_->setScriptName("shortcut.js");
        execution_->execute(source_.value, info);
        return;
    }
    // The time-out also covers finding and reading the script.
    std::weak_ptr<IntentScriptRunner> weak = weak_from_this();
    locator_->locate(source_.value, [weak](IntentScriptLocator::Outcome outcome, FoundScript script) {
        if (auto self = weak.lock()) self->scriptLocated(outcome, script);
    });
}

void IntentScriptRunner::scriptLocated(IntentScriptLocator::Outcome outcome, const FoundScript& script) {
    if (haveTerminated_) return;  // timed out while looking
    switch (outcome) {
    case IntentScriptLocator::Outcome::notFound:
        endEarly();
        if (auto d = delegate.lock()) d->intentScriptRunnerDidFail(*this, IntentScriptRunnerError::scriptNotFound());
        return;
    case IntentScriptLocator::Outcome::cannotOpen:
        endEarly();
        if (auto d = delegate.lock()) d->intentScriptRunnerDidFail(*this, IntentScriptRunnerError::cannotOpenScript(script.cannotOpenReason));
        return;
    case IntentScriptLocator::Outcome::found:
        runFoundScript(script);
        return;
    }
}

void IntentScriptRunner::runFoundScript(const FoundScript& script) {
    // Asked before the blank test, so even an empty script with this setting can move to the app.
    // Without a delegate, or if it declines, the script runs here.
    if (script.alwaysRunInApp) {
        if (auto d = delegate.lock(); d && d->intentScriptRunnerShouldContinueInApp(*this)) {
            endEarly();
            d->intentScriptRunnerWillContinueInApp(*this);
            return;
        }
    }
    if (isBlank(script.text)) {
        endEarly();
        if (auto d = delegate.lock()) d->intentScriptRunnerDidFinish(*this);
        return;
    }
    // Modules are imported from the script's own folder, unlike those of inline code.
    IntentScriptFileInfo info{script.fileURL, script.fileURL.parent_path(), script.fileURL.stem().string()};
    execution_->setScriptName(script.fileName);
    execution_->execute(script.text, info);
}

void IntentScriptRunner::endEarly() {
    haveTerminated_ = true;
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_.reset();
}

// An error ends the run at once, even if a result was received. A clean finish without a result
// leaves the run open until a result or the time-out comes.
void IntentScriptRunner::executorDidRunScript(std::optional<std::string> errorMessage) {
    haveFinishedExecuting_ = true;
    if (haveTerminated_) return;  // one outcome per run
    if (errorMessage) {
        endEarly();
        if (auto d = delegate.lock()) d->intentScriptRunnerDidFail(*this, IntentScriptRunnerError::javaScriptError(*errorMessage));
        return;
    }
    if (haveReceivedResultFromScript_) terminate();
}

// setHaveReceivedResult only sets its flag, so whoever delivers a result after the script has
// finished must call this too.
void IntentScriptRunner::terminateIfReady() {
    if (haveFinishedExecuting_ && haveReceivedResultFromScript_) terminate();
}

void IntentScriptRunner::runnerDidTimeout() { terminate(); }

// The flags choose the outcome, not the caller. Finished without a result gives timeout(true),
// still running gives timeout(false), and a time-out with both flags set still reports success.
// Without a delegate the run ends silently.
void IntentScriptRunner::terminate() {
    if (haveTerminated_) return;
    endEarly();
    auto d = delegate.lock();
    if (!d) return;
    if (haveFinishedExecuting_ && haveReceivedResultFromScript_) d->intentScriptRunnerDidFinish(*this);
    else d->intentScriptRunnerDidFail(*this, IntentScriptRunnerError::timeout(haveFinishedExecuting_));
}

}  // namespace velmora
