/*
 * Lets GLib decode the URL and split off its host, then gives the path only if the host is absent,
 * empty or this machine's, ignoring ASCII case.
 */
#include "VelmoraKit/core/FileURL.h"

#include "platform/GRef.h"

#include <glib.h>

namespace velmora {

std::optional<std::string> localPathOfFileURL(const std::string& url) {
    char* rawHost = nullptr;
    GCharPtr path(g_filename_from_uri(url.c_str(), &rawHost, nullptr));
    GCharPtr host(rawHost);
    if (!path) return std::nullopt;
    if (host && *host.get() && g_ascii_strcasecmp(host.get(), "localhost") != 0 &&
        g_ascii_strcasecmp(host.get(), g_get_host_name()) != 0)
        return std::nullopt;
    return std::string(path.get());
}

}  // namespace velmora
