#pragma once
// Runs the script a clicked notification names, in the notification run context: the
// run sees the notification as `args.notification` and `Notification.current()`.
// One run at a time; a click while a script runs replaces that run. A script that
// holds the engine without a pause is stopped after a time limit: the runner shares its
// thread with everything else its process does, such as delivering notifications on
// time, which a `while (true) {}` would otherwise stop for good.

#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/runcontexts/NotificationExecutorHooks.h"
#include "VelmoraKit/runtime/Executor.h"
#include "platform/UserNotificationCenter.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace velmora {

class NotificationScriptRunner : public ExecutorDelegate, public NotificationExecutorHooksDelegate,
                                 public std::enable_shared_from_this<NotificationScriptRunner> {
public:
    // Every line of a run with its level: the script's own, its run context's (a bridge's
    // warning, a web page's console), and the runner's (a script that cannot be found or
    // run, the error that ended the run).
    using LogSink = RunLogSink;
    // What a run presents or opens goes to these.
    struct Host {
        std::shared_ptr<NotificationScreenFactory> screens;
        std::function<void(std::unique_ptr<NotificationScreen> screen, Size size)> present;
        std::function<void(const std::string& url)> open;
    };
    // The room a notification-run script's values are shown in.
    static constexpr Size maximumViewSize{400, 600};

    static constexpr double executionTimeLimit = kNotificationRunSeconds;

    NotificationScriptRunner(std::shared_ptr<IntentScriptLocator> locator, Host host, LogSink log,
                             double timeLimit = executionTimeLimit);
    ~NotificationScriptRunner() override;

    // Finds the script and runs it with the run link's query items as its URL-scheme
    // parameters; `finished` hears how the run ended.
    void run(const std::string& scriptName, const platform::DeliveredNotification& notification,
             const std::map<std::string, std::string>& queryParameters = {},
             std::function<void(std::optional<std::string> error)> finished = {});

    void executorDidLog(Executor&, LogLevel level, const std::string& message) override { log(level, message); }
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override;

    void notificationExecutorHooksOpen(NotificationExecutorHooks&, const std::string& url) override;
    void notificationExecutorHooksPresent(NotificationExecutorHooks&, std::unique_ptr<NotificationScreen> screen,
                                          Size preferredSize) override;
    void notificationExecutorHooksDidCompleteScript(NotificationExecutorHooks&) override {}
    void notificationExecutorHooksDidRefuse(NotificationExecutorHooks&, NotificationExecutorHooksErrorCase error) override;

private:
    void log(LogLevel level, const std::string& line) {
        if (log_) log_(level, line);
    }

    std::shared_ptr<IntentScriptLocator> locator_;
    Host host_;
    LogSink log_;
    double timeLimit_;
    Executor executor_;
    std::shared_ptr<NotificationExecutorHooks> hooks_;
    std::function<void(std::optional<std::string>)> finished_;
};

}  // namespace velmora
