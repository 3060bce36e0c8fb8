#include "ReverseGeocoder.h"

#include "VelmoraKit/bridges/CurrentLocationOperation.h"
#include "platform/GRef.h"

#include <geocode-glib/geocode-glib.h>
#include <algorithm>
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

}  // namespace velmora

// A Nominatim backend that asks for the words of one language list. geocode-glib puts
// the user's languages into every request's `accept-language` itself, over any given
// with the parameters, so this backend puts its own in place of them in the request's
// address before the request is made (and before the cache is asked, whose answers are
// kept by address).
struct VelmoraLocaleNominatim {
    GeocodeNominatim parent;
    char* acceptLanguage;
};
struct VelmoraLocaleNominatimClass {
    GeocodeNominatimClass parent;
};

G_DEFINE_TYPE(VelmoraLocaleNominatim, velmora_locale_nominatim, GEOCODE_TYPE_NOMINATIM)

namespace {

// `uri` with its `accept-language` parameters replaced by one of `languages`.
std::string withAcceptLanguage(const char* uri, const char* languages) {
    std::string text = uri;
    const size_t question = text.find('?');
    std::string address = question == std::string::npos ? text : text.substr(0, question);
    std::string query = question == std::string::npos ? std::string() : text.substr(question + 1);
    std::string kept;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string parameter = query.substr(start, end - start);
        if (!parameter.empty() && parameter.rfind("accept-language=", 0) != 0 && parameter != "accept-language")
            kept += (kept.empty() ? "" : "&") + parameter;
        start = end + 1;
    }
    velmora::GCharPtr escaped(g_uri_escape_string(languages, nullptr, FALSE));
    kept += (kept.empty() ? "" : "&") + std::string("accept-language=") + escaped.get();
    return address + "?" + kept;
}

void localeQueryAsync(GeocodeNominatim* self, const gchar* uri, GCancellable* cancellable, GAsyncReadyCallback callback,
                      gpointer data) {
    auto* backend = reinterpret_cast<VelmoraLocaleNominatim*>(self);
    const std::string replaced = withAcceptLanguage(uri, backend->acceptLanguage);
    GEOCODE_NOMINATIM_CLASS(velmora_locale_nominatim_parent_class)->query_async(self, replaced.c_str(), cancellable, callback, data);
}

gchar* localeQuery(GeocodeNominatim* self, const gchar* uri, GCancellable* cancellable, GError** error) {
    auto* backend = reinterpret_cast<VelmoraLocaleNominatim*>(self);
    const std::string replaced = withAcceptLanguage(uri, backend->acceptLanguage);
    return GEOCODE_NOMINATIM_CLASS(velmora_locale_nominatim_parent_class)->query(self, replaced.c_str(), cancellable, error);
}

}  // namespace

static void velmora_locale_nominatim_init(VelmoraLocaleNominatim* self) { self->acceptLanguage = nullptr; }

static void velmora_locale_nominatim_class_init(VelmoraLocaleNominatimClass* cls) {
    GEOCODE_NOMINATIM_CLASS(cls)->query_async = localeQueryAsync;
    GEOCODE_NOMINATIM_CLASS(cls)->query = localeQuery;
    G_OBJECT_CLASS(cls)->finalize = [](GObject* object) {
        g_free(reinterpret_cast<VelmoraLocaleNominatim*>(object)->acceptLanguage);
        G_OBJECT_CLASS(velmora_locale_nominatim_parent_class)->finalize(object);
    };
}

namespace velmora {

std::string ReverseGeocoder::acceptLanguage(const std::string& locale) {
    // The identifier up to its encoding or modifier, in the form of a language tag.
    std::string tag = locale.substr(0, locale.find_first_of(".@"));
    std::replace(tag.begin(), tag.end(), '_', '-');
    while (!tag.empty() && (tag.back() == '-' || g_ascii_isspace(tag.back()))) tag.pop_back();
    while (!tag.empty() && (tag.front() == '-' || g_ascii_isspace(tag.front()))) tag.erase(tag.begin());
    if (tag.empty()) return {};
    const size_t dash = tag.find('-');
    if (dash == std::string::npos) return tag;
    return tag + "," + tag.substr(0, dash);
}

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

void ReverseGeocoder::reverseGeocode(double latitude, double longitude, const std::optional<std::string>& locale,
                                     Completion completion) {
    // GNOME's server is the one geocode-glib keeps for the desktop, with its contact
    // address; a test's server gets a backend of its own. The shared one is held with a
    // reference of ours, whatever the library hands over with it: one reference too many
    // on a backend that lives as long as the process costs nothing.
    GRef<GeocodeNominatim> backend = baseURL_ ? adoptGRef(geocode_nominatim_new(baseURL_->c_str(), "velmora@localhost"))
                                              : GRef<GeocodeNominatim>(geocode_nominatim_get_gnome());
    // A locale of its own: a backend of the same server and contact that asks in it.
    if (const std::string languages = locale ? acceptLanguage(*locale) : std::string(); !languages.empty()) {
        char* rawURL = nullptr;
        char* rawContact = nullptr;
        g_object_get(backend.get(), "base-url", &rawURL, "maintainer-email-address", &rawContact, nullptr);
        GCharPtr url(rawURL), contact(rawContact);
        auto* made = static_cast<VelmoraLocaleNominatim*>(g_object_new(velmora_locale_nominatim_get_type(), "base-url", url.get(),
                                                                        "maintainer-email-address", contact.get(), nullptr));
        made->acceptLanguage = g_strdup(languages.c_str());
        backend = adoptGRef(GEOCODE_NOMINATIM(made));
    }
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
