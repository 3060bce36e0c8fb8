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
#include <string_view>
#include <vector>

struct OpaqueJSContext;
struct OpaqueJSValue;

namespace velmora {

class BridgeObject;
using OwnedValue = GRef<JSCValue>;

namespace js {

// Takes over a returned (transfer full) value.
inline OwnedValue adopt(JSCValue* v) { return adoptGRef(v); }

// Tells the collector of `ctx`'s engine that a script object now keeps `bytes` of
// native memory alive, so it collects sooner when such objects pile up (on the GLib path
// too, through an array buffer the engine counts; up to a gigabyte a report).
void reportNativeMemory(JSCContext* ctx, size_t bytes);

// The context the running bridge member was called in (the innermost call from a
// script on this thread); outside bridge calls the GLib API's current context, null
// outside any call. Bridge code asks this, not the GLib API, whose current context
// only exists inside its own callbacks.
JSCContext* currentContext();

// The engine's ToString as UTF-8; "" when it throws. A lone surrogate, which has no
// UTF-8 form, becomes U+FFFD: the text is never cut short.
std::string toString(JSCValue* value);
OwnedValue undefined(JSCContext* ctx);
OwnedValue null(JSCContext* ctx);
// Throws LocalizedError for a text longer than the engine's strings can be (2^31 − 1
// bytes), which the engine would otherwise answer by ending the process.
OwnedValue string(JSCContext* ctx, const std::string& s);
// Appends `text` to `out` as a JSON string, for values handed over as one JSON text.
// False for text that is not valid UTF-8 (or holds a zero byte): the engine's reading of
// such bytes is left to `string`.
// The text of a string value of the engine's C API, converted as `toString` converts.
std::string engineText(const OpaqueJSContext* ctx, const OpaqueJSValue* string);
// The UTF-16 units of a string value, lone surrogates included, through the GLib API.
std::u16string stringUnits(JSCValue* string);
bool appendJSONString(std::string& out, std::string_view text);
OwnedValue number(JSCContext* ctx, double d);
OwnedValue boolean(JSCContext* ctx, bool b);

// A new Error object of the context with the given message.
OwnedValue newError(JSCContext* ctx, const std::string& message);
// Raises a new Error with the message as the context's pending exception.
void throwError(JSCContext* ctx, const std::string& message);

bool isDate(JSCValue* value);
OwnedValue newDate(JSCContext* ctx, Date date);
std::optional<Date> dateValue(JSCValue* value);

bool isBigIntOrSymbol(JSCValue* value);

// True for a callable object. Unlike jsc_value_is_function alone, a value that is no
// object (undefined, a number) is refused without the engine raising and dropping a
// TypeError, which costs the engine a native stack trace of the caller.
bool isFunction(JSCValue* value);

// The native instance a script object stands for, or null for any other value.
std::shared_ptr<BridgeObject> nativeObject(JSCValue* value);

// Calls a script function from native code (a timer, a dispatched function, a settled
// promise). In a script context an exception it throws goes, with the very value
// thrown, to the exception handler of `ctx`; the result is then null.
OwnedValue callFunction(JSCContext* ctx, JSCValue* function, const std::vector<OwnedValue>& arguments);

// A small runtime function kept among the context's runtime values under `name`
// (RuntimeValues.h), where no script sees it, compiled from `source` the first time a
// context asks for it.
OwnedValue runtimeFunction(JSCContext* ctx, const char* name, const char* source);

// Source text the engine can take: valid UTF-8 passes unchanged (a zero byte included);
// anything else is decoded as documents decode text of unknown encoding (byte-order
// mark, UTF-16 by its zero bytes, else Windows-1252), so a Latin-1 byte in a comment
// or string literal is read as its character instead of failing the evaluation.
std::string sourceText(const std::string& source);

// Evaluates code of the runtime itself (prelude, driver, helpers). Errors raised at a
// position inside it carry that source's URI, so a report can tell the runtime's own
// lines from the script's (see isRuntimePosition).
OwnedValue evaluateRuntimeSource(JSCContext* ctx, const std::string& source);
// True when `error` was raised at a position inside runtime code.
bool isRuntimePosition(JSCValue* error);

// `value` itself when it is callable; otherwise a function that throws the TypeError
// the engine raises for calling a non-function. The error is made now, inside the
// script's call that handed the value over, so its line and column are those of that
// call and not of the runtime code that calls the value later.
OwnedValue callableOrThrower(JSCContext* ctx, JSCValue* value);

// Reads a property; undefined when it is missing.
OwnedValue property(JSCValue* object, const char* name);
// Gives `object` an own enumerable, writable data property `name` holding `value`, as a
// dictionary entry or a JSON member: whatever the name, "__proto__" and names with a zero
// byte included, it is a property of its own, never a setter run or a prototype changed.
void defineEntry(JSCValue* object, const std::string& name, JSCValue* value);

}  // namespace js
}  // namespace velmora
