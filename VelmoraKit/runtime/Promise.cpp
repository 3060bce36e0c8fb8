#include "VelmoraKit/runtime/Promise.h"

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/RuntimeValues.h"
#include "VelmoraKit/runtime/ScriptPosition.h"

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <unordered_map>
#include <utility>

namespace velmora {

namespace {

// Where the executor the engine calls with (resolve, reject) stores them, for the one
// promise being constructed now. Cleared once the construction is over, because a
// replaced Promise constructor could keep the executor and call it later. The values
// stay on the constructing call's stack, where the engine sees them, until the promise
// protects them.
struct ExecutorTarget {
    engine::Value* resolve;
    engine::Value* reject;
};
ExecutorTarget* constructing = nullptr;  // main thread only, like all script work
// A version 4 UUID in upper case, also written as UTF-16 units into `units` (36 of
// them), from which the engine makes its string without a conversion from UTF-8. Only
// its uniqueness among one context's globals matters, so a seeded generator per thread
// does instead of GLib's locked one and its formatted print.
constexpr size_t kUUIDLength = 36;
std::string newUUID(unsigned short (&units)[kUUIDLength]) {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t high = generator(), low = generator();
    high = (high & ~std::uint64_t(0xF000)) | 0x4000;                                   // version 4
    low = (low & ~(std::uint64_t(0xC) << 60)) | (std::uint64_t(0x8) << 60);            // variant 10xx
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(kUUIDLength, '-');
    int bit = 64;
    std::uint64_t word = high;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i != 8 && i != 13 && i != 18 && i != 23) {
            if (bit == 0) {
                word = low;
                bit = 64;
            }
            bit -= 4;
            text[i] = kDigits[(word >> bit) & 0xF];
        }
        units[i] = static_cast<unsigned char>(text[i]);
    }
    return text;
}

// The executor, a function of the engine's C API: it runs once per promise, and the GLib
// API's version of it made a GObject wrapper of each of its two arguments.
engine::Value storeResolvingFunctions(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t count,
                                      const engine::Value arguments[], engine::Value*) {
    if (ExecutorTarget* target = constructing; target && count >= 2) {
        *target->resolve = arguments[0];
        *target->reject = arguments[1];
    }
    return JSValueMakeUndefined(ctx);
}

// The same through the GLib API.
struct ExecutorValues {
    OwnedValue* resolve;
    OwnedValue* reject;
};
ExecutorValues* constructingThroughGLib = nullptr;
JSCValue* storeResolvingValues(GPtrArray* args, gpointer) {
    if (ExecutorValues* target = constructingThroughGLib; target && args && args->len >= 2) {
        *target->resolve = OwnedValue(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
        *target->reject = OwnedValue(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
    }
    return jsc_value_new_undefined(jsc_context_get_current());
}

JSCValue* isConstructor(GPtrArray* args, gpointer) {
    JSCContext* ctx = jsc_context_get_current();
    JSCValue* value = args && args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    return jsc_value_new_boolean(ctx, value && jsc_value_is_object(value) && jsc_value_is_constructor(value));
}

// Making a promise used to be some six calls into the engine (find the executor and
// the Promise global, set and clear the UUID global, construct); each call has a
// fixed cost well above the work it does. The maker does all of it in one call, in the
// order scripts could observe: it reads the global `Promise` afresh each time (a
// script may replace it), sets the global named by the UUID to the executor while
// constructing and null afterwards, and answers undefined when that `Promise` is no
// constructor. Whether a value is a constructor cannot be told from script, so a
// native check vets each new constructor once; being one never changes.
//
// The settler calls resolve or reject as js::callFunction would (through the
// runtime's guarded invoke where the context has one) in one call as well.
constexpr const char* kPromiseFunctionsSource = R"JS((function (global, executor, isConstructor, runtime) {
    let vetted = {};
    const make = function (uuid) {
        const C = global.Promise;
        global[uuid] = executor;
        try {
            if (C !== vetted) {
                if (!isConstructor(C)) return undefined;
                vetted = C;
            }
            return new C(executor);
        } finally {
            global[uuid] = null;
        }
    };
    const settle = function (f, value) {
        const stretch = runtime.stretch;
        if (stretch) stretch();
        const invoke = runtime.invoke;
        if (typeof invoke !== 'function') return typeof f === 'function' ? f(value) : null;
        if (typeof f !== 'function') return invoke(f, [value]);
        // What invoke does, without an array and a spread call per settlement.
        try {
            return f(value);
        } catch (e) {
            runtime.reportException(e);
        }
        return null;
    };
    return [make, settle];
}))JS";

