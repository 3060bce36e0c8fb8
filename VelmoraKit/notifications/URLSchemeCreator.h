#pragma once
// Links into the app's own "velmora" scheme that other parts of the system hand out.

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::URLSchemeCreator {

// "velmora:///ACTION/" + the name percent-encoded for a URL path, "?" and "#" included,
// so the app's router decodes exactly the name, then "?" + `query` when there is one. A
// name that is no UTF-8 goes in the query ("velmora:///ACTION?scriptName=…"), the one
// place where the router takes bytes that are no text.
std::string urlForScript(const std::string& action, const std::string& name, const std::string& query = {});
// The link that runs the script of that name: urlForScript("run", name).
std::string urlForRunningScript(const std::string& name);
std::string urlForXCallbackSuccess();
std::string urlForXCallbackError();
std::string urlForXCallbackCancel();
std::string urlForRunningScriptFromActionExtension(int64_t documentIdentifier);

}  // namespace velmora::URLSchemeCreator
