#pragma once
// Reverse geocoding over a Nominatim server, through geocode-glib: a coordinate becomes
// the addresses of the place there. The server is GNOME's, which the desktop's own
// location service uses; tests make a geocoder of a server they run on 127.0.0.1 and put
// it in place with setFactory.

#include "platform/Result.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The fields of one place found, as the server names them; each absent when it has none.
struct Placemark {
    struct Location {
        double latitude = 0, longitude = 0;
        std::optional<double> altitude;
    };
    std::optional<Location> location;
    std::optional<std::string> name, isoCountryCode, country, postalCode, administrativeArea, subAdministrativeArea,
        locality, subLocality, thoroughfare, subThoroughfare, streetAddress;
};

class ReverseGeocoder {
public:
    using Completion = std::function<void(const platform::Result<std::vector<Placemark>>&)>;
    using Factory = std::function<std::unique_ptr<ReverseGeocoder>()>;

    // The Nominatim server at `baseURL` ("http://127.0.0.1:8080"); none: GNOME's.
    explicit ReverseGeocoder(std::optional<std::string> baseURL = std::nullopt);
    ~ReverseGeocoder();

    // The geocoder of the `Location` bridge: the factory's, else one of GNOME's server.
    static std::unique_ptr<ReverseGeocoder> make();
    static void setFactory(Factory factory);

    // Asks for the places at the coordinate, their words in `locale` ("fr_FR", "de"), else
    // in the user's languages. `completion` runs on the main thread: with the places
    // found (none found is an empty list), or with a LocalizedError whose text the script
    // sees. The request goes on after the geocoder is gone. geocode-glib keeps answers
    // in its cache folder and answers the same request (same place, same languages) from
    // there.
    void reverseGeocode(double latitude, double longitude, const std::optional<std::string>& locale, Completion completion);

    // The server's `accept-language` for a locale identifier: "fr_FR" is "fr-FR,fr", the
    // language itself after its region; an encoding or modifier ("de_DE.UTF-8@euro") is
    // left out. Empty for an identifier that names no language.
    static std::string acceptLanguage(const std::string& locale);

private:
    std::optional<std::string> baseURL_;
};

}  // namespace velmora