constexpr const char* kExecutorName = "promiseExecutor";
constexpr const char* kMakerName = "makePromise";
constexpr const char* kSettlerName = "settlePromise";

// The context's maker or settler. They, and the one executor function per context,
// are kept among the runtime values (RuntimeValues.h), where no script can see or swap
// them, made the first time the context needs a promise.
OwnedValue promiseFunction(JSCContext* ctx, const char* name) {
    OwnedValue function = js::runtimeValue(ctx, name);
    if (js::isFunction(function.get())) return function;

    OwnedValue global = js::adopt(jsc_context_get_global_object(ctx));
    auto hide = [&](const char* key, JSCValue* value) { js::keepRuntimeValue(ctx, key, value); };
    OwnedValue executor = js::runtimeValue(ctx, kExecutorName);
    if (!js::isFunction(executor.get())) {
        executor = engine::internalsUsable()
                       ? jscContextGetOrCreateValue(ctx, JSObjectMakeFunctionWithCallback(jscContextGetJSContext(ctx), nullptr,
                                                                                          storeResolvingFunctions))
                       : js::adopt(jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(storeResolvingValues), nullptr,
                                                                   nullptr, JSC_TYPE_VALUE));
        hide(kExecutorName, executor.get());
    }
    OwnedValue vet = js::adopt(
        jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(isConstructor), nullptr, nullptr, JSC_TYPE_VALUE));
    OwnedValue factory = js::evaluateRuntimeSource(ctx, kPromiseFunctionsSource);
    OwnedValue runtime = js::runtimeValues(ctx);
    OwnedValue functions =
        js::adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, global.get(), JSC_TYPE_VALUE, executor.get(),
                                          JSC_TYPE_VALUE, vet.get(), JSC_TYPE_VALUE, runtime.get(), G_TYPE_NONE));
    hide(kMakerName, OwnedValue(js::adopt(jsc_value_object_get_property_at_index(functions.get(), 0))).get());
    hide(kSettlerName, OwnedValue(js::adopt(jsc_value_object_get_property_at_index(functions.get(), 1))).get());
    return js::runtimeValue(ctx, name);
}

// Each context's maker and settler, kept by its run: looking them up on the global
// object cost two engine calls and a script value made and released every time.
// Released when the run ends, so they keep no context beyond its run.
struct PromiseFunctionCache {
    struct Functions {
        OwnedValue maker, settler;
    };
    std::map<JSCContext*, Functions> byContext;
    void runDidEnd() { byContext.clear(); }
};

// Borrowed from the run's cache, or held by `keep` for a context of no run. The
// engine's own values are what the calls take.
struct PromiseFunctions {
    engine::Object maker = nullptr;
    engine::Object settler = nullptr;
    PromiseFunctionCache::Functions keep;
    // Kept by the run until it ends, when its pending promises have been dropped.
    bool keptByRun() const { return maker && !keep.maker; }
};

engine::Object engineObject(JSCValue* function) { return const_cast<engine::Object>(jscValueGetJSValue(function)); }

PromiseFunctions promiseFunctions(JSCContext* ctx) {
    auto scope = RunScope::of(ctx);
    std::shared_ptr<PromiseFunctionCache> cache;
    if (scope && !scope->hasEnded()) {
        cache = scope->state<PromiseFunctionCache>();
        if (auto it = cache->byContext.find(ctx); it != cache->byContext.end())
            return {engineObject(it->second.maker.get()), engineObject(it->second.settler.get()), {}};
    }
    PromiseFunctionCache::Functions functions{promiseFunction(ctx, kMakerName), promiseFunction(ctx, kSettlerName)};
    if (cache) {
        auto& kept = cache->byContext[ctx] = std::move(functions);
        return {engineObject(kept.maker.get()), engineObject(kept.settler.get()), {}};
    }
    engine::Object maker = engineObject(functions.maker.get());
    engine::Object settler = engineObject(functions.settler.get());
    return {maker, settler, std::move(functions)};
}

