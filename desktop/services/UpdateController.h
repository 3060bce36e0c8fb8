#pragma once
// Tells the user when a newer build is published: on each activation of the app it
// fetches a small JSON feed ({"buildNumber": N}) and, when N is above the running build,
// asks the presenter to show the update alert (Download / Remind me later). Either
// answer brings the alert back after the reminder delay while the app runs.
//
// The feed URL, the download page and the running build are constructor parameters:
// the live app passes its own values, tests a loopback server.

#include "VelmoraKit/core/URLOpener.h"
#include "platform/GRef.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _SoupSession SoupSession;

namespace velmora {

struct UpdateInfo {
    std::int64_t currentBuildNumber = 0;
    std::int64_t latestBuildNumber = 0;
    friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

class UpdateController : public std::enable_shared_from_this<UpdateController> {
public:
    enum class State { available, unavailable, unknown };
    struct Alert {
        std::string title, message, downloadTitle, remindTitle;
    };
    struct Configuration {
        std::string feedURL;
        std::string downloadWebsiteURL;
        std::function<std::optional<std::string>()> buildNumber;
        // Shows the alert; false when there is nothing to show it on. The two callbacks
        // are the Download and Remind buttons.
        std::function<bool(const Alert&, std::function<void()> download, std::function<void()> remind)> presentAlert;
        std::shared_ptr<URLOpener> urlOpener;
        double reminderDelaySeconds = 300;
        double minimumCheckIntervalSeconds = 10;
        double requestTimeoutSeconds = 20;
        std::function<double()> now;  // seconds on a monotonic clock; the steady clock when empty
        // Where a line for the user goes (standard error when empty).
        std::function<void(const std::string&)> note;
        // Remembers across starts that the user was told the feed cannot be reached, so
        // an offline machine hears it once, not at every start; without one it is told
        // once per controller. A check that reaches the feed forgets it.
        std::optional<platform::UserDefaults> defaults;
    };
    static constexpr const char* defaultFeedURL = "https://velmora.app/mac-beta/latest-build.json";
    // The live values: the web host's feed (VELMORA_UPDATE_FEED_URL when set) and download
    // page, the bundle's build.
    static Configuration liveConfiguration();

    static std::shared_ptr<UpdateController> create(Configuration configuration);
    ~UpdateController();

    // The app became active: checks unless an update is known, a check ran less than
    // the minimum interval ago, or one is under way.
    void applicationDidBecomeActive();
    // A finished request: `failure` set when it failed, else the body (maybe empty).
    void handleResponse(const std::optional<std::string>& failure, const std::optional<std::string>& body);
    // The reminder timer's action.
    void presentUpdateReminder();

    State updateState() const { return state_; }
    const std::optional<UpdateInfo>& updateInfo() const { return info_; }
    bool isChecking() const { return checking_; }
    bool hasPendingReminder() const { return reminder_ && reminder_->isValid(); }
    static Alert makeAlert(const UpdateInfo& info);

private:
    explicit UpdateController(Configuration configuration);
    void check();
    void showAlert();
    void scheduleReminder();
    double now() const;
    void note(const std::string& line) const;
    void noteUnreachableFeed(const std::string& failure);

    Configuration configuration_;
    bool checking_ = false;
    State state_ = State::unknown;
    std::optional<UpdateInfo> info_;
    bool unreachableNoted_ = false;  // when no defaults remember it
    std::shared_ptr<platform::Timer> reminder_;
    std::optional<double> lastCheckDate_;
    GRef<SoupSession> session_;
};

}  // namespace velmora
