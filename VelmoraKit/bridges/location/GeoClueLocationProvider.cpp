#include "GeoClueLocationProvider.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <geoclue.h>

#include <string>

namespace velmora {

namespace {

constexpr const char* kService = "org.freedesktop.GeoClue2";
constexpr const char* kManagerPath = "/org/freedesktop/GeoClue2/Manager";
constexpr const char* kManagerInterface = "org.freedesktop.GeoClue2.Manager";
constexpr const char* kClientInterface = "org.freedesktop.GeoClue2.Client";

}  // namespace

struct GeoClueLocationProvider::State : std::enable_shared_from_this<State> {
    std::weak_ptr<LocationProviderDelegate> delegate;
    // Of the current start: every step waiting for GeoClue holds it, and stop() cancels
    // it, so a reply that arrives after a stop finds its step cancelled and does nothing.
    GRef<GCancellable> cancellable;
    GRef<GDBusConnection> connection;
    GRef<GClueClient> client;       // once started
    GRef<GClueLocation> location;   // the latest one read
    std::string requestedPath;      // of the latest location asked for
    bool updating = false;
    bool delivering = false;
    // Whether the delegate waits for the started client to settle the authorization.
    bool reportsAuthorization = false;

    // What a waiting step holds: the state weakly, and the cancellable of its start.
    struct Step {
        std::weak_ptr<State> state;
        GRef<GCancellable> cancellable;
        // The state, when this step still belongs to a running start.
        std::shared_ptr<State> current() const {
            auto s = state.lock();
            if (!s || g_cancellable_is_cancelled(cancellable.get()) || s->cancellable != cancellable) return nullptr;
            return s;
        }
        static Step* make(State& s) { return new Step{s.weak_from_this(), s.cancellable}; }
        static std::unique_ptr<Step> adopt(gpointer data) { return std::unique_ptr<Step>(static_cast<Step*>(data)); }
    };

    void stop() {
        if (cancellable) g_cancellable_cancel(cancellable.get());
        cancellable = nullptr;
        client = nullptr;
        location = nullptr;
        requestedPath.clear();
        // Closing the connection ends the client: GeoClue drops the clients of a peer
        // that left. Steps still waiting keep the connection object until they are
        // answered (cancelled), so nothing they reach is gone.
        if (connection) g_dbus_connection_close(connection.get(), nullptr, nullptr, nullptr);
        connection = nullptr;
        updating = false;
        delivering = false;
        reportsAuthorization = false;
    }

