#include "desktop/delivery/LibnotifyNotifier.h"

#include "VelmoraKit/localization/Localizable.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

namespace velmora {

struct LibnotifyNotifier::Shown {
    LibnotifyNotifier* owner;
    platform::DeliveredNotification notification;
    GRef<NotifyNotification> handle;
};

LibnotifyNotifier::LibnotifyNotifier() {
    if (!notify_is_initted()) notify_init(platform::BundleInfo::appName().c_str());
}

LibnotifyNotifier::~LibnotifyNotifier() {
    for (auto& [id, shown] : shown_) g_signal_handlers_disconnect_by_data(shown->handle.get(), shown.get());
}

namespace {

// Whether the server reads bodies as markup; asked at each show, as the desktop's server
// may be replaced while the agent runs.
bool serverReadsBodyMarkup() {
    GListPtr<g_free> capabilities(notify_get_server_caps());
    for (GList* item = capabilities.get(); item; item = item->next)
        if (g_strcmp0(static_cast<const char*>(item->data), "body-markup") == 0) return true;
    return false;
}

}  // namespace

std::optional<std::string> LibnotifyNotifier::soundName(const UserNotificationSound& sound) {
    return sound.themeSoundName();
}

void LibnotifyNotifier::show(const platform::DeliveredNotification& delivered) {
    const auto& content = delivered.request.content;
    const auto info = UserNotificationUserInfo::fromRawRepresentation(content.userInfo);
    // The desktop has one summary line: the subtitle joins the title.
    std::string summary = content.title;
    if (!content.subtitle.empty()) summary += summary.empty() ? content.subtitle : " — " + content.subtitle;
    if (summary.empty()) summary = platform::BundleInfo::appName();

    // A script's body is plain text: a server that reads markup would make "<b>" bold
    // and drop a stray "&", so for such a server it is escaped.
    std::string body = content.body;
    if (!body.empty() && serverReadsBodyMarkup()) {
        GCharPtr escaped(g_markup_escape_text(body.c_str(), -1));
        body = escaped.get();
    }

    close(delivered.request.identifier);  // a second delivery replaces the first
    auto shown = std::make_unique<Shown>();
    shown->owner = this;
    shown->notification = delivered;
    shown->handle = GRef<NotifyNotification>(notify_notification_new(summary.c_str(), body.c_str(), nullptr), adopt);
    NotifyNotification* n = shown->handle.get();
    notify_notification_set_hint_string(n, "desktop-entry", platform::BundleInfo::bundleIdentifier().c_str());
    if (auto sound = soundName(info.sound)) notify_notification_set_hint_string(n, "sound-name", sound->c_str());
    notify_notification_add_action(n, "default", localized(Localizable::notificationOpenActionTitle()).c_str(),
                                   &LibnotifyNotifier::didInvoke, shown.get(), nullptr);
    if (info.scriptName && !info.scriptName->empty())
        notify_notification_add_action(n, showScriptAction, localized(Localizable::notificationShowActionTitle()).c_str(),
                                       &LibnotifyNotifier::didInvoke, shown.get(), nullptr);
    for (const auto& action : info.actions)
        notify_notification_add_action(n, action.identifier.c_str(), action.title.c_str(), &LibnotifyNotifier::didInvoke,
                                       shown.get(), nullptr);
    g_signal_connect(n, "closed", G_CALLBACK(&LibnotifyNotifier::didClose), shown.get());

    GError* error = nullptr;
    if (!notify_notification_show(n, &error)) {
        // Delivered all the same: it is in the delivered list for scripts to read.
        g_warning("Could not show notification %s: %s", delivered.request.identifier.c_str(),
                  error ? error->message : "unknown error");
        g_clear_error(&error);
        g_signal_handlers_disconnect_by_data(n, shown.get());
        return;
    }
    shown_[delivered.request.identifier] = std::move(shown);
}

void LibnotifyNotifier::close(const std::string& requestIdentifier) {
    auto it = shown_.find(requestIdentifier);
    if (it == shown_.end()) return;
    auto shown = std::move(it->second);
    shown_.erase(it);
    g_signal_handlers_disconnect_by_data(shown->handle.get(), shown.get());
    notify_notification_close(shown->handle.get(), nullptr);
}

std::set<std::string> LibnotifyNotifier::shownIdentifiers() const {
    std::set<std::string> ids;
    for (const auto& [id, shown] : shown_) ids.insert(id);
    return ids;
}

void LibnotifyNotifier::didInvoke(NotifyNotification*, char* action, gpointer data) {
    auto* shown = static_cast<Shown*>(data);
    // Copied: the handler may close the notification, which releases `shown`.
    const auto notification = shown->notification;
    const std::string chosen = action ? action : "";
    if (auto& handler = shown->owner->handler_) handler(notification, chosen);
}

void LibnotifyNotifier::didClose(NotifyNotification* notification, gpointer data) {
    auto* shown = static_cast<Shown*>(data);
    auto* owner = shown->owner;
    const std::string id = shown->notification.request.identifier;
    // 2: dismissed by the user; expiry (1) leaves it delivered, as the desktop keeps it.
    if (notify_notification_get_closed_reason(notification) == 2 && owner->dismissed_) owner->dismissed_(id);
    // Released on the next iteration: libnotify is still inside this notification's signal.
    auto it = owner->shown_.find(id);
    if (it == owner->shown_.end() || it->second.get() != shown) return;
    auto* released = it->second.release();
    owner->shown_.erase(it);
    g_idle_add(
        [](gpointer p) -> gboolean {
            auto* s = static_cast<Shown*>(p);
            g_signal_handlers_disconnect_by_data(s->handle.get(), s);
            delete s;
            return G_SOURCE_REMOVE;
        },
        released);
}

}  // namespace velmora
