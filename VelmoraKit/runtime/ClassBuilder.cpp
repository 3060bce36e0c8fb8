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

void defineAccessor(JSCContext* ctx, JSCValue* constructor, const std::string& name, const std::string& getter,
                    const std::string& setter) {
    static const char* source =
        "(function (p, n, g, s) { Object.defineProperty(p, n, { get() { return this[g](); }, "
        "set(v) { this[s](v); }, configurable: true, enumerable: true }); })";
    // Compiled once per context, not once per property.
    JSValueRef define = js::runtimeFunction(ctx, "_velmora_defineAccessor", source);
    JSValueRef prototype = js::property(constructor, "prototype");
    JSValueRef result = js::adopt(jsc_value_function_call(define.get(), JSC_TYPE_VALUE, prototype.get(), G_TYPE_STRING,
                                                          name.c_str(), G_TYPE_STRING, getter.c_str(), G_TYPE_STRING,
                                                          setter.c_str(), G_TYPE_NONE));
}

}  // namespace binding
}  // namespace velmora
