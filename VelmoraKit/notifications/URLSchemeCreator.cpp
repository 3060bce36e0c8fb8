#include "VelmoraKit/notifications/URLSchemeCreator.h"

#include "VelmoraKit/core/URLEncoding.h"

#include <glib.h>

namespace velmora::URLSchemeCreator {

// The name as a path: "?" encoded like everything else a path may not hold, since it
// would end the path there and start a query, and run a script of another name.
std::string urlForScript(const std::string& action, const std::string& name, const std::string& query) {
    if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return "velmora:///" + action + "?scriptName=" + url::percentEncode(name, url::componentAllowed) +
               (query.empty() ? "" : "&" + query);
    return "velmora:///" + action + "/" + url::percentEncode(name, url::pathAllowed) + (query.empty() ? "" : "?" + query);
}

std::string urlForRunningScript(const std::string& name) { return urlForScript("run", name); }

std::string urlForXCallbackSuccess() { return "velmora://x-callback-url/success"; }
std::string urlForXCallbackError() { return "velmora://x-callback-url/error"; }
std::string urlForXCallbackCancel() { return "velmora://x-callback-url/cancel"; }

std::string urlForRunningScriptFromActionExtension(int64_t documentIdentifier) {
    return "velmora://action-extension/run?documentIdentifier=" + std::to_string(documentIdentifier);
}

}  // namespace velmora::URLSchemeCreator
