#include "VelmoraKit/runtime/ScriptWrapper.h"

#include "VelmoraKit/runtime/JSHelpers.h"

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

const char* const kLogMessage =
    "function _velmora_createLogMessage(obj) {\n"
    "  if (obj == null) {\n"
    "    return obj\n"
    "  }\n"
    "  let str = obj.toString()\n"
    "  if (typeof obj == \"string\" || obj instanceof String) {\n"
    "    return str\n"
    "  } else if ((str.startsWith(\"[object\") && str.endsWith(\"]\")) || obj instanceof Array) {\n"
    "    return JSON.stringify(obj)\n"
    "  } else {\n"
    "    return str\n"
    "  }\n"
    "}";

const char* const kLogFunctions =
    "function log(obj) {\n"
    "  _velmora_log(_velmora_createLogMessage(obj))\n"
    "}\n"
    "function logWarning(obj) {\n"
    "  _velmora_logWarning(_velmora_createLogMessage(obj))\n"
    "}\n"
    "function logError(obj) {\n"
    "  _velmora_logError(_velmora_createLogMessage(obj))\n"
    "}\n"
    "const console = {\n"
    "  log: log,\n"
    "  warn: logWarning,\n"
    "  logError: (msg) => {\n"
    "    _velmora_deprecation(\"console.logError\", \"1.3\", \"Use console.error(message) instead.\")\n"
    "    logError(msg)\n"
    "  },\n"
    "  error: logError\n"
    "}";

const char* const kAtob =
    "function atob(str) {\n"
    "  return Data.fromBase64String(str).toRawString()\n"
    "}";

const char* const kBtoa =
    "function btoa(str) {\n"
    "  return Data.fromString(str).toBase64String()\n"
    "}";

const char* const kExports = "let exports = module.exports";

}  // namespace

const std::string& ScriptWrapper::text() {
    static const std::string prelude = [] {
        std::string text;
        for (const char* piece : {kObjectKeys, kObjectValues, kLogMessage, kLogFunctions, kAtob, kBtoa, kExports}) {
            if (!text.empty()) text += '\n';
            text += piece;
        }
        return text;
    }();
    return prelude;
}

void ScriptWrapper::evaluate(JSCContext* ctx) {
    js::evaluateRuntimeSource(ctx, text());
    js::evaluateRuntimeSource(ctx, "globalThis.console = console");
}

}  // namespace velmora
