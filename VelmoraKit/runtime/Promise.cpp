#include "VelmoraKit/runtime/Promise.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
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

// A version 4 UUID in upper case. Only its uniqueness among one context's globals
// matters, so a seeded generator per thread does instead of GLib's locked one and
// its formatted print.
std::string newUUID() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uint64_t high = generator(), low = generator();
    high = (high & ~std::uint64_t(0xF000)) | 0x4000;                                   // version 4
    low = (low & ~(std::uint64_t(0xC) << 60)) | (std::uint64_t(0x8) << 60);            // variant 10xx
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(36, '-');
    int bit = 64;
    std::uint64_t word = high;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        if (bit == 0) {
            word = low;
            bit = 64;
        }
        bit -= 4;
        text[i] = kDigits[(word >> bit) & 0xF];
    }
    return text;
}

JSCValue* storeResolvingFunctions(GPtrArray* args, gpointer) {
    if (ExecutorTarget* target = constructing; target && args && args->len >= 2) {
        *target->resolve = JSValueRef(static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
        *target->reject = JSValueRef(static_cast<JSCValue*>(g_ptr_array_index(args, 1)));
    }
    return jsc_value_new_undefined(jsc_context_get_current());
}

// The work runInsideEngine hands to the runner.
const std::function<void()>* pendingWork = nullptr;

JSCValue* runPendingWork(GPtrArray*, gpointer) {
    if (const std::function<void()>* work = std::exchange(pendingWork, nullptr)) (*work)();
    return nullptr;
}

JSCValue* isConstructor(GPtrArray* args, gpointer) {
    JSCContext* ctx = jsc_context_get_current();
    JSCValue* value = args && args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
    return jsc_value_new_boolean(ctx, value && jsc_value_is_object(value) && jsc_value_is_constructor(value));
}

// Making a promise used to be some six calls into the engine (find the executor and
// the Promise global, set and clear the UUID global, construct); each call, and each
// script value handed across, has a fixed cost well above the work it does. The
// maker does all of it in one call, in the order scripts could observe: it reads the
// global `Promise` afresh each time (a script may replace it), sets the global named
// by the UUID to the executor while constructing and null afterwards, and answers
// with no promise when that `Promise` is no constructor.
//
// While `Promise` is still the engine's own (captured as the context was set up,
// before any script ran), nothing a script could run sees the construction, so the
// maker hands the constructor a resolving-function catcher of its own instead of the
// native executor and keeps the resolving functions with the promise, in private
// fields no script can reach: the promise then needs no native callback and no
// script values held natively. It answers with the promise itself. A replaced
// constructor gets the native executor, which stores the resolving functions
// natively as before; the maker then answers with an array holding what `new`
// gave (an empty one when `Promise` is no constructor). Whether a value is a
// constructor cannot be told from script, so a native check vets each new
// constructor once; being one never changes.
//
// The settler calls resolve or reject as js::callFunction would (through the
// runtime's guarded invoke where the context has one), in one call as well: given
// the function (`how` 0), or taking it from the promise the maker kept it with (1
// resolves, 2 rejects).
constexpr const char* kPromiseFunctionsSource = R"JS((function (global, executor, isConstructor) {
    const intrinsic = typeof global._velmora_Promise === 'function' ? global._velmora_Promise : {};
    let vetted = {};
    class Resolving extends function (promise) { return promise } {
        #resolve;
        #reject;
        constructor(promise, resolve, reject) {
            super(promise);
            this.#resolve = resolve;
            this.#reject = reject;
        }
        static take(promise, fulfilled) {
            const f = fulfilled ? promise.#resolve : promise.#reject;
            promise.#resolve = promise.#reject = undefined;
            return f;
        }
    }
    const make = function (uuid) {
        const C = global.Promise;
        global[uuid] = executor;
        try {
            if (C === intrinsic) {
                let resolve, reject;
                const promise = new C((res, rej) => { resolve = res; reject = rej });
                new Resolving(promise, resolve, reject);
                return promise;
            }
            if (C !== vetted) {
                if (!isConstructor(C)) return [];
                vetted = C;
            }
            return [new C(executor)];
        } finally {
            global[uuid] = null;
        }
    };
    const settle = function (target, value, how) {
        const f = how === 0 ? target : Resolving.take(target, how === 1);
        const invoke = global._velmora_invoke;
        if (typeof invoke === 'function') return invoke(f, [value]);
        return typeof f === 'function' ? f(value) : null;
    };
    return [make, settle];
}))JS";

