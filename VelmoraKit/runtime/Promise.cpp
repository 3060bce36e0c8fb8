#include "VelmoraKit/runtime/Promise.h"

#include <utility>

namespace velmora {

namespace {

// Where the executor the engine calls with (resolve, reject) stores them, for the one
// promise being constructed now. Cleared once the construction is over, because a
// replaced Promise constructor could keep the executor and call it later.
struct ExecutorTarget {
    JSValueRef* resolve;
    JSValueRef* reject;
};
ExecutorTarget* constructing = nullptr;  // main thread only, like all script work

std::string newUUID() {
    GCharPtr uuid(g_uuid_string_random());
    std::string text = uuid.get();
    for (char& c : text) c = char(g_ascii_toupper(c));
    return text;
}

JSCValue* storeResolvingFunctions(GPtrArray* args, gpointer) {
    if (ExecutorTarget* target = constructing; target && args && args->len >= 2) {
        *target->resolve = JSValueRef(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
        *target->reject = JSValueRef(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
    }
    return jsc_value_new_undefined(jsc_context_get_current());
}

// One executor function per context, kept on its global object under a runtime name
// that is neither enumerable nor writable: making a native function for each promise
// was a large part of what a promise cost.
JSValueRef sharedExecutor(JSCContext* ctx) {
    constexpr const char* kName = "_velmora_promiseExecutor";
    JSValueRef executor = js::adopt(jsc_context_get_value(ctx, kName));
    if (js::isFunction(executor.get())) return executor;
    executor = js::adopt(jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(storeResolvingFunctions), nullptr,
                                                         nullptr, JSC_TYPE_VALUE));
    JSValueRef global = js::adopt(jsc_context_get_global_object(ctx));
    jsc_value_object_define_property_data(global.get(), kName, JSCValuePropertyFlags(0), executor.get());
    return executor;
}

}  // namespace

JSValueRef PromiseCore::bind(JSCContext* ctx) {
    if (phase_ == Phase::bound) return promise_;
    if (phase_ != Phase::unbound) return js::undefined(ctx);
    if (!ctx) throw LocalizedError("A promise can only be created while a script calls native code.");

    JSValueRef resolve, reject, promise;
    JSValueRef executor = sharedExecutor(ctx);
    // While the promise is made, the executor is also the global named by the
    // promise's UUID, which is left null afterwards: scripts see one such global per
    // promise.
    uuid_ = newUUID();
    JSValueRef constructor = js::adopt(jsc_context_get_value(ctx, "Promise"));
    jsc_context_set_value(ctx, uuid_.c_str(), executor.get());
    if (constructor && jsc_value_is_constructor(constructor.get())) {
        // A replaced constructor may make promises of its own while it runs.
        ExecutorTarget target{&resolve, &reject};
        ExecutorTarget* outer = std::exchange(constructing, &target);
        promise = js::adopt(jsc_value_constructor_call(constructor.get(), JSC_TYPE_VALUE, executor.get(), G_TYPE_NONE));
        constructing = outer;
    }
    jsc_context_set_value(ctx, uuid_.c_str(), js::null(ctx).get());
    if (!promise || !resolve || !reject) {
        js::throwError(ctx, "Promise is not a constructor.");
        phase_ = Phase::dropped;
        early_.reset();
        return js::undefined(ctx);
    }

    context_ = GRef<JSCContext>(ctx);
    promise_ = promise;
    resolve_ = std::move(resolve);
    reject_ = std::move(reject);
    phase_ = Phase::bound;
    if (early_) {
        Settlement settlement = std::move(*early_);
        early_.reset();
        apply(settlement);
    } else if (auto scope = RunScope::of(ctx)) {
        // Held weakly: the scope is reachable from the context this core holds.
        std::weak_ptr<PromiseCore> weak = weak_from_this();
        registration_ = scope->addCleanUp([weak] {
            if (auto self = weak.lock()) self->drop();
        });
    }
    return promise;
}

void PromiseCore::resolve(MakeValue makeValue) { settle({true, std::move(makeValue), {}}); }

void PromiseCore::reject(const std::string& description) { settle({false, nullptr, description}); }

void PromiseCore::settle(Settlement settlement) {
    if (phase_ == Phase::unbound && !early_) early_ = std::move(settlement);
    else if (phase_ == Phase::bound) apply(settlement);
}

void PromiseCore::apply(const Settlement& settlement) {
    // Taken out first: whatever the script's reactions do, this core is finished.
    GRef<JSCContext> context = context_;
    JSValueRef resolve = resolve_, reject = reject_;
    phase_ = Phase::settled;
    release();
    if (settlement.fulfilled) {
        JSValueRef value;
        try {
            value = settlement.makeValue(context.get());
        } catch (const std::exception& error) {
            js::callFunction(context.get(), reject.get(), {js::newError(context.get(), error.what())});
            return;
        }
        js::callFunction(context.get(), resolve.get(), {value ? value : js::undefined(context.get())});
    } else {
        js::callFunction(context.get(), reject.get(), {js::newError(context.get(), settlement.description)});
    }
}

void PromiseCore::drop() {
    if (!isPending()) return;
    phase_ = Phase::dropped;
    early_.reset();
    release();
}

void PromiseCore::release() {
    registration_.reset();
    resolve_.reset();
    reject_.reset();
    promise_.reset();
    context_.reset();
}

}  // namespace velmora
