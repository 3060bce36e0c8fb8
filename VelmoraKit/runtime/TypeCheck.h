#pragma once
// Reading script values as typed native values. This is the one place where a
// JSCValue becomes a String, Int, Date, list, dictionary or bridge instance; every
// bridge reads its arguments and property values through it (ClassBuilder does so
// for declared members), so the rules hold everywhere:
//   - strings are never read as numbers and numbers never turned into text;
//   - an Int takes only an integral number within the signed 64-bit range;
//   - undefined and null are never accepted by typeCheck itself (optional arguments
//     treat them as absent before typeCheck is reached);
//   - conversion of nested values is cycle-safe and depth-limited: a value that
//     contains itself fails with TypeCheckerError::cannotTypeCheckValue instead of
//     recursing without end;
//   - one conversion produces at most kMaximumConversionElements list elements and
//     dictionary entries together and kMaximumConversionTextBytes bytes of text; a
//     value past either bound (an array whose length was set to 2^32 - 1, a getter
//     that returns new long texts) fails with TypeCheckerError::valueTooLarge before
//     its elements are walked, instead of taking the process's memory and time.
//
// Supported targets (T): std::string, double, float, int64_t (also int), bool, Date,
// NativeValue (the `Any` target), std::vector<E>, std::map<std::string, V>,
// std::shared_ptr<B> for a bridge class B (or an interface a bridge class implements,
// which then declares `static constexpr std::string_view className`).

#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/LocalizedError.h"
#include "VelmoraKit/runtime/NativeValue.h"
#include "VelmoraKit/runtime/TypeWriter.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class TypeCheckerError : public LocalizedError {
public:
    enum class Kind { typeMismatch, cannotTypeCheckValue, valueTooLarge };

    static TypeCheckerError typeMismatch(const std::string& expectedType, const std::string& actualType) {
        return TypeCheckerError(Kind::typeMismatch, "Expected value of type " + expectedType + " but got value of type " +
                                                        actualType + ".",
                                expectedType, actualType);
    }
    static TypeCheckerError cannotTypeCheckValue() {
        return TypeCheckerError(Kind::cannotTypeCheckValue, "The value could not be type checked.", {}, {});
    }
    static TypeCheckerError valueTooLarge() {
        return TypeCheckerError(Kind::valueTooLarge, "The value is too large to be converted.", {}, {});
    }

    Kind kind() const { return kind_; }
    const std::string& expectedType() const { return expectedType_; }
    const std::string& actualType() const { return actualType_; }

private:
    TypeCheckerError(Kind kind, const std::string& description, std::string expected, std::string actual)
        : LocalizedError(description), kind_(kind), expectedType_(std::move(expected)), actualType_(std::move(actual)) {}
    Kind kind_;
    std::string expectedType_;
    std::string actualType_;
};

// How deep script values may nest when they are converted to native values.
inline constexpr int kMaximumConversionDepth = 64;
// How much one conversion may produce: list elements and dictionary entries together,
// and bytes of UTF-8 text.
inline constexpr size_t kMaximumConversionElements = size_t(1) << 22;
inline constexpr size_t kMaximumConversionTextBytes = size_t(1) << 28;

