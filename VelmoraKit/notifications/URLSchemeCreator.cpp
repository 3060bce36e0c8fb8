#include "VelmoraKit/notifications/URLSchemeCreator.h"

#include <glib.h>

#include <cstdio>

namespace velmora::URLSchemeCreator {
namespace {

// The characters a path segment may hold unescaped, less "?": a name with "?" would
// otherwise end the path there and start a query, and run a script of another name.
bool allowedInPath(unsigned char c) {
    if (g_ascii_isalnum(c)) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
        return true;
    default:
        return false;
    }
}

}  // namespace

std::optional<std::string> urlForRunningScript(const std::string& name) {
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) return std::nullopt;
    std::string url = "velmora:///run/";
    for (unsigned char c : name) {
        if (allowedInPath(c)) {
            url += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url;
}

std::string urlForXCallbackSuccess() { return "velmora://x-callback-url/success"; }
std::string urlForXCallbackError() { return "velmora://x-callback-url/error"; }
std::string urlForXCallbackCancel() { return "velmora://x-callback-url/cancel"; }

std::string urlForRunningScriptFromActionExtension(int64_t documentIdentifier) {
    return "velmora://action-extension/run?documentIdentifier=" + std::to_string(documentIdentifier);
}

}  // namespace velmora::URLSchemeCreator
