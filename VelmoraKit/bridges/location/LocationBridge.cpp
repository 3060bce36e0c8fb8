// `Location`: a one-shot fix of the device's position, and reverse geocoding. Fixes
// follow CurrentLocationOperation's rules over GeoClue (or the provider a test put in
// place); there is no geocoding service here, so reverse geocoding fails as a
// geocoder without a network does.

#include "GeoClueLocationProvider.h"

#include "VelmoraKit/bridges/CurrentLocationOperation.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <memory>
#include <optional>
#include <string>

namespace velmora {

// The fix record, its keys in this order.
template <>
struct ToJS<LocationFix> {
    static OwnedValue convert(JSCContext* ctx, const LocationFix& fix) {
        OwnedValue object = js::adopt(jsc_value_new_object(ctx, nullptr, nullptr));
        const std::pair<const char*, double> members[] = {
            {"latitude", fix.latitude},
            {"longitude", fix.longitude},
            {"altitude", fix.altitude},
            {"horizontalAccuracy", fix.horizontalAccuracy},
            {"verticalAccuracy", fix.verticalAccuracy},
        };
        for (const auto& [name, value] : members) jsc_value_object_set_property(object.get(), name, js::number(ctx, value).get());
        return object;
    }
};

namespace {

// Fixes of one run, dropped from the queue when the run ends.
struct RunLocationFixes {
    std::vector<uint64_t> fixes;
    void runDidEnd() {
        auto pending = std::move(fixes);
        fixes.clear();
        for (uint64_t fix : pending) LocationHelper::cancel(fix);
    }
};

}  // namespace

class LocationBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(LocationBridge)
public:
    static void declare(ClassBuilder<LocationBridge>& c) {
        c.staticMethod<&LocationBridge::current>("current")
            .staticMethod<&LocationBridge::setAccuracy<locationAccuracy::best>>("setAccuracyToBest")
            .staticMethod<&LocationBridge::setAccuracy<locationAccuracy::nearestTenMeters>>("setAccuracyToTenMeters")
            .staticMethod<&LocationBridge::setAccuracy<locationAccuracy::hundredMeters>>("setAccuracyToHundredMeters")
            .staticMethod<&LocationBridge::setAccuracy<locationAccuracy::kilometer>>("setAccuracyToKilometer")
            .staticMethod<&LocationBridge::setAccuracy<locationAccuracy::threeKilometers>>("setAccuracyToThreeKilometers")
            .staticMethod<&LocationBridge::reverseGeocode>("reverseGeocode", {"latitude", "longitude", "locale"});
    }

    static Promise<LocationFix> current(CallContext& call) {
        Promise<LocationFix> promise;
        std::unique_ptr<LocationProvider> provider;
        if (const auto& factory = LocationHelper::providerFactory()) provider = factory();
        else provider = std::make_unique<GeoClueLocationProvider>(LocationHelper::desiredAccuracy());
        std::optional<double> timeout;
        if (auto hooks = ExecutorHooks::ofCurrentCall()) timeout = hooks->currentLocationTimeout();
        auto scope = RunScope::of(call.context());
        auto fixes = scope ? scope->state<RunLocationFixes>() : nullptr;
        std::weak_ptr<RunLocationFixes> weakFixes = fixes;
        auto id = std::make_shared<uint64_t>(0);
        *id = LocationHelper::getCurrentLocation(
            LocationHelper::desiredAccuracy(), std::move(provider), timeout,
            [promise, weakFixes, id](const platform::Result<LocationFix>& result) {
                if (auto fixes = weakFixes.lock()) std::erase(fixes->fixes, *id);
                promise.complete(result);
            });
        if (fixes && promise.isPending()) fixes->fixes.push_back(*id);
        return promise;
    }

    // The accuracy by reference: clang before 18 takes no floating-point value as a
    // template argument.
    template <const double& Accuracy>
    static void setAccuracy() {
        LocationHelper::setDesiredAccuracy(Accuracy);
    }

    // The arguments are checked as always (a wrong type throws and makes no promise);
    // with no geocoding service every request fails like one without a network.
    static Promise<std::vector<std::string>> reverseGeocode(double latitude, double longitude, std::optional<std::string> locale) {
        (void)latitude, (void)longitude, (void)locale;
        Promise<std::vector<std::string>> promise;
        promise.reject(LocationBridgeError::make(LocationBridgeError::Kind::geocodingRateLimit));
        return promise;
    }
};

VELMORA_INSTALL_BRIDGE(LocationBridge)

}  // namespace velmora
