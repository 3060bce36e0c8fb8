#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/MainLoopTurns.h"
#include "VelmoraKit/runtime/RuntimeValues.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

namespace velmora {

namespace {

constexpr const char* kWatchKey = "velmora-execution-time-limit";
constexpr const char* kStretchKey = "velmora-stretch-limit";

// The engine's watchdog of one machine: `ask` answers none to stop the script, or the
// seconds of the call's processor time after which to ask again.
struct Watch {
    std::function<std::optional<double>()> ask;
};

bool askWatch(JSContextRef ctx, void* data) {
    auto* watch = static_cast<Watch*>(data);
    const std::optional<double> again = watch->ask ? watch->ask() : std::nullopt;
    if (!again) return true;
    // Answering false alone, the engine asks no more during this call: its clock
    // starts again only when the limit is set anew.
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(ctx), *again, askWatch, watch);
    return false;
}

void watch(JSCContext* context, double firstAsk, std::function<std::optional<double>()> ask) {
    // The watch belongs to the virtual machine, which outlives every call.
    auto* state = new Watch{std::move(ask)};
    g_object_set_data_full(G_OBJECT(jsc_context_get_virtual_machine(context)), kWatchKey, state,
                           [](gpointer p) { delete static_cast<Watch*>(p); });
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(jscContextGetJSContext(context)), firstAsk, askWatch, state);
}

// The drainer of a context, and what queues it: the drainer runs every microtask left
// inside its own call; at most one is queued at a time, and none while it drains (what
// is queued then runs inside it anyway).
// It is queued by an await of a value that is no promise, which looks nothing up that a
// script could have replaced (the engine has no global queueMicrotask).
constexpr const char* kStretchSource = R"JS((function (drainAll) {
    let queued = false, draining = false;
    const drain = function () {
        queued = false;
        if (draining) return;
        draining = true;
        try { drainAll() } finally { draining = false }
    };
    const queue = async function () { await undefined; drain() };
    return function () {
        if (queued || draining) return;
        queued = true;
        queue();
    };
}))JS";

// A function of the GLib API, which keeps the engine's lock while it runs (one of the C
// API lets go of it, and the machine must not drain without it).
void drainAll(gpointer) { VMDrainMicrotasks(JSContextGetGroup(jscContextGetJSContext(jsc_context_get_current()))); }

// The engine's own option, when the environment sets it (milliseconds).
std::optional<double> stretchLimitFromEnvironment() {
    const char* milliseconds = g_getenv("JSC_watchdog");
    if (!milliseconds || !*milliseconds) return std::nullopt;
    const double value = std::atof(milliseconds);
    if (value <= 0) return std::nullopt;
    return value / 1000;
}

}  // namespace

void capEveryStretch() {
    if (g_getenv("JSC_watchdog")) return;
    jsc_options_set_uint("watchdog", unsigned(kProcessStretchCapSeconds * 1000));
}

double stretchLimitOfRun(std::optional<double> requested) {
    if (auto fromEnvironment = stretchLimitFromEnvironment()) return *fromEnvironment;
    return requested.value_or(kStretchLimitSeconds);
}

std::optional<double> glibPathStretchLimit() {
    if (engine::internalsUsable()) return std::nullopt;
    guint milliseconds = 0;
    if (!jsc_options_get_uint("watchdog", &milliseconds) || milliseconds == 0) return std::nullopt;
    return milliseconds / 1000.0;
}

bool isStretchEnding(JSCValue* exception) {
    // What the engine throws to end a stretch has no name: it reaches the run as its
    // text alone (VelmoraJSContext.cpp), as a script's thrown string does. So a script
    // that throws exactly this text passes for stopped; an Error never does.
    if (!exception || !jsc_value_is_string(exception)) return false;
    GCharPtr text(jsc_value_to_string(exception));
    return text && std::string(text.get()) == "JavaScript execution terminated.";
}

void limitStretches(JSCContext* context, double seconds, std::function<void()> didStop) {
    limitStretches(context, seconds, nullptr, [didStop = std::move(didStop)](RunStop) {
        if (didStop) didStop();
    });
}

void limitStretches(JSCContext* context, double seconds, std::function<bool()> memoryPassed,
                    std::function<void(RunStop)> didStop) {
    if (!engine::internalsUsable()) return;
    mainloop::watchTurns();
    mainloop::noteTurn();
    // Asked after every quarter of the bound in one call (or sooner, when the stretch
    // will be over sooner), so that a stretch of several calls, each shorter than the
    // bound, is noticed within about that much of its end. The interval set last is
    // also where the engine's clock starts at the next call.
    static constexpr double kShortestAsk = 0.01;
    // A run with a memory bound is asked far more often: memory can grow by gigabytes
    // within a quarter of the time bound.
    const double quarter = std::max(seconds / 4, kShortestAsk);
    const double interval = memoryPassed ? std::min(quarter, kMemoryAskSeconds) : quarter;
    watch(context, interval,
          [seconds, interval, memoryPassed = std::move(memoryPassed),
           didStop = std::move(didStop)]() -> std::optional<double> {
              if (memoryPassed && memoryPassed()) {
                  if (didStop) didStop(RunStop::memory);
                  return std::nullopt;
              }
              const double stretch = mainloop::secondsSinceLastTurn();
              if (stretch < seconds) return std::clamp(seconds - stretch, kShortestAsk, interval);
              if (didStop) didStop(RunStop::stretch);
              return std::nullopt;
          });
    g_object_set_data(G_OBJECT(jsc_context_get_virtual_machine(context)), kStretchKey, GINT_TO_POINTER(1));
    coverMicrotasks(context);
}

void coverMicrotasks(JSCContext* context) {
    if (!engine::internalsUsable()) return;
    if (!g_object_get_data(G_OBJECT(jsc_context_get_virtual_machine(context)), kStretchKey)) return;
    if (js::isFunction(js::runtimeValue(context, "stretch").get())) return;
    OwnedValue factory = js::evaluateRuntimeSource(context, kStretchSource);
    if (!js::isFunction(factory.get())) return;
    OwnedValue drain = js::adopt(jsc_value_new_function(context, nullptr, G_CALLBACK(drainAll), nullptr, nullptr, G_TYPE_NONE, 0));
    OwnedValue stretch = js::adopt(
        jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, drain.get(), G_TYPE_NONE));
    js::keepRuntimeValue(context, "stretch", stretch.get());
}

void stopExecutionWhen(JSCContext* context, double interval, std::function<bool()> shouldStop) {
    // The engine's GLib API has no watchdog: where scripts run on it alone
    // (EngineInternals.h), the process's cap is the only stop.
    if (!engine::internalsUsable()) return;
    watch(context, interval, [interval, shouldStop = std::move(shouldStop)]() -> std::optional<double> {
        if (!shouldStop || shouldStop()) return std::nullopt;
        return interval;
    });
}

}  // namespace velmora
