#pragma once
// The warning line a run shows when its script uses a deprecated member: "NAME was
// deprecated in version VERSION." and the member's own advice after it, when it has one.
// Every run context that shows deprecations words them alike.

#include <optional>
#include <string>

namespace velmora {

std::string deprecationWarning(const std::string& apiName, const std::string& deprecationVersion,
                               const std::optional<std::string>& message);

}  // namespace velmora
