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

void ConversionPath::addElements(double count) {
    if (!(count <= double(maximumElements_ - elements_))) throw TypeCheckerError::valueTooLarge();
    elements_ += size_t(count);
}

void ConversionPath::addTextBytes(size_t count) {
    if (count > maximumTextBytes_ - textBytes_) throw TypeCheckerError::valueTooLarge();
    textBytes_ += count;
}

std::string ConversionPath::text(JSCValue* string) {
    std::string result = js::toString(string);
    addTextBytes(result.size());
    return result;
}

guint arrayLength(JSCValue* array, ConversionPath& path) {
    OwnedValue length = js::property(array, "length");
    double n = jsc_value_is_number(length.get()) ? jsc_value_to_double(length.get()) : 0;
    if (std::isnan(n) || n < 0) n = 0;
    // Checked before any element is read: a length set far past the elements that
    // exist would otherwise be walked index by index.
    path.addElements(std::floor(n));
    return guint(n);
}

OwnedValue arrayElement(JSCValue* array, guint index) {
    return js::adopt(jsc_value_object_get_property_at_index(array, index));
}

std::vector<std::pair<std::string, OwnedValue>> objectProperties(JSCValue* object, ConversionPath& path) {
    std::vector<std::pair<std::string, OwnedValue>> result;
    // The keys stay script strings until they are read as text, and each value is read
    // by its key in the script: a key with a lone surrogate has no exact UTF-8 name to
    // look it up by, and the engine's own UTF-8 names cut it short.
    JSCContext* ctx = jsc_value_get_context(object);
    OwnedValue keysOf = js::runtimeFunction(
        ctx, "_velmora_enumerableKeys", "(function(o) { const r = []; for (const k in o) { r[r.length] = k } return r })");
    OwnedValue valueOf = js::runtimeFunction(ctx, "_velmora_valueForKey", "(function(o, k) { return o[k] })");
    OwnedValue keys = js::adopt(jsc_value_function_call(keysOf.get(), JSC_TYPE_VALUE, object, G_TYPE_NONE));
    if (!keys || !jsc_value_is_array(keys.get())) return result;
    const guint count = arrayLength(keys.get(), path);
    for (guint i = 0; i < count; ++i) {
        OwnedValue key = arrayElement(keys.get(), i);
        OwnedValue value = js::adopt(
            jsc_value_function_call(valueOf.get(), JSC_TYPE_VALUE, object, JSC_TYPE_VALUE, key.get(), G_TYPE_NONE));
        result.emplace_back(path.text(key.get()), value ? value : js::undefined(ctx));
    }
    return result;
}

bool hasDictionaryForm(JSCValue* value) {
    return jsc_value_is_object(value) && !jsc_value_is_array(value) && !js::isDate(value) && !js::nativeObject(value);
}

NativeValue nativeForm(JSCValue* value, ConversionPath& path) {
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return NativeValue();
    if (jsc_value_is_string(value)) return path.text(value);
    if (jsc_value_is_number(value)) return jsc_value_to_double(value);
    if (jsc_value_is_boolean(value)) return bool(jsc_value_to_boolean(value));
    // An invalid date names no instant; as in JSON, it stands for no value.
    if (auto date = js::dateValue(value)) return std::isnan(millisecondsOf(*date)) ? NativeValue() : NativeValue(*date);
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