// Hands an exception that a call through the C API reported to the context, the way
// the GLib API reports one its own call raised: to the innermost exception handler
// (a bridge call's capture, or the run's report), with the very value thrown.
void raiseInContext(JSCContext* ctx, engine::Value exception) {
    OwnedValue rethrow = js::evaluateRuntimeSource(ctx, "(function (e) { throw e })");
    OwnedValue value = jscContextGetOrCreateValue(ctx, exception);
    if (rethrow && value) js::adopt(jsc_value_function_call(rethrow.get(), JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
}

// Calls `function` (a promise's resolve or reject) with `value` through the settler,
// in one call of the C API: it also drains the engine's microtasks, so the script's
// reactions run inside it, as they did through the GLib API.
// `settler` is the context's settler when the caller kept it, else null.
void settleWith(JSCContext* ctx, engine::Object settler, engine::Value function, engine::Value value) {
    PromiseFunctions functions;
    if (!settler) {
        functions = promiseFunctions(ctx);
        settler = functions.settler;
    }
    JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
    const engine::Value arguments[] = {function, value};
    engine::Value exception = nullptr;
    JSObjectCallAsFunction(engineContext, settler, nullptr, 2, arguments, &exception);
    if (exception) raiseInContext(ctx, exception);
}

// A rejection carries the line of the script's call that made the promise: an Error the
// script does not catch ends the run naming that line, as a thrown error names its own.
// The line can only be read while that call runs, when the promise is bound; it is kept
// by the run until the promise settles. A core that goes away unsettled leaves its entry
// to the end of the run, and a later core at its address replaces it when bound.
class PromiseCallLines {
public:
    void record(const PromiseCore* core, std::optional<unsigned> line) {
        if (line) lines_[core] = *line;
        else lines_.erase(core);
    }
    std::optional<unsigned> take(const PromiseCore* core) {
        auto it = lines_.find(core);
        if (it == lines_.end()) return std::nullopt;
        const unsigned line = it->second;
        lines_.erase(it);
        return line;
    }

private:
    std::unordered_map<const PromiseCore*, unsigned> lines_;
};

// The line recorded for `core`, forgotten as it is read: the promise settles now.
std::optional<unsigned> takeCallLine(const PromiseCore* core, JSCContext* ctx) {
    auto scope = RunScope::of(ctx);
    return scope ? scope->state<PromiseCallLines>()->take(core) : std::nullopt;
}

// The Error a rejection hands the script, at the line of the call that made the promise.
OwnedValue rejection(JSCContext* ctx, const std::string& description, std::optional<unsigned> callLine) {
    OwnedValue error = js::newError(ctx, description);
    if (!callLine || !jsc_value_is_object(error.get())) return error;
    // As a bridge call's thrown error is placed. An Error made while the call still runs
    // (a promise settled before it was bound) has the call's own position already,
    // unless runtime code stood between: then the engine's backtrace, which names no
    // column, gives the line alone.
    if (js::isRuntimePosition(error.get())) {
        OwnedValue none = js::undefined(ctx);
        jsc_value_object_set_property(error.get(), "column", none.get());
        jsc_value_object_set_property(error.get(), "sourceURL", none.get());
    }
    jsc_value_object_set_property(error.get(), "line", OwnedValue(js::adopt(jsc_value_new_number(ctx, *callLine))).get());
    return error;
}

}  // namespace

OwnedValue PromiseCore::bind(JSCContext* ctx) {
    if (phase_ == Phase::bound) return promise_;
    if (phase_ != Phase::unbound) return js::undefined(ctx);
    if (!ctx) throw LocalizedError("A promise can only be created while a script calls native code.");
    if (!engine::internalsUsable()) return bindThroughGLib(ctx);

    engine::Value resolve = nullptr, reject = nullptr;
    PromiseFunctions functions = promiseFunctions(ctx);
    JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
    // While the promise is made, the executor is also the global named by the
    // promise's UUID, which is left null afterwards: scripts see one such global per
    // promise.
    unsigned short uuidUnits[kUUIDLength];
    uuid_ = newUUID(uuidUnits);
    JSStringRef uuidText = JSStringCreateWithCharacters(uuidUnits, kUUIDLength);
    const engine::Value uuid = JSValueMakeString(engineContext, uuidText);
    JSStringRelease(uuidText);
    // A replaced constructor may make promises of its own while it runs.
    ExecutorTarget target{&resolve, &reject};
    ExecutorTarget* outer = std::exchange(constructing, &target);
    engine::Value exception = nullptr;
    engine::Value promise = JSObjectCallAsFunction(engineContext, functions.maker, nullptr, 1, &uuid, &exception);
    constructing = outer;
    if (exception) {
        // Reported as the GLib API reports a throwing call, which then answers undefined.
        raiseInContext(ctx, exception);
        promise = JSValueMakeUndefined(engineContext);
    }
    if (!promise || !resolve || !reject) {
        js::throwError(ctx, "Promise is not a constructor.");
        phase_ = Phase::dropped;
        early_.reset();
        return js::undefined(ctx);
    }

    context_ = GRef<JSCContext>(ctx);
    promise_ = jscContextGetOrCreateValue(ctx, promise);
    JSValueProtect(engineContext, resolve);
    JSValueProtect(engineContext, reject);
    resolve_ = resolve;
    reject_ = reject;
    if (functions.keptByRun()) settler_ = functions.settler;
    return finishBinding();
}

OwnedValue PromiseCore::finishBinding() {
    JSCContext* ctx = context_.get();
    phase_ = Phase::bound;
    // Bound while the script's call that made the promise is still running: the only
    // moment its line can be read. Settled later, from the main queue, no script frame
    // is left to name one.
    if (auto scope = RunScope::of(ctx)) scope->state<PromiseCallLines>()->record(this, innermostScriptLine(ctx));
    if (early_) {
        Settlement settlement = std::move(*early_);
        early_.reset();
        OwnedValue bound = promise_;  // apply releases the core's own reference
        apply(settlement);
        return bound;
    }
    if (auto scope = RunScope::of(ctx)) {
        // Held weakly: the scope is reachable from the context this core holds.
        std::weak_ptr<PromiseCore> weak = weak_from_this();
        registration_ = scope->addCleanUp([weak] {
            if (auto self = weak.lock()) self->drop();
        });
    }
    return promise_;
}

OwnedValue PromiseCore::bindThroughGLib(JSCContext* ctx) {
    OwnedValue resolve, reject;
    OwnedValue maker = promiseFunction(ctx, kMakerName);
    unsigned short uuidUnits[kUUIDLength];
    uuid_ = newUUID(uuidUnits);
    ExecutorValues target{&resolve, &reject};
    ExecutorValues* outer = std::exchange(constructingThroughGLib, &target);
    // An exception goes to the context's handler, as with any call of the GLib API.
    OwnedValue promise =
        maker ? js::adopt(jsc_value_function_call(maker.get(), G_TYPE_STRING, uuid_.c_str(), G_TYPE_NONE)) : nullptr;
    constructingThroughGLib = outer;
    if (!promise || jsc_value_is_undefined(promise.get()) || !resolve || !reject) {
        js::throwError(ctx, "Promise is not a constructor.");
        phase_ = Phase::dropped;
        early_.reset();
        return js::undefined(ctx);
    }
    context_ = GRef<JSCContext>(ctx);
    promise_ = promise;
    resolveFunction_ = std::move(resolve);
    rejectFunction_ = std::move(reject);
    return finishBinding();
}

void PromiseCore::resolve(MakeValue makeValue) { settle({true, std::move(makeValue), nullptr, {}}); }

void PromiseCore::resolveWithEngineValue(MakeEngineValue makeValue) { settle({true, nullptr, std::move(makeValue), {}}); }

void PromiseCore::reject(const std::string& description) { settle({false, nullptr, nullptr, description}); }

void PromiseCore::settle(Settlement settlement) {
    if (phase_ == Phase::unbound && !early_) early_ = std::move(settlement);
    else if (phase_ == Phase::bound) apply(settlement);
}

void PromiseCore::apply(const Settlement& settlement) {
    if (!engine::internalsUsable()) {
        applyThroughGLib(settlement);
        return;
    }
    // Finished first: whatever the script's reactions do, they find this core settled.
    // What is left of it is released after the call, so that the reactions, which
    // continue the script, come first: the resolving functions stay protected until
    // the call that uses one has returned.
    std::shared_ptr<PromiseCore> keep = shared_from_this();
    GRef<JSCContext> context = std::move(context_);
    JSCContext* ctx = context.get();
    JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
    const engine::Value resolve = std::exchange(resolve_, nullptr), reject = std::exchange(reject_, nullptr);
    const engine::Object settler = std::exchange(settler_, nullptr);
    phase_ = Phase::settled;
    struct Release {
        PromiseCore* core;
        JSGlobalContextRef context;
        engine::Value resolve, reject;
        ~Release() {
            JSValueUnprotect(context, resolve);
            JSValueUnprotect(context, reject);
            core->release();
        }
    } release{this, engineContext, resolve, reject};
    const std::optional<unsigned> callLine = takeCallLine(this, ctx);

    if (!settlement.fulfilled) {
        OwnedValue error = rejection(ctx, settlement.description, callLine);
        settleWith(ctx, settler, reject, jscValueGetJSValue(error.get()));
        return;
    }
    // Either value stays on this stack, where the engine sees it, until it was used.
    engine::Value value = nullptr;
    OwnedValue wrapped;
    try {
        if (settlement.makeEngineValue) {
            value = settlement.makeEngineValue(ctx);
        } else {
            wrapped = settlement.makeValue(ctx);
            value = wrapped ? jscValueGetJSValue(wrapped.get()) : nullptr;
        }
    } catch (const std::exception& error) {
        OwnedValue failure = rejection(ctx, errorText(error), callLine);
        settleWith(ctx, settler, reject, jscValueGetJSValue(failure.get()));
        return;
    }
    settleWith(ctx, settler, resolve, value ? value : JSValueMakeUndefined(engineContext));
}

void PromiseCore::applyThroughGLib(const Settlement& settlement) {
    std::shared_ptr<PromiseCore> keep = shared_from_this();
    GRef<JSCContext> context = std::move(context_);
    JSCContext* ctx = context.get();
    OwnedValue resolve = std::move(resolveFunction_), reject = std::move(rejectFunction_);
    phase_ = Phase::settled;
    struct Release {
        PromiseCore* core;
        ~Release() { core->release(); }
    } release{this};
    const std::optional<unsigned> callLine = takeCallLine(this, ctx);
    OwnedValue settler = promiseFunction(ctx, kSettlerName);
    auto settle = [&](JSCValue* function, JSCValue* value) {
        if (settler)
            js::adopt(jsc_value_function_call(settler.get(), JSC_TYPE_VALUE, function, JSC_TYPE_VALUE, value, G_TYPE_NONE));
    };
    if (!settlement.fulfilled) {
        settle(reject.get(), rejection(ctx, settlement.description, callLine).get());
        return;
    }
    OwnedValue value;
    try {
        value = settlement.makeValue(ctx);
    } catch (const std::exception& error) {
        settle(reject.get(), rejection(ctx, errorText(error), callLine).get());
        return;
    }
    settle(resolve.get(), value ? value.get() : js::undefined(ctx).get());
}

void PromiseCore::drop() {
    if (!isPending()) return;
    phase_ = Phase::dropped;
    early_.reset();
    release();
}

void PromiseCore::release() {
    registration_.reset();
    settler_ = nullptr;
    resolveFunction_.reset();
    rejectFunction_.reset();
    if (context_ && engine::internalsUsable()) {
        JSGlobalContextRef engineContext = jscContextGetJSContext(context_.get());
        if (auto resolve = std::exchange(resolve_, nullptr)) JSValueUnprotect(engineContext, resolve);
        if (auto reject = std::exchange(reject_, nullptr)) JSValueUnprotect(engineContext, reject);
    }
    promise_.reset();
    context_.reset();
}

}  // namespace velmora
