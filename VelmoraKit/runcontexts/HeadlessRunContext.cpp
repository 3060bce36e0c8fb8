/*
 * Turns deprecations into warning lines for the run's log and words log lines for printing.
 */
#include "VelmoraKit/runcontexts/HeadlessRunContext.h"

#include "VelmoraKit/runcontexts/DeprecationWarning.h"

namespace velmora {

void HeadlessRunContext::logDeprecation(const std::string& apiName, const std::string& deprecationVersion,
                                        const std::optional<std::string>& message) {
    // Sent as an ordinary warning, without a prefix; headlessLogLine adds "warning: " when the
    // line is printed.
    logWarningMessage(deprecationWarning(apiName, deprecationVersion, message));
}

std::string headlessLogLine(LogLevel level, const std::string& message) {
    switch (level) {
    case LogLevel::warning: return "warning: " + message;
    case LogLevel::error: return "error: " + message;
    case LogLevel::info: break;
    }
    return message;
}

}  // namespace velmora
