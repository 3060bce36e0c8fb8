#include "VelmoraKit/runtime/ClassBuilder.h"

namespace velmora {

JSCValue* CallContext::argument(size_t index) {
    if (args_ && index < args_->len) return static_cast<JSCValue*>(g_ptr_array_index(args_, index));
    undefinedValues_.push_back(js::undefined(context_));
    return undefinedValues_.back().get();
}

namespace binding {

ScriptExceptionCapture::ScriptExceptionCapture(JSCContext* ctx) : context_(ctx) {
    jsc_context_push_exception_handler(
        ctx,
        [](JSCContext* c, JSCException* exception, gpointer data) {
            auto* self = static_cast<ScriptExceptionCapture*>(data);
            self->captured_ = GRef<JSCException>(exception);  // the last one wins
            jsc_context_clear_exception(c);
        },
        this, nullptr);
}

ScriptExceptionCapture::~ScriptExceptionCapture() { jsc_context_pop_exception_handler(context_); }

bool ScriptExceptionCapture::rethrow() {
    if (!captured_) return false;
    jsc_context_throw_exception(context_, captured_.get());
    captured_.reset();
    return true;
}

gpointer refusingConstructor(GPtrArray*, gpointer jsName) {
    JSCContext* ctx = jsc_context_get_current();
    GRef<JSCException> exception = adoptGRef(
        jsc_exception_new_with_name_printf(ctx, "TypeError", "%s is not a constructor.", static_cast<const char*>(jsName)));
    jsc_context_throw_exception(ctx, exception.get());
    return nullptr;
}

namespace {

// The accessors of read-write properties, with the values a bridge may hand over for
// its objects (rememberPropertyValues). Each object keeps them in a private field,
// which no script can see, list or change; a script assignment to any property of
// the object drops them, and from then on every read asks native code again. Nothing
// here calls a global a script could have replaced.
constexpr const char* kAccessorSource = R"JS((function () {
    const Base = function (o) { return o };
    class Remembered extends Base {
        #values;
        constructor(o, values) { super(o); this.#values = values }
        static of(o) { return typeof o === 'object' && o !== null && #values in o ? o.#values : undefined }
        static forget(o) { if (typeof o === 'object' && o !== null && #values in o) o.#values = undefined }
        static remember(o, values) {
            if (typeof o !== 'object' || o === null) return;
            if (#values in o) o.#values = values;
            else new Remembered(o, values);
        }
    }
    function define(p, n, g, s) {
        Object.defineProperty(p, n, { get() {
            const values = Remembered.of(this);
            if (values !== undefined) { const v = values[n]; if (v !== undefined) return v }
            return this[g]();
        }, set(v) { Remembered.forget(this); this[s](v); }, configurable: true, enumerable: true });
    }
    define.remember = function (objects, names, rows) {
        for (let i = 0; i < objects.length && i < rows.length; i++) {
            const row = rows[i];
            if (!row) continue;
            const values = { __proto__: null };
            for (let k = 0; k < names.length; k++) values[names[k]] = row[k];
            Remembered.remember(objects[i], values);
        }
    };
    return define;
})())JS";

JSValueRef accessorDefinition(JSCContext* ctx) {
    // Compiled once per context, not once per property.
    return js::runtimeFunction(ctx, "_velmora_defineAccessor", kAccessorSource);
}

}  // namespace

void defineAccessor(JSCContext* ctx, JSCValue* constructor, const std::string& name, const std::string& getter,
                    const std::string& setter) {
    JSValueRef define = accessorDefinition(ctx);
    JSValueRef prototype = js::property(constructor, "prototype");
    JSValueRef result = js::adopt(jsc_value_function_call(define.get(), JSC_TYPE_VALUE, prototype.get(), G_TYPE_STRING,
                                                          name.c_str(), G_TYPE_STRING, getter.c_str(), G_TYPE_STRING,
                                                          setter.c_str(), G_TYPE_NONE));
}

}  // namespace binding

void rememberPropertyValues(JSCContext* ctx, JSCValue* objects, const std::string& namesJSON, const std::string& rowsJSON) {
    // Only a speed-up: whatever goes wrong here leaves the objects reading natively,
    // and raises nothing in the script.
    jsc_context_push_exception_handler(
        ctx, [](JSCContext* c, JSCException*, gpointer) { jsc_context_clear_exception(c); }, nullptr, nullptr);
    JSValueRef remember = js::property(binding::accessorDefinition(ctx).get(), "remember");
    JSValueRef names = js::adopt(jsc_value_new_from_json(ctx, namesJSON.c_str()));
    JSValueRef rows = js::adopt(jsc_value_new_from_json(ctx, rowsJSON.c_str()));
    if (js::isFunction(remember.get()) && names && rows && jsc_value_is_array(names.get()) && jsc_value_is_array(rows.get()))
        js::adopt(jsc_value_function_call(remember.get(), JSC_TYPE_VALUE, objects, JSC_TYPE_VALUE, names.get(), JSC_TYPE_VALUE,
                                          rows.get(), G_TYPE_NONE));
    jsc_context_pop_exception_handler(ctx);
}

}  // namespace velmora
