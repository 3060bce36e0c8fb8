/*
 * Parses JSON text through a temporary engine string, giving JavaScript null for missing or
 * malformed text.
 */
#include "VelmoraKit/runtime/EngineJSON.h"

#include "VelmoraKit/runtime/EngineAPI.h"

namespace velmora::js {

const OpaqueJSValue* engineValueFromJSON(JSCContext* ctx, const char* json) {
    JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
    JSStringRef text = json ? JSStringCreateWithUTF8CString(json) : nullptr;
    engine::Value parsed = text ? JSValueMakeFromJSONString(engineContext, text) : nullptr;
    if (text) JSStringRelease(text);
    // The text "null" gives the same result as a failed parse.
    return parsed ? parsed : JSValueMakeNull(engineContext);
}

}  // namespace velmora::js