namespace typecheck {

// The chain of objects being converted, to refuse cycles and runaway depth, and what
// the conversion has produced so far, to bound it.
class ConversionPath {
public:
    explicit ConversionPath(size_t maximumElements = kMaximumConversionElements,
                            size_t maximumTextBytes = kMaximumConversionTextBytes)
        : maximumElements_(maximumElements), maximumTextBytes_(maximumTextBytes) {}
    // Throws cannotTypeCheckValue when `value` is already on the path or too deep.
    void enter(JSCValue* value);
    void leave() { path_.pop_back(); }
    // Counts elements or entries about to be produced; throws valueTooLarge past the bound.
    void addElements(double count);
    // Counts text produced; throws valueTooLarge past the bound.
    void addTextBytes(size_t count);
    // Reads a string value as text, counted.
    std::string text(JSCValue* string);

private:
    std::vector<JSCValue*> path_;
    size_t maximumElements_;
    size_t maximumTextBytes_;
    size_t elements_ = 0;
    size_t textBytes_ = 0;
};

class PathScope {
public:
    PathScope(ConversionPath& path, JSCValue* value) : path_(path) { path_.enter(value); }
    ~PathScope() { path_.leave(); }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    ConversionPath& path_;
};

std::optional<int64_t> integralInRange(double d);
// The number of elements of an array (its length, counted against the bound), each
// then read with arrayElement one at a time.
guint arrayLength(JSCValue* array, ConversionPath& path);
OwnedValue arrayElement(JSCValue* array, guint index);
std::vector<std::pair<std::string, OwnedValue>> objectProperties(JSCValue* object, ConversionPath& path);
// True for an object that has the dictionary form: no Array, Date or bridge instance.
bool hasDictionaryForm(JSCValue* value);
NativeValue nativeForm(JSCValue* value, ConversionPath& path);

template <typename T>
struct Target;

template <>
struct Target<std::string> {
    static std::string notation() { return "String"; }
    static std::optional<std::string> accept(JSCValue* v, ConversionPath& path) {
        if (jsc_value_is_string(v)) return path.text(v);
        return std::nullopt;
    }
};

template <>
struct Target<double> {
    static std::string notation() { return "Double"; }
    static std::optional<double> accept(JSCValue* v, ConversionPath&) {
        if (jsc_value_is_number(v)) return jsc_value_to_double(v);
        return std::nullopt;
    }
    static std::optional<double> fromNumber(double d) { return d; }
};

template <>
struct Target<float> {
    static std::string notation() { return "Float"; }
    static std::optional<float> accept(JSCValue* v, ConversionPath&) {
        if (!jsc_value_is_number(v)) return std::nullopt;
        return fromNumber(jsc_value_to_double(v));
    }
    static std::optional<float> fromNumber(double d) {
        if (std::isnan(d)) return std::nullopt;
        if (std::isinf(d)) return float(d);
        if (std::fabs(d) > 3.4028234663852886e38) return std::nullopt;
        float f = float(d);
        if (double(f) != d) return std::nullopt;  // only numbers a 32-bit float holds exactly
        return f;
    }
};

template <>
struct Target<int64_t> {
    static std::string notation() { return "Int"; }
    static std::optional<int64_t> accept(JSCValue* v, ConversionPath&) {
        if (!jsc_value_is_number(v)) return std::nullopt;
        return fromNumber(jsc_value_to_double(v));
    }
    static std::optional<int64_t> fromNumber(double d) { return integralInRange(d); }
};

template <>
struct Target<int> {
    static std::string notation() { return "Int32"; }
    static std::optional<int> accept(JSCValue* v, ConversionPath&) {
        if (!jsc_value_is_number(v)) return std::nullopt;
        return fromNumber(jsc_value_to_double(v));
    }
    static std::optional<int> fromNumber(double d) {
        auto i = integralInRange(d);
        if (!i || *i < INT32_MIN || *i > INT32_MAX) return std::nullopt;  // range-checked before narrowing
        return int(*i);
    }
};

template <>
struct Target<bool> {
    static std::string notation() { return "Bool"; }
    static std::optional<bool> accept(JSCValue* v, ConversionPath&) {
        if (jsc_value_is_number(v)) return fromNumber(jsc_value_to_double(v));
        if (jsc_value_is_boolean(v)) return jsc_value_to_boolean(v);
        return std::nullopt;
    }
    // A number stands for a Boolean only as 1 or 0.
    static std::optional<bool> fromNumber(double d) {
        if (d == 1) return true;
        if (d == 0) return false;
        return std::nullopt;
    }
};

template <>
struct Target<Date> {
    static std::string notation() { return "Date"; }
    static std::optional<Date> accept(JSCValue* v, ConversionPath&) { return js::dateValue(v); }
};

template <>
struct Target<NativeValue> {
    static std::string notation() { return "Any"; }
    static std::optional<NativeValue> accept(JSCValue* v, ConversionPath& path) {
        if (jsc_value_is_undefined(v) || jsc_value_is_null(v) || js::isBigIntOrSymbol(v)) return std::nullopt;
        return nativeForm(v, path);
    }
};

template <typename E>
struct Target<std::vector<E>> {
    static std::string notation() { return "Array<" + Target<E>::notation() + ">"; }
    static std::optional<std::vector<E>> accept(JSCValue* v, ConversionPath& path) {
        if (!jsc_value_is_array(v)) return std::nullopt;
        PathScope scope(path, v);
        std::vector<E> result;
        const guint length = arrayLength(v, path);
        result.reserve(length);
        for (guint i = 0; i < length; ++i) {
            OwnedValue element = arrayElement(v, i);
            std::optional<E> converted;
            if constexpr (std::is_same_v<E, NativeValue>) {
                // Every Array is an Array<Any>: elements that have no native form
                // (undefined) become the null marker.
                converted = jsc_value_is_undefined(element.get()) ? NativeValue() : nativeForm(element.get(), path);
            } else {
                converted = Target<E>::accept(element.get(), path);
            }
            if (!converted) return std::nullopt;  // one element that does not fit rejects the list
            result.push_back(std::move(*converted));
        }
        return result;
    }
};

template <typename V>
struct Target<std::map<std::string, V>> {
    static std::string notation() { return "Dictionary<String, " + Target<V>::notation() + ">"; }
    static std::optional<std::map<std::string, V>> accept(JSCValue* v, ConversionPath& path) {
        if (!hasDictionaryForm(v)) return std::nullopt;
        PathScope scope(path, v);
        std::map<std::string, V> result;
        for (auto& [key, element] : objectProperties(v, path)) {
            if (jsc_value_is_undefined(element.get())) continue;  // no native form: left out
            std::optional<V> converted;
            if constexpr (std::is_same_v<V, NativeValue>)
                converted = nativeForm(element.get(), path);
            else
                converted = Target<V>::accept(element.get(), path);
            if (!converted) return std::nullopt;
            result.emplace(key, std::move(*converted));
        }
        return result;
    }
};

template <typename B>
struct Target<std::shared_ptr<B>> {
    static std::string notation() { return std::string(B::className); }
    static std::optional<std::shared_ptr<B>> accept(JSCValue* v, ConversionPath&) {
        if (!jsc_value_is_object(v)) return std::nullopt;
        if (auto typed = std::dynamic_pointer_cast<B>(js::nativeObject(v))) return typed;
        return std::nullopt;
    }
};

template <typename T>
struct Target<std::optional<T>> {
    static std::string notation() { return "Optional<" + Target<T>::notation() + ">"; }
    static std::optional<std::optional<T>> accept(JSCValue* v, ConversionPath& path) {
        if (auto inner = Target<T>::accept(v, path)) return std::optional<T>(std::move(*inner));
        return std::nullopt;
    }
};

}  // namespace typecheck

