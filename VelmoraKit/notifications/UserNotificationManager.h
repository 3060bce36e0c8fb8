#pragma once
// The one place through which the app's notification screens talk to the
// notification centre about script notifications: the grouped list of what is
// scheduled, scheduling a batch (with the authorization check first), removal, and
// rewriting the requests of a script whose name changed.
//
// Store work runs on the centre's work queue; observers and completions are called on
// the main queue (see each member). Use from the main thread.

#include "VelmoraKit/notifications/UserNotification.h"
#include "platform/NotificationServer.h"
#include "platform/UserNotificationCenter.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class UserNotificationManager;

class UserNotificationManagerObserver {
public:
    virtual ~UserNotificationManagerObserver() = default;
    virtual void userNotificationManagerDidUpdate(UserNotificationManager& manager,
                                                  const std::vector<GroupedUserNotification>& notifications) = 0;
};

struct UserNotificationManagerError {
    enum class Case { failedAuthorizing, failedAddingRequest, authorizationDenied, unknownAuthorizationStatus };
    Case kind;
    std::string platformError;  // the platform's text for the first two cases
};

class UserNotificationManager : public std::enable_shared_from_this<UserNotificationManager> {
public:
    using Completion = std::function<void(std::optional<UserNotificationManagerError>)>;

    static std::shared_ptr<UserNotificationManager> make(
        std::shared_ptr<platform::UserNotificationCenter> center = std::make_shared<platform::UserNotificationCenter>());

    // The entries of the last refresh that could read the store.
    const std::vector<GroupedUserNotification>& groupedUserNotifications() const { return grouped_; }
    // Why the last refresh could not read the store (naming the file), when it could not
    // even be replaced; none when it could.
    const std::optional<std::string>& readFailure() const { return readFailure_; }
    // What the user is told once: a refresh found the store unreadable (`problem` names
    // the file and why), kept it as `keptAs` and wrote the requests read before in its
    // place. Kept in the Library's KeptAsideNotices.json until it is handed out, once:
    // a relaunch before any screen showed it finds it still.
    struct StoreNotice {
        std::string problem;
        std::filesystem::path keptAs;
    };
    std::optional<StoreNotice> takeStoreNotice();

    void refresh();
    // Observers are held weakly; one object is registered at most once.
    void addObserver(const std::shared_ptr<UserNotificationManagerObserver>& observer);
    void removeObserver(const std::shared_ptr<UserNotificationManagerObserver>& observer);

    void scheduleAuthorizingIfNecessary(std::vector<platform::NotificationRequest> requests, Completion completion);
    void schedule(std::vector<platform::NotificationRequest> requests, Completion completion);
    // `failed`, when given, gets why on the main queue when the store could not be changed.
    void removePendingNotifications(std::vector<std::string> identifiers,
                                    std::function<void(const std::string& failure)> failed = {});
    void removeDeliveredNotifications(std::vector<std::string> identifiers);
    // Rewrites the pending requests that name `oldName` (in a run link of either form or
    // as the rich content's script), then refreshes. Does nothing unless authorized.
    void renameNotification(const std::string& oldName, const std::string& newName);

private:
    explicit UserNotificationManager(std::shared_ptr<platform::UserNotificationCenter> center)
        : center_(std::move(center)) {}
    void tellObservers();

    std::shared_ptr<platform::UserNotificationCenter> center_;
    std::vector<GroupedUserNotification> grouped_;
    std::optional<std::string> readFailure_;
    // The requests of the last refresh that read the store: replaced whole on the main
    // queue, never changed, so a refresh's work on the work queue reads its own copy.
    std::shared_ptr<const std::vector<platform::NotificationRequest>> lastRead_ =
        std::make_shared<const std::vector<platform::NotificationRequest>>();
    std::map<const void*, std::weak_ptr<UserNotificationManagerObserver>> observations_;
};

}  // namespace velmora
