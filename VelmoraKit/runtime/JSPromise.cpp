#include "VelmoraKit/runtime/JSPromise.h"

namespace velmora {

namespace {

std::string newUUID() {
    GCharPtr uuid(g_uuid_string_random());
    std::string text = uuid.get();
    for (char& c : text) c = char(g_ascii_toupper(c));
    return text;
}

// The executor the engine calls with (resolve, reject) while the promise is built.
struct ExecutorTarget {
    JSValueRef* resolve;
    JSValueRef* reject;
};

}  // namespace

JSPromiseBase::JSPromiseBase(JSCContext* ctx) : context_(ctx), uuid_(newUUID()) {
    if (!ctx) throw LocalizedError("A promise can only be created while a script calls native code.");
    // Owned by the engine function; cut loose from this object once construction is over.
    auto* target = new ExecutorTarget{&resolveFunction_, &rejectFunction_};
    auto store = +[](GPtrArray* args, gpointer data) -> JSCValue* {
        auto* t = static_cast<ExecutorTarget*>(data);
        if (t && t->resolve && args && args->len >= 2) {
            *t->resolve = JSValueRef(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
            *t->reject = JSValueRef(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
        }
        return jsc_value_new_undefined(jsc_context_get_current());
    };
    JSValueRef constructor = js::adopt(jsc_context_evaluate(ctx, "Promise", -1));
    // The executor runs inside the construction below; afterwards it must not reach
    // this object, so the global that carried it is cleared.
    JSValueRef executor = js::adopt(
        jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(store), target,
                                        [](gpointer p) { delete static_cast<ExecutorTarget*>(p); }, JSC_TYPE_VALUE));
    jsc_context_set_value(ctx, uuid_.c_str(), executor.get());
    JSValueRef fromGlobal = js::adopt(jsc_context_get_value(ctx, uuid_.c_str()));
    if (constructor && jsc_value_is_constructor(constructor.get()))
        backingPromise_ = js::adopt(jsc_value_constructor_call(constructor.get(), JSC_TYPE_VALUE, fromGlobal.get(), G_TYPE_NONE));
    else
        js::throwError(ctx, "Promise is not a constructor.");
    jsc_context_set_value(ctx, uuid_.c_str(), js::null(ctx).get());
    target->resolve = nullptr;  // `executor` still holds the function, so `target` is alive
    target->reject = nullptr;
}

void JSPromiseBase::resolveWithValue(const JSValueRef& value) {
    if (!resolveFunction_) return;
    js::callFunction(context_.get(), resolveFunction_.get(), {value});
}

void JSPromiseBase::rejectWithDescription(const std::string& description) {
    if (!rejectFunction_) return;
    js::callFunction(context_.get(), rejectFunction_.get(), {js::newError(context_.get(), description)});
}

}  // namespace velmora
