#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"

#include <memory>

namespace velmora {

void limitExecutionTime(JSCContext* context, double seconds, std::function<void()> didStop) {
    stopExecutionWhen(context, seconds, [didStop = std::move(didStop)] {
        if (didStop) didStop();
        return true;
    });
}

void stopExecutionWhen(JSCContext* context, double interval, std::function<bool()> shouldStop) {
    // The engine's GLib API has no watchdog: where scripts run on it alone
    // (EngineInternals.h), no script is stopped.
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
