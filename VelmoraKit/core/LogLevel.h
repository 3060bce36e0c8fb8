#pragma once
// How severe a line of a run's log is: what a script wrote with `log`, `logWarning` or
// `logError` (or console's equivalents), a bridge's warning, the error that ended a run.
// Every layer that hands a line on (the run contexts, the headless programs, the app's
// logs) carries its level as this.

namespace velmora {

enum class LogLevel { info, warning, error };

}  // namespace velmora