constexpr const char* kExecutorName = "_velmora_promiseExecutor";
constexpr const char* kMakerName = "_velmora_makePromise";
constexpr const char* kSettlerName = "_velmora_settlePromise";

// The context's maker or settler. They, and the one executor function per context,
// are kept on its global object under runtime names that are neither enumerable nor
// writable (so no script can swap them), made the first time the context needs a
// promise.
JSValueRef promiseFunction(JSCContext* ctx, const char* name) {
    JSValueRef function = js::adopt(jsc_context_get_value(ctx, name));
    if (js::isFunction(function.get())) return function;

    JSValueRef global = js::adopt(jsc_context_get_global_object(ctx));
    auto hide = [&](const char* key, JSCValue* value) {
        jsc_value_object_define_property_data(global.get(), key, JSCValuePropertyFlags(0), value);
    };
    JSValueRef executor = js::adopt(jsc_context_get_value(ctx, kExecutorName));
    if (!js::isFunction(executor.get())) {
        executor = js::adopt(jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(storeResolvingFunctions), nullptr,
                                                             nullptr, JSC_TYPE_VALUE));
        hide(kExecutorName, executor.get());
    }
    JSValueRef vet = js::adopt(
        jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(isConstructor), nullptr, nullptr, JSC_TYPE_VALUE));
    JSValueRef factory = js::evaluateRuntimeSource(ctx, kPromiseFunctionsSource);
    JSValueRef functions = js::adopt(jsc_value_function_call(factory.get(), JSC_TYPE_VALUE, global.get(), JSC_TYPE_VALUE,
                                                             executor.get(), JSC_TYPE_VALUE, vet.get(), G_TYPE_NONE));
    hide(kMakerName, JSValueRef(js::adopt(jsc_value_object_get_property_at_index(functions.get(), 0))).get());
    hide(kSettlerName, JSValueRef(js::adopt(jsc_value_object_get_property_at_index(functions.get(), 1))).get());
    return js::adopt(jsc_context_get_value(ctx, name));
}

// Each context's maker and settler, kept by its run: looking them up on the global
// object cost two engine calls and a value made and released every time. Released
// when the run ends, so they keep no context beyond its run.
struct PromiseFunctionCache {
    struct Functions {
        JSValueRef maker, settler, runner;
    };
    std::map<JSCContext*, Functions> byContext;
    void runDidEnd() { byContext.clear(); }
};

// Borrowed: valid while the context's run lasts, or while `keep` holds them.
struct PromiseFunctions {
    JSCValue* maker;
    JSCValue* settler;
    JSCValue* runner;
    PromiseFunctionCache::Functions keep;
};

PromiseFunctions promiseFunctions(JSCContext* ctx) {
    auto scope = RunScope::of(ctx);
    std::shared_ptr<PromiseFunctionCache> cache;
    if (scope && !scope->hasEnded()) {
        cache = scope->state<PromiseFunctionCache>();
        if (auto it = cache->byContext.find(ctx); it != cache->byContext.end())
            return {it->second.maker.get(), it->second.settler.get(), it->second.runner.get(), {}};
    }
    PromiseFunctionCache::Functions functions{
        promiseFunction(ctx, kMakerName), promiseFunction(ctx, kSettlerName),
        js::adopt(jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(runPendingWork), nullptr, nullptr, JSC_TYPE_VALUE))};
    if (cache) {
        auto& kept = cache->byContext[ctx] = std::move(functions);
        return {kept.maker.get(), kept.settler.get(), kept.runner.get(), {}};
    }
    return {functions.maker.get(), functions.settler.get(), functions.runner.get(), functions};
}

