#include "GeoClueLocationProvider.h"

#include "platform/BundleInfo.h"
#include "platform/GRef.h"
#include "platform/MainQueue.h"

#include <geoclue.h>

namespace velmora {

struct GeoClueLocationProvider::State {
    std::weak_ptr<LocationProviderDelegate> delegate;
    GRef<GCancellable> cancellable;
    GRef<GClueSimple> simple;
    gulong notifyHandler = 0;
    bool updating = false;
    // Whether the delegate waits for the started client to settle the authorization.
    bool reportsAuthorization = false;

    void stop() {
        if (cancellable) g_cancellable_cancel(cancellable.get());
        cancellable = nullptr;
        if (simple && notifyHandler) g_signal_handler_disconnect(simple.get(), notifyHandler);
        notifyHandler = 0;
        simple = nullptr;
        updating = false;
        reportsAuthorization = false;
    }

    // Hands the client's locations to the delegate from now on, the current one first.
    void startDelivering() {
        if (!simple || notifyHandler) return;
        notifyHandler = g_signal_connect(simple.get(), "notify::location", G_CALLBACK(+[](GClueSimple* s, GParamSpec*, gpointer data) {
                                             static_cast<State*>(data)->deliver(gclue_simple_get_location(s));
                                         }),
                                         this);
        deliver(gclue_simple_get_location(simple.get()));
    }

    void deliver(GClueLocation* location) {
        auto target = delegate.lock();
        if (!target || !location) return;
        LocationFix fix;
        fix.latitude = gclue_location_get_latitude(location);
        fix.longitude = gclue_location_get_longitude(location);
        fix.horizontalAccuracy = gclue_location_get_accuracy(location);
        // GeoClue marks an unknown altitude with the lowest double; the altitude then
        // reads 0 with a negative vertical accuracy, as an invalid altitude does.
        const double altitude = gclue_location_get_altitude(location);
        if (altitude > -G_MAXDOUBLE) {
            fix.altitude = altitude;
            fix.verticalAccuracy = fix.horizontalAccuracy;
        }
        target->providerDidUpdateLocations({fix});
    }

    // The client started (the agent allowed it) or failed to.
    void clientDidStart(GRef<GClueSimple> started, const GError* error) {
        auto target = delegate.lock();
        if (started) {
            simple = std::move(started);
            if (reportsAuthorization) {
                reportsAuthorization = false;
                if (target) target->providerDidChangeAuthorization(LocationAuthorization::authorizedWhenInUse);
            }
            if (updating) startDelivering();
            return;
        }
        if (!target) return;
        const bool denied = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
                            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) ||
                            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED);
        if (denied && reportsAuthorization) {
            reportsAuthorization = false;
            target->providerDidChangeAuthorization(LocationAuthorization::denied);
            return;
        }
        target->providerDidFail(std::make_exception_ptr(
            LocationBridgeError::make(denied ? LocationBridgeError::Kind::unauthorized : LocationBridgeError::Kind::locationUnavailable)));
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
    return state_->simple ? LocationAuthorization::authorizedWhenInUse : LocationAuthorization::notDetermined;
}

void GeoClueLocationProvider::requestWhenInUseAuthorization() {
    if (state_->cancellable) return;  // the client is starting already
    startClient(desiredAccuracy_);
    state_->reportsAuthorization = true;
}

void GeoClueLocationProvider::startClient(double desiredAccuracy) {
    state_->delegate = delegate();
    state_->cancellable = adoptGRef(g_cancellable_new());
    // The callback runs even after a cancellation; it holds the state only weakly, and
    // the cancellable of this start tells whether this start was stopped.
    struct Start {
        std::weak_ptr<State> state;
        GRef<GCancellable> cancellable;
    };
    auto* start = new Start{state_, state_->cancellable};
    gclue_simple_new(
        platform::BundleInfo::bundleIdentifier().c_str(), GClueAccuracyLevel(accuracyLevel(desiredAccuracy)),
        state_->cancellable.get(),
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Start> start(static_cast<Start*>(data));
            GErrorHolder error;
            auto simple = adoptGRef<GClueSimple>(gclue_simple_new_finish(result, error.out()));
            auto state = start->state.lock();
            // Stopped meanwhile: a client that started anyway is dropped here.
            if (!state || g_cancellable_is_cancelled(start->cancellable.get())) return;
            state->clientDidStart(std::move(simple), error.get());
        },
        start);
}

void GeoClueLocationProvider::startUpdatingLocation(double desiredAccuracy) {
    if (state_->updating) return;
    state_->delegate = delegate();
    state_->updating = true;
    if (!state_->simple) {
        // Not started through the authorization request: start the client now; its
        // locations follow once it has started.
        if (!state_->cancellable) startClient(desiredAccuracy);
        return;
    }
    // Never from inside this call: the current location follows on the main queue.
    std::weak_ptr<State> weakState = state_;
    GRef<GClueSimple> simple = state_->simple;
    platform::MainQueue::async([weakState, simple] {
        auto state = weakState.lock();
        if (state && state->updating && state->simple.get() == simple.get()) state->startDelivering();
    });
}

void GeoClueLocationProvider::stopUpdatingLocation() { state_->stop(); }

}  // namespace velmora
