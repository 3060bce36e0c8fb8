#pragma once
// The runtime's own script values of a context: the native log functions, the
// trampoline of calls into script code, the maker of errors, the small helper functions
// compiled once per context… Scripts must not meet them: a name on the global object
// shows in Object.getOwnPropertyNames(globalThis), and a script could replace it and so
// break logging or error reports. They are kept on an object that only native code
// reaches: the global object holds it in a private field (so it lives as long as the
// context's globals), and native code finds it through a weak reference (so it keeps no
// context alive). Runtime script code gets the values it needs as arguments when it is
// made, never by a global name.

#include "VelmoraKit/runtime/JSHelpers.h"

#include <jsc/jsc.h>

namespace velmora::js {

// The context's object of runtime values, made the first time the context needs it.
OwnedValue runtimeValues(JSCContext* ctx);

// The runtime value kept under `name`, or undefined.
OwnedValue runtimeValue(JSCContext* ctx, const char* name);

// Keeps `value` under `name`, replacing what was kept there.
void keepRuntimeValue(JSCContext* ctx, const char* name, JSCValue* value);

// A runtime function compiled once per context: `factorySource` evaluates to a function
// that takes the runtime values and answers the function kept under `name`, so the
// function can reach what it needs (reportException, invoke…) without a global name.
OwnedValue runtimeClosure(JSCContext* ctx, const char* name, const char* factorySource);

}  // namespace velmora::js
