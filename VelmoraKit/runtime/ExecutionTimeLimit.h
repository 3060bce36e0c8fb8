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

namespace velmora {

// Stops any script of `context`'s virtual machine that runs for longer than `seconds`
// at a stretch; `didStop` runs (on the main thread) each time one is stopped, before
// the engine reports the stop as an exception. Applies to every context of that
// virtual machine and lasts as long as it does.
void limitExecutionTime(JSCContext* context, double seconds, std::function<void()> didStop);

// Asks `shouldStop` each time a script of `context`'s virtual machine has run for
// `interval` seconds at a stretch: true stops it as above, false lets it run on until
// it is asked again after another interval. The question comes on the thread that runs
// the script. Replaces a limit set before, as that replaces this.
void stopExecutionWhen(JSCContext* context, double interval, std::function<bool()> shouldStop);

}  // namespace velmora
