#include "VelmoraKit/runtime/TypeCheck.h"

#include <algorithm>
#include <cmath>

namespace velmora {
namespace typecheck {

void ConversionPath::enter(JSCValue* value) {
    // The engine hands out one JSCValue wrapper per live script value, so identity
    // of the wrappers on the path is identity of the script objects.
    if (path_.size() >= size_t(kMaximumConversionDepth) || std::find(path_.begin(), path_.end(), value) != path_.end())
        throw TypeCheckerError::cannotTypeCheckValue();
    path_.push_back(value);
}

std::optional<int64_t> integralInRange(double d) {
    if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
    // 2^63 is exactly representable and the first value out of range; -2^63 is in range.
    if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return std::nullopt;
    return int64_t(d);
}

std::vector<JSValueRef> arrayElements(JSCValue* array) {
    std::vector<JSValueRef> result;
    JSValueRef length = js::property(array, "length");
    double n = jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
    for (guint i = 0; i < guint(std::max(0.0, n)); ++i)
        result.push_back(js::adopt(jsc_value_object_get_property_at_index(array, i)));
    return result;
}

std::vector<std::pair<std::string, JSValueRef>> objectProperties(JSCValue* object) {
    std::vector<std::pair<std::string, JSValueRef>> result;
    GStrvPtr names(jsc_value_object_enumerate_properties(object));
    if (!names) return result;
    for (char** name = names.get(); *name; ++name)
        result.emplace_back(*name, js::property(object, *name));
    return result;
}

bool hasDictionaryForm(JSCValue* value) {
    return jsc_value_is_object(value) && !jsc_value_is_array(value) && !js::isDate(value) && !js::nativeObject(value);
}

NativeValue nativeForm(JSCValue* value, ConversionPath& path) {
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return NativeValue();
    if (jsc_value_is_string(value)) return js::toString(value);
    if (jsc_value_is_number(value)) return jsc_value_to_double(value);
    if (jsc_value_is_boolean(value)) return bool(jsc_value_to_boolean(value));
    if (auto date = js::dateValue(value)) return *date;
    if (jsc_value_is_array(value)) return *Target<std::vector<NativeValue>>::accept(value, path);
    if (jsc_value_is_object(value)) {
        if (auto native = js::nativeObject(value)) return native;
        return *Target<std::map<std::string, NativeValue>>::accept(value, path);
    }
    throw TypeCheckerError::cannotTypeCheckValue();  // symbols and big integers have no native form
}

}  // namespace typecheck

NativeValue nativeForm(JSCValue* value) {
    typecheck::ConversionPath path;
    return typecheck::nativeForm(value, path);
}

}  // namespace velmora
