#include "VelmoraKit/runcontexts/HeadlessRunContext.h"

#include "VelmoraKit/runcontexts/DeprecationWarning.h"

namespace velmora {

void HeadlessRunContext::logDeprecation(const std::string& apiName, const std::string& deprecationVersion,
                                        const std::optional<std::string>& message) {
    logWarningMessage(deprecationWarning(apiName, deprecationVersion, message));
}

std::string headlessLogLine(RunLogKind kind, const std::string& message) {
    switch (kind) {
    case RunLogKind::warning: return "warning: " + message;
    case RunLogKind::error: return "error: " + message;
    case RunLogKind::message: break;
    }
    return message;
}

}  // namespace velmora
