#pragma once
// Shows delivered notifications through the desktop's notification server
// (org.freedesktop.Notifications, by libnotify): title and subtitle as the summary,
// the body, the notification's actions as buttons, its sound as a sound hint and the
// app's desktop entry. Each shown notification is kept until the server closes it, or
// its buttons would no longer report clicks.

#include "desktop/delivery/NotificationAgent.h"

#include <libnotify/notify.h>

#include <map>
#include <string>

namespace velmora {

class LibnotifyNotifier : public DesktopNotifier {
public:
    LibnotifyNotifier();
    ~LibnotifyNotifier() override;

    void setActionHandler(ActionHandler handler) override { handler_ = std::move(handler); }
    void setDismissHandler(std::function<void(const std::string&)> handler) override { dismissed_ = std::move(handler); }
    void show(const platform::DeliveredNotification& notification) override;
    void close(const std::string& requestIdentifier) override;
    std::set<std::string> shownIdentifiers() const override;

    // The freedesktop sound name for a script notification's sound ("none": none).
    static std::optional<std::string> soundName(const UserNotificationSound& sound);

private:
    struct Shown;
    static void didInvoke(NotifyNotification* notification, char* action, gpointer shown);
    static void didClose(NotifyNotification* notification, gpointer shown);

    ActionHandler handler_;
    std::function<void(const std::string&)> dismissed_;
    std::map<std::string, std::unique_ptr<Shown>> shown_;
};

}  // namespace velmora
