#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include "VelmoraKit/runtime/EngineAPI.h"

#include <memory>

namespace velmora {

void limitExecutionTime(JSCContext* context, double seconds, std::function<void()> didStop) {
    // The callback's state belongs to the virtual machine, which outlives every call.
    auto* state = new std::function<void()>(std::move(didStop));
    g_object_set_data_full(G_OBJECT(jsc_context_get_virtual_machine(context)), "velmora-execution-time-limit", state,
                           [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    auto shouldTerminate = +[](JSContextRef, void* data) -> bool {
        if (auto* callback = static_cast<std::function<void()>*>(data); *callback) (*callback)();
        return true;
    };
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(jscContextGetJSContext(context)), seconds, shouldTerminate, state);
}

}  // namespace velmora