    void start(double desiredAccuracy) {
        cancellable = adoptGRef(g_cancellable_new());
        GErrorHolder error;
        GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, cancellable.get(), error.out()));
        if (!address) {
            // Reported like every other outcome: later, on the main queue.
            auto* step = Step::make(*this);
            GErrorPtr copy(g_error_copy(error.get()));
            platform::MainQueue::async([step, copy = std::shared_ptr<GError>(copy.release(), g_error_free)] {
                auto owned = Step::adopt(step);
                if (auto s = owned->current()) s->clientDidStart(nullptr, copy.get());
            });
            return;
        }
        const int level = accuracyLevel(desiredAccuracy);
        struct Connecting {
            std::unique_ptr<Step> step;
            int level;
        };
        g_dbus_connection_new_for_address(
            address.get(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable.get(),
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Connecting> connecting(static_cast<Connecting*>(data));
                GErrorHolder error;
                auto connection = adoptGRef(g_dbus_connection_new_for_address_finish(result, error.out()));
                auto s = connecting->step->current();
                if (!s) return;
                if (!connection) return s->clientDidStart(nullptr, error.get());
                s->connection = connection;
                s->getClient(connecting->level);
            },
            new Connecting{std::unique_ptr<Step>(Step::make(*this)), level});
    }

    void getClient(int level) {
        struct Asking {
            std::unique_ptr<Step> step;
            int level;
        };
        g_dbus_connection_call(
            connection.get(), kService, kManagerPath, kManagerInterface, "GetClient", nullptr, G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Asking> asking(static_cast<Asking*>(data));
                GErrorHolder error;
                auto reply = adoptGRef(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
                auto s = asking->step->current();
                if (!s) return;
                if (!reply) return s->clientDidStart(nullptr, error.get());
                const char* path = nullptr;
                g_variant_get(reply.get(), "(&o)", &path);
                s->configureAndStart(path, asking->level);
            },
            new Asking{std::unique_ptr<Step>(Step::make(*this)), level});
    }

    // A property of the client, set through the bus; the answer is not waited for
    // (the start after it is answered after it) and an error of its own changes nothing.
    void setClientProperty(const char* path, const char* name, GVariant* value) {
        g_dbus_connection_call(
            connection.get(), kService, path, "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", kClientInterface, name, value), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, cancellable.get(),
            [](GObject* source, GAsyncResult* result, gpointer) {
                GErrorHolder ignored;
                adoptGRef(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, ignored.out()));
            },
            nullptr);
    }

    void configureAndStart(const char* path, int level) {
        // GeoClue takes the application and the accuracy before the client starts.
        setClientProperty(path, "DesktopId", g_variant_new_string(platform::BundleInfo::bundleIdentifier().c_str()));
        setClientProperty(path, "RequestedAccuracyLevel", g_variant_new_uint32(guint32(level)));
        gclue_client_proxy_new(
            connection.get(), G_DBUS_PROXY_FLAGS_NONE, kService, path, cancellable.get(),
            [](GObject*, GAsyncResult* result, gpointer data) {
                auto step = Step::adopt(data);
                GErrorHolder error;
                auto client = adoptGRef(gclue_client_proxy_new_finish(result, error.out()));
                auto s = step->current();
                if (!s) return;
                if (!client) return s->clientDidStart(nullptr, error.get());
                s->startClient(std::move(client));
            },
            Step::make(*this));
    }

    void startClient(GRef<GClueClient> proxy) {
        // Each new location of the client is read; the handler's step ends with the proxy.
        g_signal_connect_data(proxy.get(), "location-updated",
                              G_CALLBACK(+[](GClueClient*, const char*, const char* path, gpointer data) {
                                  if (auto s = static_cast<Step*>(data)->current()) s->readLocation(path);
                              }),
                              Step::make(*this), [](gpointer data, GClosure*) { Step::adopt(data); }, GConnectFlags(0));
        struct Starting {
            std::unique_ptr<Step> step;
            GRef<GClueClient> client;
        };
        GClueClient* starting = proxy.get();  // the proxy moves into the step below
        gclue_client_call_start(
            starting, cancellable.get(),
            [](GObject*, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Starting> starting(static_cast<Starting*>(data));
                GErrorHolder error;
                const bool started = gclue_client_call_start_finish(starting->client.get(), result, error.out());
                auto s = starting->step->current();
                if (!s) return;
                if (!started) return s->clientDidStart(nullptr, error.get());
                s->clientDidStart(starting->client, nullptr);
                // The delegate may have stopped this start from inside clientDidStart.
                if (auto still = starting->step->current()) still->readLocation(gclue_client_get_location(starting->client.get()));
            },
            new Starting{std::unique_ptr<Step>(Step::make(*this)), std::move(proxy)});
    }

    void readLocation(const char* path) {
        if (!path || !*path || std::string(path) == "/" || requestedPath == path || !connection) return;
        requestedPath = path;
        gclue_location_proxy_new(
            connection.get(), G_DBUS_PROXY_FLAGS_NONE, kService, path, cancellable.get(),
            [](GObject*, GAsyncResult* result, gpointer data) {
                auto step = Step::adopt(data);
                GErrorHolder error;
                auto location = adoptGRef(gclue_location_proxy_new_finish(result, error.out()));
                auto s = step->current();
                // A location that could not be read is skipped: the next one may be.
                if (!s || !location) return;
                s->location = location;
                if (s->delivering) s->deliver(location.get());
            },
            Step::make(*this));
    }

    // Hands the client's locations to the delegate from now on, the current one first.
    void startDelivering() {
        if (!client || delivering) return;
        delivering = true;
        deliver(location.get());
    }

    void deliver(GClueLocation* read) {
        auto target = delegate.lock();
        if (!target || !read) return;
        LocationFix fix;
        fix.latitude = gclue_location_get_latitude(read);
        fix.longitude = gclue_location_get_longitude(read);
        fix.horizontalAccuracy = gclue_location_get_accuracy(read);
        // GeoClue marks an unknown altitude with the lowest double; the altitude then
        // reads 0 with a negative vertical accuracy, as an invalid altitude does.
        const double altitude = gclue_location_get_altitude(read);
        if (altitude > -G_MAXDOUBLE) {
            fix.altitude = altitude;
            fix.verticalAccuracy = fix.horizontalAccuracy;
        }
        target->providerDidUpdateLocations({fix});
    }

    // The client started (the agent allowed it) or failed to.
    void clientDidStart(GRef<GClueClient> started, const GError* error) {
        auto target = delegate.lock();
        if (started) {
            client = std::move(started);
            if (reportsAuthorization) {
                reportsAuthorization = false;
                if (target) target->providerDidChangeAuthorization(LocationAuthorization::authorizedWhenInUse);
            }
            if (updating && client) startDelivering();
            return;
        }
        // Nothing more comes of this start.
        if (cancellable) g_cancellable_cancel(cancellable.get());
        if (!target) return;
        const bool denied = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
                            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED);
        if (denied && reportsAuthorization) {
            reportsAuthorization = false;
            target->providerDidChangeAuthorization(LocationAuthorization::denied);
            return;
        }
        if (denied) return target->providerDidFail(std::make_exception_ptr(LocationBridgeError::make(LocationBridgeError::Kind::unauthorized)));
        // A desktop without the service is told what is missing: trying again changes nothing.
        if (!connection)
            return target->providerDidFail(std::make_exception_ptr(LocalizedError(
                "Your location could not be determined: no system bus answered, so the location service GeoClue could not be asked.")));
        if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
            return target->providerDidFail(std::make_exception_ptr(LocalizedError(
                "Your location could not be determined: the location service GeoClue (org.freedesktop.GeoClue2) does not run "
                "on the system bus.")));
        target->providerDidFail(std::make_exception_ptr(LocationBridgeError::make(LocationBridgeError::Kind::locationUnavailable)));
    }
};

