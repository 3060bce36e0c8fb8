#pragma once
// Whether notifications can be shown: on the desktop the user grants no permission,
// so notifications are authorized exactly when a notification server
// (org.freedesktop.Notifications) runs on the session bus or can be started by it.
// Without a session bus or a server they are denied, never silently dropped.

#include <functional>
#include <optional>
#include <string>

namespace velmora::platform {

enum class NotificationAuthorizationStatus { notDetermined = 0, denied = 1, authorized = 2 };

// The answer: the status, or an error text when the bus could not be asked.
using NotificationAuthorizationCompletion =
    std::function<void(NotificationAuthorizationStatus status, std::optional<std::string> error)>;

// Asks the session bus; answers on the main queue. Call on the main thread.
void getNotificationAuthorizationStatus(NotificationAuthorizationCompletion completion);

// Replaces how the status is found (tests without a bus); an empty function restores
// the session bus.
void setNotificationAuthorizationCheck(std::function<void(NotificationAuthorizationCompletion)> check);

}  // namespace velmora::platform