// The native form of any script value (the engine's conversion): cycle-safe and
// depth-limited; throws TypeCheckerError::cannotTypeCheckValue when the value cannot
// be converted.
NativeValue nativeForm(JSCValue* value);

// Reads `value` as T, or throws TypeCheckerError::typeMismatch naming both types (or
// the TypeWriterError raised while naming them).
template <typename T>
T typeCheck(JSCValue* value) {
    typecheck::ConversionPath path;
    if (auto accepted = typecheck::Target<T>::accept(value, path)) return std::move(*accepted);
    std::string expected = TypeWriter::writeTypeForTypeNotation(typecheck::Target<T>::notation());
    std::string actual = TypeWriter::writeTypeOf(value);
    // A number refused where a number is wanted (2.5 or NaN for a whole number): the
    // kind of number wanted, and the number given, tell what is wrong.
    if (expected == actual) {
        expected = TypeWriter::writeTypeForTypeNotation(typecheck::Target<T>::notation(), true);
        if (jsc_value_is_number(value)) actual += " (" + js::toString(value) + ")";
    }
    throw TypeCheckerError::typeMismatch(expected, actual);
}

// Reads `value` as T; on failure raises the error's text as a new Error in the
// engine's current context (replacing any pending exception) and returns nothing.
// Outside a call from a script there is no current context and nothing is raised.
template <typename T>
std::optional<T> typeCheckArgument(JSCValue* value) {
    try {
        return typeCheck<T>(value);
    } catch (const LocalizedError& error) {
        if (JSCContext* ctx = js::currentContext()) js::throwError(ctx, error.description());
        return std::nullopt;
    }
}

// The caller's convention for optional members: undefined and null mean absent,
// anything else must read as T (throws like typeCheck, naming Optional<T>).
template <typename T>
std::optional<T> typeCheckOptional(JSCValue* value) {
    if (jsc_value_is_undefined(value) || jsc_value_is_null(value)) return std::nullopt;
    return typeCheck<std::optional<T>>(value);
}

}  // namespace velmora
