/*
 * Finds out whether a notification server is available through up to three asynchronous GIO steps:
 * connect to the session bus, ask whether the server's name has an owner, and if not, look for it
 * among the names the bus can start. One heap-allocated request carries the completion and the
 * connection along; each callback takes ownership of it, then either answers or hands it to the
 * next call. A failed connection counts as denied, while a failed call gives an undetermined
 * status with an error text.
 */
#include "platform/NotificationServer.h"

#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <gio/gio.h>

#include <memory>

namespace velmora::platform {
namespace {

const char* const serverName = "org.freedesktop.Notifications";

std::function<void(NotificationAuthorizationCompletion)>& overrideCheck() {
    static std::function<void(NotificationAuthorizationCompletion)> check;
    return check;
}

struct Request {
    NotificationAuthorizationCompletion completion;
    GRef<GDBusConnection> bus;
    void answer(NotificationAuthorizationStatus status, std::optional<std::string> error = std::nullopt) {
        // Copies the completion into the queued work, because the request is freed as soon as the
        // GIO callback that answers returns.
        MainQueue::async([completion = completion, status, error] { completion(status, error); });
    }
};

void didListActivatable(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    GErrorHolder error;
    GRef<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()), adopt);
    if (!reply) {
        request->answer(NotificationAuthorizationStatus::notDetermined, error.message());
        return;
    }
    bool activatable = false;
    // `g_variant_get` allocates this iterator, hence the explicit free below. The names it yields
    // with `&s` are borrowed from `reply` and need no freeing.
    GVariantIter* names = nullptr;
    g_variant_get(reply.get(), "(as)", &names);
    const char* name;
    while (g_variant_iter_loop(names, "&s", &name))
        if (g_strcmp0(name, serverName) == 0) activatable = true;
    g_variant_iter_free(names);
    request->answer(activatable ? NotificationAuthorizationStatus::authorized : NotificationAuthorizationStatus::denied);
}

void didAskOwner(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    GErrorHolder error;
    GRef<GVariant> reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()), adopt);
    if (!reply) {
        request->answer(NotificationAuthorizationStatus::notDetermined, error.message());
        return;
    }
    // Must be a `gboolean`, not a `bool`: GLib writes a full int through the pointer.
    gboolean owned = FALSE;
    g_variant_get(reply.get(), "(b)", &owned);
    if (owned) {
        request->answer(NotificationAuthorizationStatus::authorized);
        return;
    }
    // Read before the call, since `request.release()` among the arguments empties `request` and
    // argument evaluation order is unspecified. The released request still holds the connection.
    GDBusConnection* bus = request->bus.get();
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                           nullptr, didListActivatable, request.release());
}

void didGetBus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> request(static_cast<Request*>(data));
    request->bus = GRef<GDBusConnection>(g_bus_get_finish(result, nullptr), adopt);
    if (!request->bus) {
        // No session bus: nothing could show a notification.
        request->answer(NotificationAuthorizationStatus::denied);
        return;
    }
    GDBusConnection* bus = request->bus.get();
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", serverName), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, didAskOwner, request.release());
}

}  // namespace

void getNotificationAuthorizationStatus(NotificationAuthorizationCompletion completion) {
    // A replacement check gets the completion itself and skips the main queue, so it decides when
    // and on which thread the answer arrives.
    if (overrideCheck()) {
        overrideCheck()(std::move(completion));
        return;
    }
    auto* request = new Request{std::move(completion)};
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, didGetBus, request);
}

void setNotificationAuthorizationCheck(std::function<void(NotificationAuthorizationCompletion)> check) {
    overrideCheck() = std::move(check);
}

}  // namespace velmora::platform
