/*
 * Builds the deprecation line from the localized format, filled with the name and then the
 * version, and appends the member's advice after a space.
 */
#include "VelmoraKit/runcontexts/DeprecationWarning.h"

#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

std::string deprecationWarning(const std::string& apiName, const std::string& deprecationVersion,
                               const std::optional<std::string>& message) {
    std::string line = localizedFormat(Localizable::javaScriptExecutionAPIDeprecatedWarningFormat(), {apiName, deprecationVersion});
    if (message) line += " " + *message;
    return line;
}

}  // namespace velmora
