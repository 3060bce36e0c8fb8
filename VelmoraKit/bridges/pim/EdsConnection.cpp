#include "EdsConnection.h"

#include <cstring>

namespace velmora {

namespace {
// Sync calls into the service wait at most this long; a service that hangs is an
// error, not a hung script.
constexpr int kBusTimeoutMs = 15000;
}  // namespace

EdsConnection& EdsConnection::shared() {
    static EdsConnection* connection = new EdsConnection();  // lives for the process
    return *connection;
}

void EdsConnection::preflight(const char* serviceName, const PimError& unavailable) {
    GErrorHolder error;
    GRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()), adopt);
    if (!bus) throw unavailable;
    GRef<GVariant> reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "StartServiceByName",
                                                     g_variant_new("(su)", serviceName, 0u), G_VARIANT_TYPE("(u)"),
                                                     G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, error.out()),
                         adopt);
    if (!reply) throw unavailable;
}

GRef<ESourceRegistry> EdsConnection::registry(const PimError& unavailable) {
    std::lock_guard lock(mutex_);
    if (registry_) return registry_;
    GErrorHolder error;
    // With no service on the bus the registry still opens, but empty, and the library's
    // own calls then fail their assertions (its built-in calendar is missing). The
    // service always has its built-in sources, so an empty registry means there is no
    // service: not kept, and the next use asks again.
    GRef<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, error.out()), adopt);
    if (!registry) throw unavailable;
    if (!GListPtr<g_object_unref>(e_source_registry_list_sources(registry.get(), nullptr))) throw unavailable;
    registry_ = registry;
    return registry_;
}

GRef<ESourceRegistry> EdsConnection::openRegistry() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return {};
    return registry_;
}

GRef<ESource> EdsConnection::source(const std::string& uid, const PimError& unavailable) {
    GRef<ESourceRegistry> reg = registry(unavailable);
    return GRef<ESource>(e_source_registry_ref_source(reg.get(), uid.c_str()), adopt);
}

namespace {

// Five seconds in all.
constexpr int kSourceNotFoundRetries = 100;
constexpr gulong kSourceNotFoundRetryMicroseconds = 50'000;

bool isSourceNotFound(const GError* error) {
    return error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
                     (error->message && std::strstr(error->message, "No such source")));
}

struct DiedContext {
    EdsConnection* connection;
    std::string key;
};

}  // namespace

GRef<ECalClient> EdsConnection::calendarClient(ESource* source, ECalClientSourceType type) {
    const std::string key = std::string(type == E_CAL_CLIENT_SOURCE_TYPE_TASKS ? "tasks:" : "events:") + e_source_get_uid(source);
    {
        std::lock_guard lock(mutex_);
        if (auto it = clients_.find(key); it != clients_.end()) return GRef<ECalClient>(E_CAL_CLIENT(it->second.get()));
    }
    GErrorHolder error;
    // A wait of 0 would wait for ever, and local sources never report "connected".
    EClient* client = e_cal_client_connect_sync(source, type, guint32(-1), nullptr, error.out());
    // A calendar created a moment ago is known to the registry here before the service
    // that opens calendars has heard of it (another process, told over the bus): on a
    // busy machine the first connection then finds no such source. Ask again while the
    // registry here still knows the calendar (one removed meanwhile fails at once).
    const std::string uid = e_source_get_uid(source);
    auto stillKnown = [&] { return static_cast<bool>(this->source(uid, PimError("Could not open the calendar."))); };
    for (int attempt = 0; !client && attempt < kSourceNotFoundRetries && isSourceNotFound(error.get()) && stillKnown();
         ++attempt) {
        g_usleep(kSourceNotFoundRetryMicroseconds);
        error.clear();
        client = e_cal_client_connect_sync(source, type, guint32(-1), nullptr, error.out());
    }
    check(error, "Could not open the calendar.");
    if (!client) throw PimError("Could not open the calendar.");
    GRef<EClient> owned(client, adopt);
    auto* context = new DiedContext{this, key};
    g_signal_connect_data(client, "backend-died",
                          G_CALLBACK(+[](EClient*, gpointer data) {
                              auto* c = static_cast<DiedContext*>(data);
                              c->connection->clientDied(c->key);
                          }),
                          context, [](gpointer data, GClosure*) { delete static_cast<DiedContext*>(data); },
                          GConnectFlags(0));
    std::lock_guard lock(mutex_);
    clients_[key] = owned;
    return GRef<ECalClient>(E_CAL_CLIENT(client));
}

GRef<EBookClient> EdsConnection::bookClient(ESource* source) {
    const std::string key = std::string("book:") + e_source_get_uid(source);
    {
        std::lock_guard lock(mutex_);
        if (auto it = clients_.find(key); it != clients_.end()) return GRef<EBookClient>(E_BOOK_CLIENT(it->second.get()));
    }
    GErrorHolder error;
    // Direct read access: the service's own backend reads the book's database in this
    // process, so a fetch does not copy every vCard over the bus; changes still go
    // through the service. A backend that cannot be read directly answers over the bus.
    auto reg = registry(PimError("Could not open the address book."));
    EClient* client = e_book_client_connect_direct_sync(reg.get(), source, guint32(-1), nullptr, error.out());
    check(error, "Could not open the address book.");
    if (!client) throw PimError("Could not open the address book.");
    GRef<EClient> owned(client, adopt);
    auto* context = new DiedContext{this, key};
    g_signal_connect_data(client, "backend-died",
                          G_CALLBACK(+[](EClient*, gpointer data) {
                              auto* c = static_cast<DiedContext*>(data);
                              c->connection->clientDied(c->key);
                          }),
                          context, [](gpointer data, GClosure*) { delete static_cast<DiedContext*>(data); },
                          GConnectFlags(0));
    std::lock_guard lock(mutex_);
    clients_[key] = owned;
    return GRef<EBookClient>(E_BOOK_CLIENT(client));
}

void EdsConnection::clientDied(const std::string& key) {
    std::lock_guard lock(mutex_);
    clients_.erase(key);
}

void EdsConnection::reset() {
    std::lock_guard lock(mutex_);
    clients_.clear();
    registry_.reset();
}

bool EdsConnection::isDisconnection(const GError* error) {
    if (!error) return false;
    if (error->domain == G_DBUS_ERROR) return true;
    if (error->domain == G_IO_ERROR &&
        (error->code == G_IO_ERROR_CLOSED || error->code == G_IO_ERROR_DBUS_ERROR || error->code == G_IO_ERROR_TIMED_OUT))
        return true;
    // A call that reaches a client whose service died before its "backend-died" signal
    // arrived: GDBus refuses it with a generic error naming the missing owner.
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_FAILED && error->message &&
        std::strstr(error->message, "without an owner"))
        return true;
    if (error->domain == E_CLIENT_ERROR &&
        (error->code == E_CLIENT_ERROR_DBUS_ERROR || error->code == E_CLIENT_ERROR_REPOSITORY_OFFLINE ||
         error->code == E_CLIENT_ERROR_OTHER_ERROR))
        return true;
    return false;
}

void EdsConnection::check(const GErrorHolder& error, const char* fallback) {
    if (!error) return;
    std::string text = error.message(fallback);
    // Remote errors carry their D-Bus name in front of the text.
    if (g_dbus_error_is_remote_error(error.get())) {
        GErrorPtr copy(g_error_copy(error.get()));
        g_dbus_error_strip_remote_error(copy.get());
        text = copy->message;
    }
    if (isDisconnection(error.get())) throw Disconnected(text);
    throw PimError(text);
}

}  // namespace velmora