// Runs `work` inside one call into the engine. Every engine call made from outside
// the engine takes and releases the engine's lock, and the outermost release also
// runs pending reactions: settling from the main loop made several such calls
// (the value, the settler, releasing each value handed across). Inside a native
// function the engine calls, they nest under one lock, and the script's reactions
// still run once the work is done, as they did after the settler's call.
void runInsideEngine(JSCValue* runner, const std::function<void()>& work) {
    if (jsc_context_get_current()) {
        work();  // already inside the engine
        return;
    }
    const std::function<void()>* outer = std::exchange(pendingWork, &work);
    js::adopt(jsc_value_function_call(runner, G_TYPE_NONE));
    pendingWork = outer;
}

// How the settler finds the function to call.
enum class Settle { function = 0, resolveOwn = 1, rejectOwn = 2 };

}  // namespace

JSValueRef PromiseCore::bind(JSCContext* ctx) {
    if (phase_ == Phase::bound) return promise_;
    if (phase_ != Phase::unbound) return js::undefined(ctx);
    if (!ctx) throw LocalizedError("A promise can only be created while a script calls native code.");

    JSValueRef resolve, reject;
    bool ownsResolving = false;
    PromiseFunctions functions = promiseFunctions(ctx);
    // While the promise is made, the executor is also the global named by the
    // promise's UUID, which is left null afterwards: scripts see one such global per
    // promise.
    uuid_ = newUUID();
    // A replaced constructor may make promises of its own while it runs.
    ExecutorTarget target{&resolve, &reject};
    ExecutorTarget* outer = std::exchange(constructing, &target);
    JSValueRef made = js::adopt(jsc_value_function_call(functions.maker, G_TYPE_STRING, uuid_.c_str(), G_TYPE_NONE));
    constructing = outer;
    JSValueRef promise;
    if (resolve || reject) {
        // A replaced constructor called the executor. Whatever `new` gave, even
        // nothing when it threw afterwards, is the script's promise, as before.
        promise = made && jsc_value_is_array(made.get())
                      ? js::adopt(jsc_value_object_get_property_at_index(made.get(), 0))
                      : made;
    } else if (made && jsc_value_is_object(made.get()) && !jsc_value_is_array(made.get())) {
        promise = made;  // made with the engine's own constructor; it keeps its resolving functions
        ownsResolving = true;
    }
    if (!promise || (!ownsResolving && (!resolve || !reject))) {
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
    JSValueRef promise = promise_, resolve = resolve_, reject = reject_;
    phase_ = Phase::settled;
    release();
    JSCContext* ctx = context.get();
    PromiseFunctions functions = promiseFunctions(ctx);
    auto call = [&](JSCValue* target, JSCValue* value, Settle how) {
        js::adopt(jsc_value_function_call(functions.settler, JSC_TYPE_VALUE, target, JSC_TYPE_VALUE, value, G_TYPE_INT,
                                          int(how), G_TYPE_NONE));
    };
    // Without resolving functions of its own, the promise keeps them (made with the
    // engine's own constructor).
    auto fulfil = [&](JSCValue* value) {
        if (resolve) call(resolve.get(), value, Settle::function);
        else call(promise.get(), value, Settle::resolveOwn);
    };
    auto fail = [&](const std::string& description) {
        JSValueRef error = js::newError(ctx, description);
        if (reject) call(reject.get(), error.get(), Settle::function);
        else call(promise.get(), error.get(), Settle::rejectOwn);
    };
    runInsideEngine(functions.runner, [&] {
        if (settlement.fulfilled) {
            JSValueRef value;
            try {
                value = settlement.makeValue(ctx);
            } catch (const std::exception& error) {
                fail(error.what());
                return;
            }
            fulfil(value ? value.get() : js::undefined(ctx).get());
        } else {
            fail(settlement.description);
        }
        // Let go of them while still inside the engine.
        promise.reset();
        resolve.reset();
        reject.reset();
    });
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