GeoClueLocationProvider::GeoClueLocationProvider(double desiredAccuracy)
    : desiredAccuracy_(desiredAccuracy), state_(std::make_shared<State>()) {}

GeoClueLocationProvider::~GeoClueLocationProvider() { state_->stop(); }

int GeoClueLocationProvider::accuracyLevel(double desiredAccuracy) {
    if (desiredAccuracy <= locationAccuracy::nearestTenMeters) return GCLUE_ACCURACY_LEVEL_EXACT;
    if (desiredAccuracy <= locationAccuracy::hundredMeters) return GCLUE_ACCURACY_LEVEL_STREET;
    if (desiredAccuracy <= locationAccuracy::kilometer) return GCLUE_ACCURACY_LEVEL_NEIGHBORHOOD;
    return GCLUE_ACCURACY_LEVEL_CITY;
}

LocationAuthorization GeoClueLocationProvider::authorizationStatus() {
    return state_->client ? LocationAuthorization::authorizedWhenInUse : LocationAuthorization::notDetermined;
}

void GeoClueLocationProvider::requestWhenInUseAuthorization() {
    if (state_->cancellable) return;  // the client is starting already
    startClient(desiredAccuracy_);
    state_->reportsAuthorization = true;
}

void GeoClueLocationProvider::startClient(double desiredAccuracy) {
    state_->delegate = delegate();
    state_->start(desiredAccuracy);
}

void GeoClueLocationProvider::startUpdatingLocation(double desiredAccuracy) {
    if (state_->updating) return;
    state_->delegate = delegate();
    state_->updating = true;
    if (!state_->client) {
        // Not started through the authorization request: start the client now; its
        // locations follow once it has started.
        if (!state_->cancellable) startClient(desiredAccuracy);
        return;
    }
    // Never from inside this call: the current location follows on the main queue.
    std::weak_ptr<State> weakState = state_;
    GRef<GClueClient> client = state_->client;
    platform::MainQueue::async([weakState, client] {
        auto state = weakState.lock();
        if (state && state->updating && state->client.get() == client.get()) state->startDelivering();
    });
}

void GeoClueLocationProvider::stopUpdatingLocation() { state_->stop(); }

}  // namespace velmora
