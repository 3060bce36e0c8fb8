#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"

#include <glib.h>

#include <memory>
#include <string>

namespace velmora {

void capStretchesOnTheGLibPath() {
    if (!engine::refusedWithoutAMachine() || g_getenv("JSC_watchdog")) return;
    jsc_options_set_uint("watchdog", unsigned(kGLibPathStretchLimitSeconds * 1000));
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

void limitExecutionTime(JSCContext* context, double seconds, std::function<void()> didStop) {
    stopExecutionWhen(context, seconds, [didStop = std::move(didStop)] {
        if (didStop) didStop();
        return true;
    });
}

void stopExecutionWhen(JSCContext* context, double interval, std::function<bool()> shouldStop) {
    // The engine's GLib API has no watchdog: where scripts run on it alone
    // (EngineInternals.h), the process's cap is the only stop.
    if (!engine::internalsUsable()) return;
    // The callback's state belongs to the virtual machine, which outlives every call.
    auto* state = new std::function<bool()>(std::move(shouldStop));
    g_object_set_data_full(G_OBJECT(jsc_context_get_virtual_machine(context)), "velmora-execution-time-limit", state,
                           [](gpointer p) { delete static_cast<std::function<bool()>*>(p); });
    // Answering false makes the engine start the clock again.
    auto shouldTerminate = +[](JSContextRef, void* data) -> bool {
        auto* callback = static_cast<std::function<bool()>*>(data);
        return !*callback || (*callback)();
    };
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(jscContextGetJSContext(context)), interval, shouldTerminate,
                                        state);
}

}  // namespace velmora
