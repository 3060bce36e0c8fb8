/*
 * Runs a small script function on the original string; a value that is no string gives false.
 */
#include "VelmoraKit/bridges/StrictText.h"

#include "VelmoraKit/runtime/JSHelpers.h"

namespace velmora {

bool hasLoneSurrogate(JSCContext* ctx, JSCValue* value) {
    if (!value || !jsc_value_is_string(value)) return false;
    OwnedValue test = js::runtimeFunction(
        ctx, "_velmora_hasLoneSurrogate",
        "(function(s) { return typeof s.isWellFormed === 'function' ? !s.isWellFormed()"
        " : /[\\uD800-\\uDBFF](?![\\uDC00-\\uDFFF])|(^|[^\\uD800-\\uDBFF])[\\uDC00-\\uDFFF]/.test(s) })");
    OwnedValue lone = js::adopt(jsc_value_function_call(test.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE));
    return lone && jsc_value_to_boolean(lone.get());
}

}  // namespace velmora
