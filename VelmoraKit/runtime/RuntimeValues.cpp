#include "VelmoraKit/runtime/RuntimeValues.h"

namespace velmora::js {

namespace {

// Makes the object of runtime values and has `global` hold it in a private field, which
// no script can list, read or remove. Syntax only, so that nothing a script may have
// replaced by then (Object.create, Reflect) takes part.
constexpr const char* kKeepSource = R"JS((function (global) {
    const values = { __proto__: null };
    class Holding extends (class { constructor(o) { return o } }) {
        #values;
        constructor(o, v) { super(o); this.#values = v }
    }
    new Holding(global, values);
    return values;
}))JS";

GQuark valuesQuark() {
    static const GQuark quark = g_quark_from_static_string("velmora-runtime-values");
    return quark;
}

}  // namespace

OwnedValue runtimeValues(JSCContext* ctx) {
    if (auto* weak = static_cast<JSCWeakValue*>(g_object_get_qdata(G_OBJECT(ctx), valuesQuark()))) {
        OwnedValue values = adopt(jsc_weak_value_get_value(weak));
        // Held by the global object, so gone only with the context.
        if (values && jsc_value_is_object(values.get())) return values;
    }
    OwnedValue keep = evaluateRuntimeSource(ctx, kKeepSource);
    OwnedValue global = adopt(jsc_context_get_global_object(ctx));
    OwnedValue values;
    if (isFunction(keep.get())) values = adopt(jsc_value_function_call(keep.get(), JSC_TYPE_VALUE, global.get(), G_TYPE_NONE));
    if (!values || !jsc_value_is_object(values.get())) {
        // Not even that ran (the context is out of memory): the values live on an
        // object of their own, held by nothing, for this call only.
        return adopt(jsc_value_new_object(ctx, nullptr, nullptr));
    }
    g_object_set_qdata_full(G_OBJECT(ctx), valuesQuark(), jsc_weak_value_new(values.get()), g_object_unref);
    return values;
}

OwnedValue runtimeValue(JSCContext* ctx, const char* name) {
    OwnedValue values = runtimeValues(ctx);
    return adopt(jsc_value_object_get_property(values.get(), name));
}

void keepRuntimeValue(JSCContext* ctx, const char* name, JSCValue* value) {
    OwnedValue values = runtimeValues(ctx);
    jsc_value_object_set_property(values.get(), name, value);
}

OwnedValue runtimeClosure(JSCContext* ctx, const char* name, const char* factorySource) {
    OwnedValue values = runtimeValues(ctx);
    OwnedValue function = adopt(jsc_value_object_get_property(values.get(), name));
    if (isFunction(function.get())) return function;
    OwnedValue factory = evaluateRuntimeSource(ctx, factorySource);
    if (!isFunction(factory.get())) return function;
    function = adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, values.get(), G_TYPE_NONE));
    jsc_value_object_set_property(values.get(), name, function.get());
    return function;
}

}  // namespace velmora::js
