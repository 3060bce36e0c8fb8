#pragma once
// The read-only records through which the app sees its pending notification
// requests: one per request, and the grouped list entries (all requests of one
// selected-days schedule form one entry).

#include "VelmoraKit/notifications/UserNotificationSchedule.h"
#include "VelmoraKit/notifications/UserNotificationUserInfo.h"
#include "platform/UserNotificationCenter.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct UserNotification {
    std::string identifier;
    std::optional<std::string> title, subtitle, body;
    UserNotificationSound sound = UserNotificationSound::Case::none;
    std::optional<UserNotificationSchedule> schedule;
    std::map<std::string, std::string> arguments;
    bool hasComplexArgument = false;
    std::vector<UserNotificationUserInfo::Action> actions;
    UserNotificationUserInfo userInfo;
    std::optional<std::string> fileName;

    // None for a request without a trigger.
    static std::optional<UserNotification> make(const platform::NotificationRequest& request,
                                                double now = platform::currentTime());
};

struct GroupedUserNotification {
    std::optional<std::string> title, subtitle, body;
    UserNotificationSound sound = UserNotificationSound::Case::none;
    std::optional<UserNotificationSchedule> schedule;
    std::map<std::string, std::string> arguments;
    bool hasComplexArgument = false;
    std::optional<std::string> richNotificationScriptName;
    std::vector<UserNotificationUserInfo::Action> actions;
    std::optional<std::string> fileName;
    std::vector<std::string> notificationIdentifiers;
    std::vector<UserNotification> userNotifications;

    // Groups come in the order their identifiers first appear, then the ungrouped
    // requests in their order.
    static std::vector<GroupedUserNotification> groups(const std::vector<UserNotification>& notifications);
};

}  // namespace velmora
