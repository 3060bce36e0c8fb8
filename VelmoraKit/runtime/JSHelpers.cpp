#include "VelmoraKit/runtime/JSHelpers.h"

#include "VelmoraKit/runtime/ClassRegistry.h"

namespace velmora::js {

// Runs a small piece of JavaScript kept on the global object under a runtime name,
// creating it on first use in a context. The function is part of the script's own
// global object, so nothing native keeps it alive.
JSValueRef runtimeFunction(JSCContext* ctx, const char* name, const char* source) {
    JSValueRef fn = adopt(jsc_context_get_value(ctx, name));
    if (!jsc_value_is_function(fn.get())) {
        fn = adopt(jsc_context_evaluate(ctx, source, -1));
        // Not enumerable, so scripts listing the global object do not meet it.
        jsc_value_object_define_property_data(JSValueRef(adopt(jsc_context_get_global_object(ctx))).get(), name,
                                              JSC_VALUE_PROPERTY_CONFIGURABLE, fn.get());
    }
    return fn;
}

std::string toString(JSCValue* value) {
    if (jsc_value_is_string(value)) {
        GCharPtr text(jsc_value_to_string(value));
        return text ? text.get() : "";
    }
    // The engine's ToString, run so that a throwing toString() (or a Symbol) gives an
    // empty text instead of an exception in the script's context.
    JSCContext* ctx = jsc_value_get_context(value);
    JSValueRef fn = runtimeFunction(ctx, "_velmora_toString",
                                    "(function(v) { try { return `${v}` } catch (e) { return '' } })");
    JSValueRef result = adopt(jsc_value_function_call(fn.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    GCharPtr text(result && jsc_value_is_string(result.get()) ? jsc_value_to_string(result.get()) : nullptr);
    return text ? text.get() : "";
}

JSValueRef undefined(JSCContext* ctx) { return adopt(jsc_value_new_undefined(ctx)); }
JSValueRef null(JSCContext* ctx) { return adopt(jsc_value_new_null(ctx)); }
JSValueRef string(JSCContext* ctx, const std::string& s) {
    GRef<GBytes> bytes = adoptGRef(g_bytes_new(s.data(), s.size()));
    return adopt(jsc_value_new_string_from_bytes(ctx, bytes.get()));
}
JSValueRef number(JSCContext* ctx, double d) { return adopt(jsc_value_new_number(ctx, d)); }
JSValueRef boolean(JSCContext* ctx, bool b) { return adopt(jsc_value_new_boolean(ctx, b)); }

JSValueRef newError(JSCContext* ctx, const std::string& message) {
    JSValueRef ctor = adopt(jsc_context_get_value(ctx, "Error"));
    JSValueRef text = string(ctx, message);
    if (!jsc_value_is_constructor(ctor.get())) return text;
    return adopt(jsc_value_constructor_call(ctor.get(), JSC_TYPE_VALUE, text.get(), G_TYPE_NONE));
}

void throwError(JSCContext* ctx, const std::string& message) {
    GRef<JSCException> exception = adoptGRef(jsc_exception_new(ctx, message.c_str()));
    jsc_context_throw_exception(ctx, exception.get());
}

bool isDate(JSCValue* value) {
    if (!jsc_value_is_object(value)) return false;
    JSCContext* ctx = jsc_value_get_context(value);
    JSValueRef fn = runtimeFunction(ctx, "_velmora_isDate",
                                    "(function(v) { return Object.prototype.toString.call(v) === '[object Date]' })");
    JSValueRef result = adopt(jsc_value_function_call(fn.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    return result && jsc_value_to_boolean(result.get());
}

JSValueRef newDate(JSCContext* ctx, Date date) {
    JSValueRef fn = runtimeFunction(ctx, "_velmora_newDate", "(function(ms) { return new Date(ms) })");
    return adopt(jsc_value_function_call(fn.get(), G_TYPE_DOUBLE, millisecondsOf(date), G_TYPE_NONE));
}

std::optional<Date> dateValue(JSCValue* value) {
    if (!isDate(value)) return std::nullopt;
    JSCContext* ctx = jsc_value_get_context(value);
    JSValueRef fn = runtimeFunction(ctx, "_velmora_dateValue", "(function(d) { return Date.prototype.getTime.call(d) })");
    JSValueRef ms = adopt(jsc_value_function_call(fn.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    return dateFromMilliseconds(jsc_value_to_double(ms.get()));
}

bool isBigIntOrSymbol(JSCValue* value) {
    if (jsc_value_is_object(value) || jsc_value_is_string(value) || jsc_value_is_number(value) ||
        jsc_value_is_boolean(value) || jsc_value_is_null(value) || jsc_value_is_undefined(value))
        return false;
    return true;
}

std::shared_ptr<BridgeObject> nativeObject(JSCValue* value) {
    if (!jsc_value_is_object(value)) return nullptr;
    return ClassRegistry::instanceBehind(value);
}

JSValueRef callFunction(JSCContext* ctx, JSCValue* function, const std::vector<JSValueRef>& arguments) {
    JSValueRef invoke = adopt(jsc_context_get_value(ctx, "_velmora_invoke"));
    if (!jsc_value_is_function(invoke.get())) {
        std::vector<JSCValue*> raw;
        for (const auto& a : arguments) raw.push_back(a.get());
        if (!jsc_value_is_function(function)) return nullptr;
        return adopt(jsc_value_function_callv(function, guint(raw.size()), raw.data()));
    }
    JSValueRef list = adopt(jsc_value_new_array(ctx, G_TYPE_NONE));
    for (size_t i = 0; i < arguments.size(); ++i) jsc_value_object_set_property_at_index(list.get(), guint(i), arguments[i].get());
    return adopt(jsc_value_function_call(invoke.get(), JSC_TYPE_VALUE, function, JSC_TYPE_VALUE, list.get(), G_TYPE_NONE));
}

JSValueRef property(JSCValue* object, const char* name) {
    return adopt(jsc_value_object_get_property(object, name));
}

}  // namespace velmora::js
