#pragma once
// Native values to script values, by the engine's standard conversion: text becomes a
// string, numbers a number, a Boolean a boolean, a list an Array, a dictionary a
// plain object, a Date a Date, an absent optional null, and a bridge instance the
// script object that stands for it.

#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/NativeValue.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace velmora {

template <typename T>
struct ToJS;

template <typename T>
OwnedValue toJS(JSCContext* ctx, const T& value) {
    return ToJS<T>::convert(ctx, value);
}

template <> struct ToJS<std::string> {
    static OwnedValue convert(JSCContext* ctx, const std::string& v) { return js::string(ctx, v); }
};
template <> struct ToJS<double> {
    static OwnedValue convert(JSCContext* ctx, double v) { return js::number(ctx, v); }
};
template <> struct ToJS<float> {
    static OwnedValue convert(JSCContext* ctx, float v) { return js::number(ctx, v); }
};
template <> struct ToJS<int64_t> {
    static OwnedValue convert(JSCContext* ctx, int64_t v) { return js::number(ctx, double(v)); }
};
template <> struct ToJS<int> {
    static OwnedValue convert(JSCContext* ctx, int v) { return js::number(ctx, v); }
};
template <> struct ToJS<bool> {
    static OwnedValue convert(JSCContext* ctx, bool v) { return js::boolean(ctx, v); }
};
template <> struct ToJS<Date> {
    static OwnedValue convert(JSCContext* ctx, Date v) { return js::newDate(ctx, v); }
};
template <> struct ToJS<NullValue> {
    static OwnedValue convert(JSCContext* ctx, NullValue) { return js::null(ctx); }
};
template <> struct ToJS<OwnedValue> {
    // A missing value is undefined.
    static OwnedValue convert(JSCContext* ctx, const OwnedValue& v) { return v ? v : js::undefined(ctx); }
};

template <typename B>
struct ToJS<std::shared_ptr<B>> {
    static OwnedValue convert(JSCContext* ctx, const std::shared_ptr<B>& v) {
        return ClassRegistry::of(ctx).wrap(std::static_pointer_cast<BridgeObject>(v));
    }
};

template <typename T>
struct ToJS<std::optional<T>> {
    static OwnedValue convert(JSCContext* ctx, const std::optional<T>& v) {
        return v ? ToJS<T>::convert(ctx, *v) : js::null(ctx);
    }
};

// The array is made from all its elements in one call into the engine, not filled one
// element per call: a query's hundreds of results cost an engine call each that way.
template <typename E>
OwnedValue arrayOfElements(JSCContext* ctx, const std::vector<E>& v) {
    std::vector<OwnedValue> elements;
    elements.reserve(v.size());
    std::unique_ptr<GPtrArray, decltype(&g_ptr_array_unref)> items(g_ptr_array_sized_new(guint(v.size())), &g_ptr_array_unref);
    for (const auto& element : v) {
        elements.push_back(ToJS<E>::convert(ctx, element));
        if (!elements.back()) elements.back() = js::undefined(ctx);
        g_ptr_array_add(items.get(), elements.back().get());
    }
    return js::adopt(jsc_value_new_array_from_garray(ctx, items.get()));
}

template <typename E>
struct ToJS<std::vector<E>> {
    static OwnedValue convert(JSCContext* ctx, const std::vector<E>& v) { return arrayOfElements(ctx, v); }
};

// A list of numbers goes over as the text of an array, which the engine reads in one
// go: a value made per element costs some hundred nanoseconds, a third of a second for
// the bytes of a megabyte. Each number is written so that it reads back as the very
// double the element makes (integers exactly, or rounded as the conversion to double
// rounds them); NaN and the infinities have no such text.
template <typename E>
    requires(std::is_arithmetic_v<E> && !std::is_same_v<E, bool>)
struct ToJS<std::vector<E>> {
    static OwnedValue convert(JSCContext* ctx, const std::vector<E>& v) {
        std::string text = "[";
        text.reserve(v.size() * 4 + 2);
        char number[64];
        for (size_t i = 0; i < v.size(); ++i) {
            std::to_chars_result written;
            if constexpr (std::is_floating_point_v<E>) {
                if (!std::isfinite(v[i])) return arrayOfElements(ctx, v);
                written = std::to_chars(number, number + sizeof number, double(v[i]));
            } else {
                written = std::to_chars(number, number + sizeof number, v[i]);
            }
            if (i) text += ',';
            text.append(number, written.ptr);
        }
        text += ']';
        return js::adopt(jsc_value_new_from_json(ctx, text.c_str()));
    }
};

// A list of texts goes over the same way (a folder's hundred thousand names took a fifth
// of a second one by one), each text a JSON string of the same characters. A list with
// a text that is no UTF-8 goes element by element, where the engine decides what such a
// text becomes, as it did before.
template <>
struct ToJS<std::vector<std::string>> {
    static OwnedValue convert(JSCContext* ctx, const std::vector<std::string>& v) {
        std::string text = "[";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) text += ',';
            if (v[i].size() > size_t(std::numeric_limits<int32_t>::max()) || !js::appendJSONString(text, v[i]))
                return arrayOfElements(ctx, v);
        }
        text += ']';
        return js::adopt(jsc_value_new_from_json(ctx, text.c_str()));
    }
};

template <typename V>
struct ToJS<std::map<std::string, V>> {
    static OwnedValue convert(JSCContext* ctx, const std::map<std::string, V>& v) {
        OwnedValue object = js::adopt(jsc_value_new_object(ctx, nullptr, nullptr));
        for (const auto& [key, element] : v)
            js::defineEntry(object.get(), key, ToJS<V>::convert(ctx, element).get());
        return object;
    }
};

template <> struct ToJS<NativeValue> {
    static OwnedValue convert(JSCContext* ctx, const NativeValue& v) {
        return std::visit([ctx](const auto& inner) { return ToJS<std::decay_t<decltype(inner)>>::convert(ctx, inner); },
                          v.value);
    }
};

}  // namespace velmora
