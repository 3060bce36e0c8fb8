#include "desktop/services/URIComponents.h"

#include "VelmoraKit/core/URLEncoding.h"
#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

namespace velmora {

namespace {

bool hasBracket(const char* component) { return component && std::strpbrk(component, "[]"); }

// Items split at "&" and their names at the first "="; GLib's parameter readers refuse a
// bare name and the hash table loses the order and repeated names, which links rely on.
std::optional<std::vector<URIQueryItem>> queryItemsOf(std::string_view query) {
    std::vector<URIQueryItem> items;
    while (true) {
        auto end = query.find('&');
        std::string_view item = query.substr(0, end);
        auto equals = item.find('=');
        auto name = percentDecode(item.substr(0, equals));
        if (!name) return std::nullopt;
        URIQueryItem parsed{std::move(*name), std::nullopt};
        if (equals != std::string_view::npos) {
            parsed.value = percentDecodeBytes(item.substr(equals + 1));
            if (!parsed.value) return std::nullopt;
            parsed.isText = g_utf8_validate(parsed.value->data(), gssize(parsed.value->size()), nullptr);
        }
        items.push_back(std::move(parsed));
        if (end == std::string_view::npos) return items;
        query.remove_prefix(end + 1);
    }
}

}  // namespace

std::optional<std::string> percentDecodeBytes(std::string_view text) {
    GRef<GBytes> bytes = adoptGRef(g_uri_unescape_bytes(text.data(), gssize(text.size()), nullptr, nullptr));
    if (!bytes) return std::nullopt;
    gsize size = 0;
    auto data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    if (std::memchr(data, '\0', size)) return std::nullopt;
    return std::string(data, size);
}

std::optional<std::string> percentDecode(std::string_view text) {
    auto decoded = percentDecodeBytes(text);
    if (!decoded || !g_utf8_validate(decoded->data(), gssize(decoded->size()), nullptr)) return std::nullopt;
    return decoded;
}

std::optional<URIComponents> URIComponents::parse(std::string_view text) {
    // Refused here, as GLib would escape a character a URI may not hold and read a second
    // "#" into the fragment.
    if (!text.empty() && !url::isValidURIReference(text)) return std::nullopt;
    if (std::count(text.begin(), text.end(), '#') > 1) return std::nullopt;
    const std::string owned(text);

    // Encoded, so an escaped "&" or "=" still belongs to its query item; not a DNS name,
    // so GLib leaves the host's escapes to be decoded once below and never turns it into
    // its ASCII form.
    char *scheme = nullptr, *userinfo = nullptr, *host = nullptr, *path = nullptr, *query = nullptr, *fragment = nullptr;
    if (!g_uri_split(owned.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), &scheme, &userinfo, &host,
                     nullptr, &path, &query, &fragment, nullptr))
        return std::nullopt;
    GCharPtr schemeHolder(scheme), userinfoHolder(userinfo), hostHolder(host), pathHolder(path), queryHolder(query),
        fragmentHolder(fragment);

    // GLib takes an IP literal out of its brackets, so a bracket left anywhere is out of
    // place; a reg-name cannot hold "@", and a second one makes the host ambiguous.
    for (const char* component : {userinfo, path, query, fragment})
        if (hasBracket(component)) return std::nullopt;
    if (host && (hasBracket(host) || std::strchr(host, '@'))) return std::nullopt;
    if (fragment && !percentDecode(fragment)) return std::nullopt;

    URIComponents result;
    result.text_ = owned;
    // GLib lowers the scheme's case; the text holds it as written.
    if (scheme) result.scheme_ = owned.substr(0, std::strlen(scheme));
    if (host) {
        result.hasAuthority_ = true;
        // Only an IP literal holds ":" here, and GLib has already decoded its zone.
        if (std::strchr(host, ':')) {
            result.host_ = std::string("[") + host + "]";
        } else if (auto decoded = percentDecode(host)) {
            result.host_ = std::move(*decoded);
        } else {
            return std::nullopt;
        }
    }
    if (query) {
        auto items = queryItemsOf(query);
        if (!items) return std::nullopt;
        result.queryItems_ = std::move(*items);
    }
    auto decodedPath = percentDecode(path ? path : "");
    if (!decodedPath) return std::nullopt;
    result.path_ = std::move(*decodedPath);
    return result;
}

std::optional<std::string> URIComponents::queryItemValue(std::string_view name) const {
    for (const auto& item : queryItems_)
        if (item.name == name) return item.isText ? item.value : std::nullopt;
    return std::nullopt;
}

std::optional<std::string> URIComponents::queryItemBytes(std::string_view name) const {
    for (const auto& item : queryItems_)
        if (item.name == name) return item.value;
    return std::nullopt;
}

}  // namespace velmora
