#pragma once
// Stopping a script that keeps the main thread busy without letting the main loop turn.
//
// A stretch is the time since the main loop last had a turn (MainLoopTurns.h). Every
// run has a bound on it (RunLimits.h): the app's runs kStretchLimitSeconds, others the
// limit their request gives (a notification's run, 30 seconds). Past it the script is stopped, the run hears
// "The script was stopped because it ran for more than N seconds without a pause.", and
// the rest of the process goes on.
//
// How the engine is made to stop depends on the path (EngineInternals.h):
// - On the fast path, each run's machine has the engine's watchdog (per context group):
//   once a call into the engine has used a while of processor time, the engine asks
//   whether to stop, and the answer compares the stretch with the bound; stopping
//   throws an exception the script cannot catch. The engine's clock starts again at
//   every call into it, and it drains microtasks outside any call, one call per
//   microtask, so a loop of `await`s would never be asked. So every entry from native
//   code (the run's driver, a callback, a promise's settlement) first queues a drainer
//   microtask, at most one at a time, that drains the rest of the queue inside its own
//   call (the engine's `VM::drainMicrotasks`, checked at start): the loop is one call,
//   and it is asked.
// - On the GLib path no machine's watchdog can be reached. The engine's process-wide
//   `watchdog` option, set as the kit loads, before any machine exists, in every
//   process and whichever path it takes, ends any single call into the engine that
//   runs longer than its cap without asking; `JSC_watchdog` (milliseconds) in the
//   environment still decides. A loop of microtasks is many short calls there, and
//   nothing in the engine's public API can end it.

#include "VelmoraKit/runtime/RunLimits.h"

#include <jsc/jsc.h>

#include <functional>
#include <optional>

namespace velmora {

// Sets the engine's process-wide cap, unless the environment sets it; the kit does it
// as it loads, before the process's first machine.
void capEveryStretch();

// The bound of a run that asked for `requested` (none: kStretchLimitSeconds). The
// engine's own `JSC_watchdog` in the environment, where tests set it, decides every
// run's bound instead, on both paths alike.
double stretchLimitOfRun(std::optional<double> requested);

// On the GLib path, the seconds after which the engine ends any call into it by itself
// (the cap above); none on the fast path, where each run's bound stops it.
std::optional<double> glibPathStretchLimit();

// Whether `exception`, as a run reports it, is the engine ending a stretch.
bool isStretchEnding(JSCValue* exception);

// Stops any script of `context`'s virtual machine once a stretch lasts longer than
// `seconds`; `didStop` runs on the main thread, inside the engine, each time one is
// stopped, before the engine throws. A loop of microtasks ends there without an
// exception any context reports: `didStop` is the only word of that. Applies to every
// context of that machine (their entries queue the drainer, see coverMicrotasks) and
// lasts as long as it does. Nothing on the GLib path (see above).
void limitStretches(JSCContext* context, double seconds, std::function<void()> didStop);

// What stopped a run's script.
enum class RunStop { stretch, memory };
// The same, and also stops the script once `memoryPassed` answers true (RunMemoryLimit.h),
// asked after every kMemoryAskSeconds of one call at most, so that a long call that
// takes memory fast is stopped soon. `didStop` hears which bound stopped it.
inline constexpr double kMemoryAskSeconds = 0.02;
void limitStretches(JSCContext* context, double seconds, std::function<bool()> memoryPassed,
                    std::function<void(RunStop)> didStop);

// Makes `context`'s entries from native code keep the microtasks they start inside one
// call of the engine, when its machine's stretches are limited (fast path only). The
// context's runtime functions call it; every context of a run does this as it is set up.
void coverMicrotasks(JSCContext* context);

// Asks `shouldStop` each time a script of `context`'s virtual machine has run for
// `interval` seconds in one call into the engine: true stops it as above, false lets it
// run on until it is asked again after another interval. The question comes on the
// thread that runs the script. Replaces a limit set before, as that replaces this. On
// the GLib path it does not apply: the process's cap stops a script instead.
void stopExecutionWhen(JSCContext* context, double interval, std::function<bool()> shouldStop);

}  // namespace velmora
