#pragma once
// One call from a script into a bridge member, as the engine made it.
//
// Bridge members are called through the engine's C API: a function made with
// JSObjectMakeFunctionWithCallback is called with the engine's own values, so a call
// costs no GObject wrapper per argument and result, no closure marshalling and no
// exception handler pushed and popped. Only the values a member asks for as JSCValue*
// get wrappers. The engine's C API knows nothing of JSCContext, so each call finds
// its context itself (the contexts that declared bridge classes are listed here) and
// keeps the innermost call on a per-thread stack, which is how bridge code asks for
// the context it runs in (js::currentContext).
//
// The C API lets go of the engine's lock around every callback, and each C API call
// made without it takes and releases the lock in full, which costs about as much as
// the rest of a call. A call therefore takes the lock once, at its first use of an
// engine value on the engine's heap, and keeps it until it ends, the member's own work
// included; numbers, Booleans, undefined and null, which the engine's values carry in
// their own bits, are read and made without it (readsValuesDirectly). The lock
// is recursive and all script work runs on this thread, so what the member does with
// the engine (through either API, a callback it calls, a nested main loop) runs as it
// would without it.
//
// Script exceptions raised while a member runs (a callback it calls throws, a getter
// it reads) belong to the script's call of the member: the context keeps them as its
// pending exception (see VelmoraJSContext's exception handler and isInCall), and the
// call throws the last one into the script when the member returns, as it does with
// an error the member raised.

#include "platform/GRef.h"

#include <jsc/jsc.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The engine's C API types (EngineAPI.h declares its functions for the runtime's
// sources only).
struct OpaqueJSContext;
struct OpaqueJSString;
struct OpaqueJSValue;

namespace velmora {

namespace engine {
using Value = const OpaqueJSValue*;
using Object = OpaqueJSValue*;
using Context = const OpaqueJSContext*;
// A function of the engine's C API.
using FunctionCallback = Value (*)(Context ctx, Object function, Object thisObject, size_t count, const Value arguments[],
                                   Value* exception);
}  // namespace engine

struct InstanceHolder;
class BridgeObject;

// The name of a read-only property whose values bridge objects may keep as their own
// data (CallContext::keepOnInstance), made once for each getter. A getter declared
// under two names keeps nothing.
struct FixedPropertyName {
    std::string text;
    OpaqueJSString* name = nullptr;  // never released: one per declared getter
    bool ambiguous = false;
    void declare(const char* propertyName);
};

class CallContext {
public:
    // A call through the C API. `context()` is null when the engine context belongs to
    // no JSCContext that declared bridge classes, which a bridge function never meets.
    CallContext(engine::Context ctx, engine::Object thisObject, size_t count, const engine::Value arguments[]);
    ~CallContext();
    CallContext(const CallContext&) = delete;
    CallContext& operator=(const CallContext&) = delete;

    JSCContext* context() const { return context_.get(); }
    size_t count() const { return count_; }
    // The argument at `index` as a JSCValue (kept for the length of the call), or
    // undefined when the script passed fewer.
    JSCValue* argument(size_t index);

    // The argument at `index` as the engine's value; undefined when missing.
    engine::Value rawArgument(size_t index) const;
    // Readers of primitive arguments without a wrapper: the value when the argument is
    // of that kind (a string within the conversion bound for text), none otherwise.
    std::optional<double> numberArgument(size_t index) const;
    std::optional<bool> booleanArgument(size_t index) const;
    std::optional<std::string> textArgument(size_t index) const;
    bool isUndefinedOrNull(size_t index) const;

    // The instance behind the object the member was called on, or null.
    InstanceHolder* instance() const;

    // Results as the engine's values. A result made through the GLib API is kept
    // until the call ends, where the engine finds it.
    engine::Value undefined() const;
    engine::Value null() const;
    engine::Value number(double value) const;
    engine::Value boolean(bool value) const;
    // Throws LocalizedError for a text longer than the engine's strings can be.
    engine::Value text(const std::string& value);
    engine::Value keep(GRef<JSCValue> value);
    // The result of a member that answers nothing: the engine reads a null result of
    // a C API function as undefined, and making none needs no lock.
    engine::Value noResult() const { return nullptr; }

