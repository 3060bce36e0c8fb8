#pragma once
// Saving a notification and sending test notifications, over whatever schedules the
// requests (the notification manager in the app, a fake in tests).
//
// A save adds the new requests before it removes the ones they replace, so a save that
// fails leaves the old notification scheduled. When adding fails midway, the requests
// this save added are removed again before the caller hears of the failure: left
// pending, they would fire beside the old ones, and a second save would add a full set
// once more.

#include "Velmora/notifications/model/AddNotificationForm.h"
#include "VelmoraKit/notifications/UserNotificationManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class NotificationScheduling {
public:
    using Completion = std::function<void(std::optional<UserNotificationManagerError>)>;
    virtual ~NotificationScheduling() = default;
    // Completes once, on the main queue.
    virtual void scheduleAuthorizingIfNecessary(std::vector<platform::NotificationRequest> requests, Completion completion) = 0;
    virtual void removePendingNotifications(std::vector<std::string> identifiers) = 0;
    virtual void removeDeliveredNotifications(std::vector<std::string> identifiers) = 0;
};

// The app's notification manager as the scheduler.
class ManagerNotificationScheduling : public NotificationScheduling {
public:
    explicit ManagerNotificationScheduling(std::shared_ptr<UserNotificationManager> manager) : manager_(std::move(manager)) {}
    void scheduleAuthorizingIfNecessary(std::vector<platform::NotificationRequest> requests, Completion completion) override {
        manager_->scheduleAuthorizingIfNecessary(std::move(requests), std::move(completion));
    }
    void removePendingNotifications(std::vector<std::string> identifiers) override {
        manager_->removePendingNotifications(std::move(identifiers));
    }
    void removeDeliveredNotifications(std::vector<std::string> identifiers) override {
        manager_->removeDeliveredNotifications(std::move(identifiers));
    }

private:
    std::shared_ptr<UserNotificationManager> manager_;
};

// Adds `requests`; when all are added, removes `identifiersToReplace`; when adding
// fails, removes the requests it added. `done` hears the outcome after either.
void saveNotificationRequests(const std::shared_ptr<NotificationScheduling>& scheduling,
                              std::vector<platform::NotificationRequest> requests,
                              std::vector<std::string> identifiersToReplace, NotificationScheduling::Completion done);

// What the editor tells the user when a save or a test notification could not be
// scheduled: a denial offers the desktop's notification settings.
NotificationEditorAlert schedulingErrorAlert(const UserNotificationManagerError& error);

// Sends test notifications for one editor: each one takes the previous one off the
// delivered notifications first, and the last one goes when the sender does.
class TestNotificationSender {
public:
    explicit TestNotificationSender(std::shared_ptr<NotificationScheduling> scheduling) : scheduling_(std::move(scheduling)) {}
    ~TestNotificationSender();
    void send(std::vector<platform::NotificationRequest> requests, NotificationScheduling::Completion done);
    const std::vector<std::string>& previousTestNotificationIdentifiers() const { return previous_; }

private:
    std::shared_ptr<NotificationScheduling> scheduling_;
    std::vector<std::string> previous_;
};

}  // namespace velmora
