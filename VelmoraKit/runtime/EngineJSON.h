#pragma once
// Values made from JSON text through the engine's C API, for a bridge that hands a
// script a value another engine wrote as JSON (a web page's), on the fast path.

#include <jsc/jsc.h>

struct OpaqueJSValue;

namespace velmora::js {

// The value `json` stands for (fast path only, see EngineInternals.h); null for no text
// or text that does not parse. The start check tries it.
const OpaqueJSValue* engineValueFromJSON(JSCContext* ctx, const char* json);

}  // namespace velmora::js
