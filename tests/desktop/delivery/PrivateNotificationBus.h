#pragma once
// A session bus of this test process that starts nothing by itself, with
// python3-dbusmock's notification server on it. Started once for the whole executable:
// GLib keeps its session bus connection for the life of the process.

#include <gio/gio.h>

#include <map>
#include <string>
#include <vector>

namespace velmora::test {

class PrivateNotificationBus {
public:
    // Starts the bus and the mock server; false (with `error`) when either cannot start.
    static bool start(std::string& error);
    static void stop();

    // The Notify calls the server received.
    struct NotifyCall {
        std::string summary, body;
        std::vector<std::string> actions;
        std::map<std::string, std::string> hints;  // the hints whose values are strings
    };
    static std::vector<NotifyCall> notifyCalls();
    static int methodCallCount(const std::string& method);
    static void clearCalls();
    // The id the server gives the next notification it shows: it numbers them in order
    // for the life of the bus, which serves the whole test executable.
    static uint32_t nextNotificationId();
    // What the server tells clients it can do (GetCapabilities).
    static void setCapabilities(const std::vector<std::string>& capabilities);
    // Makes the server report a click: ActionInvoked(id, action).
    static void emitActionInvoked(uint32_t id, const std::string& action);
    // Makes the server report a close: NotificationClosed(id, reason), 2 being the user's.
    static void emitNotificationClosed(uint32_t id, uint32_t reason);
};

}  // namespace velmora::test
