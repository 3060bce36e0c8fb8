/*
 * Finds a script by name, runs it on the executor with the clicked notification as input, and
 * passes what the run shows, opens or logs to the host's callbacks and the log sink. A run starts
 * in the locator's callback, which builds fresh hooks and a request and hands them to the
 * executor. From there control comes back through the delegate methods, and the executor's end
 * report releases the caller's `finished`.
 */
#include "desktop/delivery/NotificationScriptRunner.h"

namespace velmora {

namespace {
class HostURLOpener : public URLOpener {
public:
    explicit HostURLOpener(std::function<void(const std::string&)> open) : open_(std::move(open)) {}
    void open(const std::string& url, std::function<void(bool)> completion) override {
        if (open_) open_(url);
        // Reports whether there was a function to call, not whether the URL opened: with none set
        // the completion gets false.
        if (completion) completion(bool(open_));
    }

private:
    std::function<void(const std::string&)> open_;
};
}  // namespace

NotificationScriptRunner::NotificationScriptRunner(std::shared_ptr<IntentScriptLocator> locator, Host host, LogSink log,
                                                   double timeLimit)
    : locator_(std::move(locator)), host_(std::move(host)), log_(std::move(log)), timeLimit_(timeLimit) {
    executor_.setDelegate(this);
}

// The executor holds a plain pointer to this object and is destroyed after `hooks_` and
// `finished_`, so it is detached first and cannot call back into members already gone.
NotificationScriptRunner::~NotificationScriptRunner() { executor_.setDelegate(nullptr); }

void NotificationScriptRunner::run(const std::string& scriptName, const platform::DeliveredNotification& notification,
                                   const std::map<std::string, std::string>& queryParameters,
                                   std::function<void(std::optional<std::string>)> finished) {
    // Held weakly, as the locator may answer after the runner is gone; then nothing runs and
    // `finished` is not called. The runner must be owned by a shared_ptr, or this pointer is empty
    // from the start.
    std::weak_ptr<NotificationScriptRunner> weak = weak_from_this();
    locator_->locate(scriptName, [weak, scriptName, notification, queryParameters, finished](
                                     IntentScriptLocator::Outcome outcome, FoundScript script) {
        auto self = weak.lock();
        if (!self) return;
        if (outcome != IntentScriptLocator::Outcome::found) {
            // Any outcome but `found` and `notFound` reads as "opened.": for "Water", `notFound`
            // gives: The script "Water" could not be found.
            const std::string error = "The script \"" + scriptName + "\" could not be " +
                                      (outcome == IntentScriptLocator::Outcome::notFound ? "found." : "opened.");
            self->log(LogLevel::error, error);
            if (finished) finished(error);
            return;
        }
        self->finished_ = finished;
        self->hooks_ = std::make_shared<NotificationExecutorHooks>(std::make_shared<HostURLOpener>(self->host_.open),
                                                                   maximumViewSize, self->host_.screens);
        self->hooks_->delegate = self;
        // The run context's own lines (a file that cannot be read, a web page's console)
        // are the run's too, in the order the script caused them.
        self->hooks_->setLogSink([weak](LogLevel level, const std::string& line) {
            // A strong pointer here would form a cycle, since the runner owns the hooks that keep
            // this sink.
            if (auto alive = weak.lock()) alive->log(level, line);
        });
        RunRequest request;
        // The app, or the resident, goes on after the run: one that eats memory is stopped.
        request.memoryGrowthLimit = kRunMemoryBytes;
        request.source = script.text;
        request.fileInfo = {script.fileURL, self->locator_->moduleDirectory(), script.fileName};
        request.scriptName = script.fileName;
        request.config.runsInNotification = true;
        request.arguments.queryParameters = queryParameters;
        request.arguments.openedNotification = notification;
        request.hooks = self->hooks_;
        request.executionTimeLimit = self->timeLimit_;
        self->executor_.execute(std::move(request));
    });
}

void NotificationScriptRunner::executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) {
    if (errorMessage) log(LogLevel::error, *errorMessage);
    // Emptied before the call, so the callback hears one end only and may start another run, whose
    // own callback is then kept.
    if (auto finished = std::exchange(finished_, {})) finished(errorMessage);
}

void NotificationScriptRunner::notificationExecutorHooksOpen(NotificationExecutorHooks&, const std::string& url) {
    if (host_.open) host_.open(url);
}

void NotificationScriptRunner::notificationExecutorHooksPresent(NotificationExecutorHooks&,
                                                                std::unique_ptr<NotificationScreen> screen, Size size) {
    // Without a host callback the screen is destroyed on return, unseen.
    if (host_.present) host_.present(std::move(screen), size);
}

void NotificationScriptRunner::notificationExecutorHooksDidRefuse(NotificationExecutorHooks&,
                                                                  NotificationExecutorHooksErrorCase error) {
    log(LogLevel::error, description(error));
}

}  // namespace velmora
