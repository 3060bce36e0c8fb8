#pragma once
// Puts the script runtime behind the runs a headless process makes for intents and
// widgets: each run gets its run context, made the current one, and a fresh executor.

#include <functional>
#include <string>

namespace velmora {

// Receives every log line of a script (log, warning and error lines alike) as it comes.
using ScriptLogSink = std::function<void(const std::string& line)>;

void installHeadlessScriptExecution(ScriptLogSink logLine);

}  // namespace velmora
