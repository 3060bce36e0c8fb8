#pragma once
// Links into the app's own "velmora" scheme that other parts of the system hand out.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::URLSchemeCreator {

// "velmora:///run/" + the name percent-encoded for a URL path, "?" and "#" included, so
// the app's router decodes exactly the name; none when the name is not valid UTF-8.
std::optional<std::string> urlForRunningScript(const std::string& name);
std::string urlForXCallbackSuccess();
std::string urlForXCallbackError();
std::string urlForXCallbackCancel();
std::string urlForRunningScriptFromActionExtension(int64_t documentIdentifier);

}  // namespace velmora::URLSchemeCreator
