// `Location`: a one-shot fix of the device's position, and reverse geocoding. Fixes
// follow CurrentLocationOperation's rules over GeoClue (or the provider a test put in
// place); reverse geocoding asks a Nominatim server (ReverseGeocoder).

#include "GeoClueLocationProvider.h"
#include "ReverseGeocoder.h"

#include "VelmoraKit/bridges/CurrentLocationOperation.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"

#include <nlohmann/json.hpp>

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

// The placemark record, its sixteen keys in this order, null where the place has none.
template <>
struct ToJS<Placemark> {
    static OwnedValue convert(JSCContext* ctx, const Placemark& place) {
        using json = nlohmann::ordered_json;
        auto text = [](const std::optional<std::string>& value) { return value ? json(*value) : json(); };
        json location = {{"latitude", nullptr}, {"longitude", nullptr}, {"altitude", nullptr}};
        if (place.location) {
            location["latitude"] = place.location->latitude;
            location["longitude"] = place.location->longitude;
            if (place.location->altitude) location["altitude"] = *place.location->altitude;
        }
        // The street as a person writes it: the house number with the street, where
        // the server gives both.
        auto street = place.streetAddress ? place.streetAddress : place.thoroughfare;
        json record = {{"location", location},
                       {"name", text(place.name)},
                       {"isoCountryCode", text(place.isoCountryCode)},
                       {"country", text(place.country)},
                       {"postalCode", text(place.postalCode)},
                       {"administrativeArea", text(place.administrativeArea)},
                       {"subAdministrativeArea", text(place.subAdministrativeArea)},
                       {"locality", text(place.locality)},
                       {"subLocality", text(place.subLocality)},
                       {"thoroughfare", text(place.thoroughfare)},
                       {"subThoroughfare", text(place.subThoroughfare)},
                       // The server tells no time zone.
                       {"timeZone", nullptr},
                       {"postalAddress",
                        {{"street", text(street)},
                         {"city", text(place.locality)},
                         {"state", text(place.administrativeArea)},
                         {"postalCode", text(place.postalCode)},
                         {"country", text(place.country)},
                         {"isoCountryCode", text(place.isoCountryCode)},
                         {"subAdministrativeArea", text(place.subAdministrativeArea)},
                         {"subLocality", text(place.subLocality)}}},
                       {"inlandWater", nullptr},
                       {"ocean", nullptr},
                       {"areasOfInterest", json::array()}};
        return js::adopt(jsc_value_new_from_json(ctx, record.dump(-1, ' ', false, json::error_handler_t::replace).c_str()));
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

    // The arguments are checked as always (a wrong type throws and makes no promise). The
    // places' names come in the locale given, else in the user's languages.
    static Promise<std::vector<Placemark>> reverseGeocode(double latitude, double longitude, std::optional<std::string> locale) {
        Promise<std::vector<Placemark>> promise;
        ReverseGeocoder::make()->reverseGeocode(latitude, longitude, locale,
                                                [promise](const platform::Result<std::vector<Placemark>>& result) {
                                                    promise.complete(result);
                                                });
        return promise;
    }
};

VELMORA_INSTALL_BRIDGE(LocationBridge)

}  // namespace velmora
