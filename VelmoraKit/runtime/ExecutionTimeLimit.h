#pragma once
// Stopping a script that keeps the engine busy without returning control.
//
// JavaScriptCore has a watchdog per context group (one per virtual machine): every
// time native code enters the engine (an evaluation, a timer's callback) a clock
// starts, and once the engine has run longer than the limit without returning, it
// asks whether to stop and, when told to, throws an exception the script cannot
// catch. The engine and its context stay usable afterwards. The GLib API does not
// offer it; the C functions are exported by the library but their header is not
// installed, so their declarations live in the source.

#include <jsc/jsc.h>

#include <functional>
#include <optional>

namespace velmora {

// Where scripts run on the GLib API alone (EngineInternals.h) no machine's watchdog can
// be reached: a context's machine is known to the engine's C API only through its
// internals. The one control left is the engine's process-wide `watchdog` option, which
// ends, without asking, every stretch a script holds the engine for longer than it, in
// every machine, and can be set only before the process's first one. So a process whose
// internals are refused before it makes a machine caps every stretch at this, a stretch
// as long as the longest time limit a run is given; `JSC_watchdog` (milliseconds) in the
// environment still decides. Where only the canary refuses them, a machine already
// exists and no stretch is capped.
constexpr double kGLibPathStretchLimitSeconds = 30;

// Sets that cap when the GLib path is already certain; the kit does it as it loads.
void capStretchesOnTheGLibPath();

// The seconds after which this process's engine ends any stretch by itself (the cap
// above), none on the fast path, whose limits are the ones set below.
std::optional<double> glibPathStretchLimit();

// Whether `exception`, as a run reports it, is the engine ending a stretch.
bool isStretchEnding(JSCValue* exception);

// Stops any script of `context`'s virtual machine that runs for longer than `seconds`
// at a stretch; `didStop` runs (on the main thread) each time one is stopped, before
// the engine reports the stop as an exception. Applies to every context of that
// virtual machine and lasts as long as it does.
void limitExecutionTime(JSCContext* context, double seconds, std::function<void()> didStop);

// Asks `shouldStop` each time a script of `context`'s virtual machine has run for
// `interval` seconds at a stretch: true stops it as above, false lets it run on until
// it is asked again after another interval. The question comes on the thread that runs
// the script. Replaces a limit set before, as that replaces this. On the GLib path
// neither applies: the process's cap (glibPathStretchLimit) stops a script instead.
void stopExecutionWhen(JSCContext* context, double interval, std::function<bool()> shouldStop);

}  // namespace velmora
