#pragma once
// The app's one queue of outgoing x-callback-url calls: opens one call at a time while
// the app is active and hands the answer that comes back on the app's own
// "x-callback-url" host to the call that waits for it.

#include "VelmoraKit/core/URLOpener.h"
#include "platform/NotificationCenter.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class XCallbackURLManagerError {
public:
    enum class Kind { errorFromCallback, cancelledByTargetApp, cancelledByReturningToApp };

    static XCallbackURLManagerError errorFromCallback(std::optional<std::string> code, std::optional<std::string> message) {
        return {Kind::errorFromCallback, std::move(code), std::move(message)};
    }
    static XCallbackURLManagerError cancelledByTargetApp() { return {Kind::cancelledByTargetApp, {}, {}}; }
    static XCallbackURLManagerError cancelledByReturningToApp() { return {Kind::cancelledByReturningToApp, {}, {}}; }

    Kind kind() const { return kind_; }
    const std::optional<std::string>& code() const { return code_; }
    const std::optional<std::string>& errorMessage() const { return message_; }
    // The text the script sees.
    std::string description() const;

private:
    XCallbackURLManagerError(Kind kind, std::optional<std::string> code, std::optional<std::string> message)
        : kind_(kind), code_(std::move(code)), message_(std::move(message)) {}
    Kind kind_;
    std::optional<std::string> code_;
    std::optional<std::string> message_;
};

class XCallbackURLManager {
public:
    enum class ApplicationState { noApplication, active, inactive };
    using Success = std::function<void(const std::map<std::string, std::string>&)>;
    using Failure = std::function<void(const XCallbackURLManagerError&)>;

    // Observes the app's activation on the default notification centre for as long as it lives.
    XCallbackURLManager(std::shared_ptr<URLOpener> urlOpener, std::function<ApplicationState()> applicationState);
    XCallbackURLManager(const XCallbackURLManager&) = delete;
    XCallbackURLManager& operator=(const XCallbackURLManager&) = delete;

    void queue(const std::string& url, Success success, Failure error);
    // True when the URL was an answer (success, error or cancel) and has been consumed.
    bool handle(const std::string& url);
    // The app became active again: a call still waiting fails, and the next one opens.
    void applicationDidBecomeActive();

    size_t queuedCount() const { return queued_.size(); }
    bool hasActiveCall() const { return active_ != nullptr; }

private:
    struct Call {
        std::string url;
        Success success;
        Failure error;
        bool hasReturned = false;
    };

    void openNextCallbackURL();
    std::shared_ptr<Call> takeActive() { auto call = std::move(active_); active_.reset(); return call; }

    std::shared_ptr<URLOpener> urlOpener_;
    std::function<ApplicationState()> applicationState_;
    std::deque<std::shared_ptr<Call>> queued_;
    std::shared_ptr<Call> active_;
    platform::NotificationToken activationObservation_;
};

}  // namespace velmora
