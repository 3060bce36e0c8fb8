#pragma once
// The outside launcher app's link that imports an action: "launch://import?url=…&title=…".

#include <optional>
#include <string>

namespace velmora {

// The import link of the action that opens `actionURL`, named `title`. The action's
// URL is escaped strictly (everything but ASCII letters and digits), so its own query
// stays inside the parameter; the title keeps what a query allows, "&" and "=" too.
// None when the title is not UTF-8 text.
std::optional<std::string> launchCenterProImportURL(const std::string& actionURL, const std::string& title);

}  // namespace velmora
