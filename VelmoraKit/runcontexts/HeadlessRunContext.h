#pragma once
// The base of the run contexts of the headless programs (velmora-run-script, and the
// Siri and widget runs of velmora-intents and velmora-widget): they have no screen of
// log lines, so they show the run's lines through their log sink, and a use of a
// deprecated member is a warning line there, as a bridge's warning is.

#include "VelmoraKit/runtime/RunContextBase.h"

#include <optional>
#include <string>

namespace velmora {

class HeadlessRunContext : public RunContextBase {
public:
    void logDeprecation(const std::string& apiName, const std::string& deprecationVersion,
                        const std::optional<std::string>& message) override;
};

// The line a headless program prints for one log line of a run: a warning and an error
// marked "warning: " and "error: ", a plain line as it is. Every headless program words
// its lines alike.
std::string headlessLogLine(LogLevel level, const std::string& message);

}  // namespace velmora
