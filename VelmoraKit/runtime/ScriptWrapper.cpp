#include "VelmoraKit/runtime/ScriptWrapper.h"

#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/RuntimeValues.h"

namespace velmora {

namespace {

const char* const kObjectKeys =
    "let orgKeys = Object.keys\n"
    "Object.keys = function(obj) {\n"
    "  if (typeof obj._velmora_keys == \"function\") {\n"
    "   return obj._velmora_keys()\n"
    "  } else {\n"
    "   return orgKeys(obj)\n"
    "  }\n"
    "}";

const char* const kObjectValues =
    "let orgValues = Object.values\n"
    "Object.values = function(obj) {\n"
    "  if (typeof obj._velmora_values == \"function\") {\n"
    "    return obj._velmora_values()\n"
    "  } else {\n"
    "    return orgValues(obj)\n"
    "  }\n"
    "}";

// The log functions and `console`. They reach the native log functions through the
// runtime values they are made with (RuntimeValues.h), which no script can see or
// replace; the prelude's one global for handing them over is gone before any script
// runs. The functions are global properties as top-level declarations make them
// (enumerable, writable, not configurable); `console` is a constant of the global scope.
const char* const kLogFunctions =
    "const console = (function(runtime) {\n"
    "  const nativeLog = runtime.log, nativeWarning = runtime.logWarning, nativeError = runtime.logError\n"
    "  const deprecation = runtime.deprecation\n"
    "  function createLogMessage(obj) {\n"
    "    if (obj == null) {\n"
    "      return obj\n"
    "    }\n"
    "    let str = obj.toString()\n"
    "    if (typeof obj == \"string\" || obj instanceof String) {\n"
    "      return str\n"
    "    } else if ((str.startsWith(\"[object\") && str.endsWith(\"]\")) || obj instanceof Array) {\n"
    "      return JSON.stringify(obj)\n"
    "    } else {\n"
    "      return str\n"
    "    }\n"
    "  }\n"
    "  function log(obj) {\n"
    "    nativeLog(createLogMessage(obj))\n"
    "  }\n"
    "  function logWarning(obj) {\n"
    "    nativeWarning(createLogMessage(obj))\n"
    "  }\n"
    "  function logError(obj) {\n"
    "    nativeError(createLogMessage(obj))\n"
    "  }\n"
    "  const global = globalThis\n"
    "  const declare = (name, value) => Object.defineProperty(global, name, {value: value, writable: true, enumerable: true, configurable: false})\n"
    "  declare(\"log\", log)\n"
    "  declare(\"logWarning\", logWarning)\n"
    "  declare(\"logError\", logError)\n"
    "  return {\n"
    "    log: log,\n"
    "    warn: logWarning,\n"
    "    logError: (msg) => {\n"
    "      deprecation(\"console.logError\", \"1.3\", \"Use console.error(message) instead.\")\n"
    "      global.logError(msg)\n"
    "    },\n"
    "    error: logError\n"
    "  }\n"
    "})(globalThis._velmora_prelude)";

const char* const kAtob =
    "function atob(str) {\n"
    "  return Data.fromBase64String(str).toRawString()\n"
    "}";

const char* const kBtoa =
    "function btoa(str) {\n"
    "  return Data.fromString(str).toBase64String()\n"
    "}";

const char* const kExports = "let exports = module.exports";

// The global that hands the runtime values to kLogFunctions, while it runs.
const char* const kHandOver = "_velmora_prelude";

}  // namespace

const std::string& ScriptWrapper::text() {
    static const std::string prelude = [] {
        std::string text;
        for (const char* piece : {kObjectKeys, kObjectValues, kAtob, kBtoa, kExports}) {
            if (!text.empty()) text += '\n';
            text += piece;
        }
        return text;
    }();
    return prelude;
}

void ScriptWrapper::evaluate(JSCContext* ctx) {
    // First, so that the log functions come first among the globals, as declarations
    // at the top of the prelude would.
    OwnedValue global = js::adopt(jsc_context_get_global_object(ctx));
    jsc_value_object_define_property_data(global.get(), kHandOver, JSC_VALUE_PROPERTY_CONFIGURABLE,
                                          js::runtimeValues(ctx).get());
    js::evaluateRuntimeSource(ctx, kLogFunctions);
    jsc_value_object_delete_property(global.get(), kHandOver);
    js::evaluateRuntimeSource(ctx, text());
    js::evaluateRuntimeSource(ctx, "globalThis.console = console");
}

}  // namespace velmora
