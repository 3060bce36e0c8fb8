#pragma once
// Puts the script runtime behind the runs a headless process makes for intents and
// widgets: each run gets its run context and a fresh executor.

#include "VelmoraKit/runtime/RunContextBase.h"

#include <filesystem>
#include <string>

namespace velmora {

// Every log line of a run reaches `logLine` with its kind: the script's own lines, a web
// page's, a bridge's warnings and the use of a deprecated member (a warning). Lines reach
// it while the script's `log` call runs, not in a later turn of the
// main queue: a script that then holds the main thread, or is stopped by the process's
// watchdog, has still shown every line it logged before.
void installHeadlessScriptExecution(RunLogSink logLine);

// Starts the web engine, when the process has a display, before a run whose source (or a
// module it imports by a literal name) names WebView: the engine can only start before
// the process's first virtual machine, and a headless process does not pay for it
// otherwise. Without a display, web views stay refused with their clear error.
void startWebEngineIfScriptNamesWebView(const std::string& source, const std::filesystem::path& moduleDirectory);

// The sink of the headless executables: each line on standard error at once, worded as
// headlessLogLine words it.
void writeLogLineToStandardError(LogLevel level, const std::string& line);

}  // namespace velmora
