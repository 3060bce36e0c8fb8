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

    void stop() {
        if (cancellable) g_cancellable_cancel(cancellable.get());
        if (simple && notifyHandler) g_signal_handler_disconnect(simple.get(), notifyHandler);
        notifyHandler = 0;
        simple = nullptr;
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
};

namespace {

bool isAccessDenied(const GError* error) {
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED);
}

}  // namespace

GeoClueLocationProvider::GeoClueLocationProvider() : state_(std::make_shared<State>()) {}

GeoClueLocationProvider::~GeoClueLocationProvider() { state_->stop(); }

int GeoClueLocationProvider::accuracyLevel(double desiredAccuracy) {
    if (desiredAccuracy <= locationAccuracy::nearestTenMeters) return GCLUE_ACCURACY_LEVEL_EXACT;
    if (desiredAccuracy <= locationAccuracy::hundredMeters) return GCLUE_ACCURACY_LEVEL_STREET;
    if (desiredAccuracy <= locationAccuracy::kilometer) return GCLUE_ACCURACY_LEVEL_NEIGHBORHOOD;
    return GCLUE_ACCURACY_LEVEL_CITY;
}

void GeoClueLocationProvider::startUpdatingLocation(double desiredAccuracy) {
    state_->stop();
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
            auto target = state->delegate.lock();
            if (!simple) {
                if (!target) return;
                const bool denied = isAccessDenied(error.get());
                target->providerDidFail(std::make_exception_ptr(LocationBridgeError::make(
                    denied ? LocationBridgeError::Kind::unauthorized : LocationBridgeError::Kind::locationUnavailable)));
                return;
            }
            state->simple = simple;
            state->notifyHandler = g_signal_connect(
                simple.get(), "notify::location", G_CALLBACK(+[](GClueSimple* s, GParamSpec*, gpointer data) {
                    static_cast<State*>(data)->deliver(gclue_simple_get_location(s));
                }),
                state.get());
            state->deliver(gclue_simple_get_location(simple.get()));
        },
        start);
}

void GeoClueLocationProvider::stopUpdatingLocation() { state_->stop(); }

}  // namespace velmora