    // Gives the object the member was called on an own read-only, non-enumerable data
    // property `name` with `value`, so later reads find it without calling native code;
    // for values that can never change for this object. Does nothing for an object
    // value, an object that already has such an own property or takes none (frozen),
    // or when an exception is pending.
    void keepOnInstance(const FixedPropertyName& name, engine::Value value);
    // Keeps `value`, read in live-values generation `generation`, for the object the
    // member was called on, under the index the script passed as the first argument;
    // reads of that generation then answer it without calling native code. Does
    // nothing for an object value, through a proxy, or when an exception is pending.
    void keepLive(engine::Value value, uint32_t generation);
    // Lets the object the member was called on read its number properties straight
    // from `numbers`, which belong to `owner`: the script side holds `owner` for as long
    // as it can read them. Does nothing through a proxy or when an exception is pending.
    void keepNumbers(std::span<double> numbers, std::shared_ptr<BridgeObject> owner);

    // True when an exception waits to be thrown at the script's call: one raised while
    // the member ran, or by the member itself.
    bool hasPendingException() const;

    // Ends the call with `result`, or with the exception the script's call is to see:
    // one raised while the member ran (kept as the context's pending exception), else
    // `error`'s text as an Error. Sets `*exception` and answers undefined then.
    engine::Value finish(engine::Value result, engine::Value* exception);
    engine::Value fail(const std::exception& error, engine::Value* exception);
    // Raises the engine's TypeError for a member called on an object that is no
    // instance of its class.
    engine::Value invalidInstance(engine::Value* exception);

    // Keeps `exception`, raised by script code while a bridge call of `ctx` runs, for
    // the innermost such call (the last one wins; it wins over the member's own error).
    // False when no call of `ctx` runs on this thread.
    static bool keepForCall(JSCContext* ctx, JSCException* exception);
    // The context of the innermost bridge call on this thread, else the GLib API's
    // current context.
    static JSCContext* current();

    // Lists `ctx` as a context whose bridge functions are called; until its removal.
    static void addContext(JSCContext* ctx);
    static void removeContext(JSCContext* ctx);
    // True when calls come through the engine's C API, and numbers, Booleans,
    // undefined and null are read and made from the engine's values themselves (see
    // EngineInternals.h); false when they come through its GLib API.
    static bool usesEngineInternals();
    // True when the engine lays numbers, Booleans, undefined and null out in its values
    // as the runtime reads them (a canary of the start check).
    static bool valueBitsHold(engine::Context ctx);
    // A function of `ctx` that calls `callback` as a bridge function, named `name`
    // (null: unnamed).
    static GRef<JSCValue> makeFunction(JSCContext* ctx, const char* name, engine::FunctionCallback callback);
    // On the GLib path, the name of the bridge function running now.
    static const char* functionName();
    // On the GLib path, `value` as a member's result, held until the engine took it.
    static engine::Value holdResult(GRef<JSCValue> value);

private:
    void enter();
    // Gives the error `error` the call ends with the line of the script code that
    // called the member when it carries the runtime's position: a class's constructor
    // and a property's accessor are the runtime's script code between the script and
    // the member. The engine's backtrace names no column, so the error then has none.
    void placeAtScriptLine(JSCValue* error);
    // True (holding the engine) when the call was made on a bridge object itself, not
    // through a proxy, and no exception is pending.
    bool callsTheObjectItself();
    // Takes the engine's lock for the rest of the call.
    void holdEngine() const;

    GRef<JSCContext> context_;  // held: a member may end the run that holds the context
    engine::Context engineContext_ = nullptr;
    engine::Object thisObject_ = nullptr;
    size_t count_ = 0;
    const engine::Value* arguments_ = nullptr;
    GRef<JSCException> outerException_;  // pending before the call, restored after it
    GRef<JSCException> scriptException_;  // raised by script code the member reached
    std::vector<GRef<JSCValue>> kept_;
    CallContext* outer_ = nullptr;
    mutable bool holdsEngine_ = false;
};

}  // namespace velmora
