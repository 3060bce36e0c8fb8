#include "VelmoraKit/runtime/ExecutionTimeLimit.h"

#include <memory>

// From JavaScriptCore's C API (JSContextRef.h, JSContextRefPrivate.h), exported by
// libjavascriptcoregtk but not installed with its GLib headers.
typedef const struct OpaqueJSContextGroup* JSContextGroupRef;
typedef const struct OpaqueJSContext* JSContextRef;
typedef struct OpaqueJSContext* JSGlobalContextRef;
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void* context);
extern "C" JSContextGroupRef JSContextGetGroup(JSContextRef ctx);
extern "C" void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit, JSShouldTerminateCallback callback,
                                                    void* context);
// The engine context behind a GLib JSCContext; a C++ function of the library's GLib
// layer, exported with C++ linkage.
JSGlobalContextRef jscContextGetJSContext(JSCContext* context);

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
