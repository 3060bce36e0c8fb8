#include "ReverseGeocoder.h"

#include "VelmoraKit/bridges/CurrentLocationOperation.h"
#include "platform/GRef.h"

#include <geocode-glib/geocode-glib.h>
#include <cstring>

#include <mutex>

namespace velmora {

namespace {

std::mutex factoryMutex;
ReverseGeocoder::Factory& factory() {
    static ReverseGeocoder::Factory instance;
    return instance;
}

std::optional<std::string> text(const char* value) {
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

Placemark placemarkOf(GeocodePlace* place) {
    Placemark placemark;
    if (GeocodeLocation* location = geocode_place_get_location(place)) {
        const double altitude = geocode_location_get_altitude(location);
        placemark.location = Placemark::Location{
            geocode_location_get_latitude(location), geocode_location_get_longitude(location),
            altitude == GEOCODE_LOCATION_ALTITUDE_UNKNOWN ? std::nullopt : std::optional<double>(altitude)};
    }
    placemark.name = text(geocode_place_get_name(place));
    if (auto code = text(geocode_place_get_country_code(place))) {
        // Nominatim writes it in lower case; the two-letter code is upper case.
        GCharPtr upper(g_ascii_strup(code->c_str(), -1));
        placemark.isoCountryCode = std::string(upper.get());
    }
    placemark.country = text(geocode_place_get_country(place));
    placemark.postalCode = text(geocode_place_get_postal_code(place));
    placemark.administrativeArea = text(geocode_place_get_state(place));
    placemark.subAdministrativeArea = text(geocode_place_get_county(place));
    placemark.locality = text(geocode_place_get_town(place));
    placemark.subLocality = text(geocode_place_get_area(place));
    placemark.thoroughfare = text(geocode_place_get_street(place));
    placemark.subThoroughfare = text(geocode_place_get_building(place));
    placemark.streetAddress = text(geocode_place_get_street_address(place));
    return placemark;
}

// What the script is told of a failed request. A server that cannot be reached, or
// that turns requests away (its rate limit), is the network failure of the bridge's own
// text; what the server answered otherwise is said as the server said it.
std::exception_ptr failureOf(const GError* error) {
    // libsoup's own errors by their domain's name: geocode-glib loads libsoup, this
    // library does not link it.
    const char* domain = g_quark_to_string(error->domain);
    if (error->domain == G_IO_ERROR || error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR ||
        std::strcmp(domain, "soup-session-error-quark") == 0)
        return std::make_exception_ptr(LocationBridgeError::make(LocationBridgeError::Kind::geocodingRateLimit));
    return std::make_exception_ptr(LocalizedError(std::string("Geocoding failed: ") + error->message));
}

// The request's parameters as geocode-glib's Nominatim backend reads them. It asks for
// the words of the user's languages itself, and sends no other.
GHashTable* parameters(double latitude, double longitude) {
    GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, [](gpointer value) {
        g_value_unset(static_cast<GValue*>(value));
        g_free(value);
    });
    auto put = [&](const char* key, double value) {
        auto* held = g_new0(GValue, 1);
        g_value_init(held, G_TYPE_DOUBLE);
        g_value_set_double(held, value);
        g_hash_table_insert(table, const_cast<char*>(key), held);
    };
    put("lat", latitude);
    put("lon", longitude);
    return table;
}

}  // namespace

ReverseGeocoder::ReverseGeocoder(std::optional<std::string> baseURL) : baseURL_(std::move(baseURL)) {}

ReverseGeocoder::~ReverseGeocoder() = default;

std::unique_ptr<ReverseGeocoder> ReverseGeocoder::make() {
    std::lock_guard lock(factoryMutex);
    if (factory()) return factory()();
    return std::make_unique<ReverseGeocoder>();
}

void ReverseGeocoder::setFactory(Factory made) {
    std::lock_guard lock(factoryMutex);
    factory() = std::move(made);
}

void ReverseGeocoder::reverseGeocode(double latitude, double longitude, Completion completion) {
    // GNOME's server is the one geocode-glib keeps for the desktop, with its contact
    // address; a test's server gets a backend of its own. The shared one is held with a
    // reference of ours, whatever the library hands over with it: one reference too many
    // on a backend that lives as long as the process costs nothing.
    GRef<GeocodeNominatim> backend = baseURL_ ? adoptGRef(geocode_nominatim_new(baseURL_->c_str(), "velmora@localhost"))
                                              : GRef<GeocodeNominatim>(geocode_nominatim_get_gnome());
    std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)> params(parameters(latitude, longitude),
                                                                     &g_hash_table_unref);
    struct Request {
        GRef<GeocodeNominatim> backend;
        Completion completion;
    };
    // The answer comes on this thread's main context, the main thread's.
    geocode_backend_reverse_resolve_async(
        GEOCODE_BACKEND(backend.get()), params.get(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GError* error = nullptr;
            GList* places = geocode_backend_reverse_resolve_finish(GEOCODE_BACKEND(source), result, &error);
            if (error) {
                // Nominatim answers a place where it knows of nothing with the error
                // "Unable to geocode", which geocode-glib hands on as its text.
                const bool none = g_error_matches(error, GEOCODE_ERROR, GEOCODE_ERROR_NO_MATCHES) ||
                                  (g_error_matches(error, GEOCODE_ERROR, GEOCODE_ERROR_NOT_SUPPORTED) &&
                                   g_strcmp0(error->message, "Unable to geocode") == 0);
                auto failure = none ? nullptr : failureOf(error);
                g_error_free(error);
                if (failure) return request->completion(platform::Result<std::vector<Placemark>>::failure(failure));
                return request->completion(platform::Result<std::vector<Placemark>>::success({}));
            }
            std::vector<Placemark> found;
            for (GList* item = places; item; item = item->next) found.push_back(placemarkOf(GEOCODE_PLACE(item->data)));
            g_list_free_full(places, g_object_unref);
            request->completion(platform::Result<std::vector<Placemark>>::success(std::move(found)));
        },
        new Request{backend, std::move(completion)});
}

}  // namespace velmora
