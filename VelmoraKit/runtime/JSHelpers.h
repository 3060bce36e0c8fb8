#pragma once
// Helpers over JavaScriptCore's GLib API for what it lacks: Dates, Errors, finding
// the native object behind a script value, and strings owned by RAII holders.
// All of them run on the main thread.

#include "VelmoraKit/runtime/NativeValue.h"
#include "platform/GRef.h"

#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class BridgeObject;
using JSValueRef = GRef<JSCValue>;

namespace js {

// Takes over a returned (transfer full) value.
inline JSValueRef adopt(JSCValue* v) { return adoptGRef(v); }

std::string toString(JSCValue* value);  // the engine's ToString; "" when it throws
JSValueRef undefined(JSCContext* ctx);
JSValueRef null(JSCContext* ctx);
JSValueRef string(JSCContext* ctx, const std::string& s);
JSValueRef number(JSCContext* ctx, double d);
JSValueRef boolean(JSCContext* ctx, bool b);

// A new Error object of the context with the given message.
JSValueRef newError(JSCContext* ctx, const std::string& message);
// Raises a new Error with the message as the context's pending exception.
void throwError(JSCContext* ctx, const std::string& message);

bool isDate(JSCValue* value);
JSValueRef newDate(JSCContext* ctx, Date date);
std::optional<Date> dateValue(JSCValue* value);

bool isBigIntOrSymbol(JSCValue* value);

// The native instance a script object stands for, or null for any other value.
std::shared_ptr<BridgeObject> nativeObject(JSCValue* value);

// Calls a script function from native code (a timer, a dispatched function, a settled
// promise). In a script context an exception it throws goes, with the very value
// thrown, to the exception handler of `ctx`; the result is then null.
JSValueRef callFunction(JSCContext* ctx, JSCValue* function, const std::vector<JSValueRef>& arguments);

// A small runtime function kept on the context's global object under `name` (not
// enumerable), compiled from `source` the first time a context asks for it.
JSValueRef runtimeFunction(JSCContext* ctx, const char* name, const char* source);

// Reads a property; undefined when it is missing.
JSValueRef property(JSCValue* object, const char* name);

}  // namespace js
}  // namespace velmora
