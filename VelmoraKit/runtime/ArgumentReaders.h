#pragma once
// How a bound member's arguments are read from a call: one reader per parameter kind
// (ParameterKinds.h), the script argument each parameter takes, and the member's
// signature taken apart (FunctionTraits) so that a call reads them all (Apply).

#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/ParameterKinds.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <jsc/jsc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velmora::binding {

// Types whose arguments are read straight from the engine's values, without a
// wrapper. Anything else, and every argument that does not read as one of these,
// goes through typeCheck, which raises the error.
template <typename T>
constexpr bool readsPrimitive = std::is_same_v<T, std::string> || std::is_same_v<T, double> ||
                                std::is_same_v<T, float> || std::is_same_v<T, int64_t> || std::is_same_v<T, int> ||
                                std::is_same_v<T, bool>;

template <typename T>
std::optional<T> readPrimitive(CallContext& call, size_t index) {
    if constexpr (std::is_same_v<T, std::string>) {
        return call.textArgument(index);
    } else {
        if (auto number = call.numberArgument(index)) return typecheck::Target<T>::fromNumber(*number);
        if constexpr (std::is_same_v<T, bool>) return call.booleanArgument(index);
        return std::nullopt;
    }
}

template <typename T>
struct ArgReader {
    using Stored = T;
    static constexpr bool consumesArgument = true;
    static T read(CallContext& call, size_t index) {
        if constexpr (readsPrimitive<T>)
            if (auto value = readPrimitive<T>(call, index)) return std::move(*value);
        return typeCheck<T>(call.argument(index));
    }
};

template <typename T>
struct ArgReader<std::optional<T>> {
    using Stored = std::optional<T>;
    static constexpr bool consumesArgument = true;
    static std::optional<T> read(CallContext& call, size_t index) {
        if (call.isUndefinedOrNull(index)) return std::nullopt;
        if constexpr (readsPrimitive<T>)
            if (auto value = readPrimitive<T>(call, index)) return value;
        return typeCheckOptional<T>(call.argument(index));
    }
};

template <typename T>
struct ArgReader<Lenient<T>> {
    using Stored = Lenient<T>;
    static constexpr bool consumesArgument = true;
    static Lenient<T> read(CallContext& call, size_t index) {
        if constexpr (readsPrimitive<T>)
            if (auto value = readPrimitive<T>(call, index)) return Lenient<T>(std::move(*value));
        const bool given = !call.isUndefinedOrNull(index);
        // The strict reading's error is kept for a member that raises it after all.
        try {
            return Lenient<T>(typeCheck<T>(call.argument(index)));
        } catch (const std::exception&) {
            return Lenient<T>::refused(std::current_exception(), given);
        }
    }
};

template <typename T, auto... Default>
struct ArgReader<OrDefault<T, Default...>> {
    using Stored = OrDefault<T, Default...>;
    static constexpr bool consumesArgument = true;
    static Stored read(CallContext& call, size_t index) {
        if constexpr (readsPrimitive<T>)
            if (auto value = readPrimitive<T>(call, index)) return Stored{std::move(*value)};
        try {
            return Stored{typeCheck<T>(call.argument(index))};
        } catch (const std::exception&) {
            return Stored{Stored::fallback()};
        }
    }
};

template <typename T>
struct ArgReader<Converted<T>> {
    using Stored = Converted<T>;
    static constexpr bool consumesArgument = true;
    static Stored read(CallContext& call, size_t index) {
        // An exception of a valueOf is kept for the call, which then throws it.
        if constexpr (std::is_same_v<T, bool>) {
            if (auto value = call.booleanArgument(index)) return Stored{*value};
            return Stored{bool(jsc_value_to_boolean(call.argument(index)))};
        } else {
            if (auto value = call.numberArgument(index)) return Stored{*value};
            return Stored{jsc_value_to_double(call.argument(index))};
        }
    }
};

template <>
struct ArgReader<JSCValue*> {
    using Stored = JSCValue*;
    static constexpr bool consumesArgument = true;
    static JSCValue* read(CallContext& call, size_t index) { return call.argument(index); }
};

template <>
struct ArgReader<OwnedValue> {
    using Stored = OwnedValue;
    static constexpr bool consumesArgument = true;
    static OwnedValue read(CallContext& call, size_t index) { return OwnedValue(call.argument(index)); }
};

template <>
struct ArgReader<CallContext&> {
    using Stored = std::reference_wrapper<CallContext>;
    static constexpr bool consumesArgument = false;
    static Stored read(CallContext& call, size_t) { return call; }
};

template <typename A>
using Reader = ArgReader<std::conditional_t<std::is_same_v<std::decay_t<A>, CallContext>, CallContext&, std::decay_t<A>>>;

// Script argument index of each parameter (CallContext consumes none).
template <typename... A>
constexpr std::array<size_t, sizeof...(A) + 1> argumentIndices() {
    std::array<size_t, sizeof...(A) + 1> result{};
    [[maybe_unused]] size_t next = 0, i = 0;
    ((result[i++] = next, next += Reader<A>::consumesArgument ? 1 : 0), ...);
    return result;
}

template <typename... A, size_t... I>
std::tuple<typename Reader<A>::Stored...> readArguments(CallContext& call, std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto indices = argumentIndices<A...>();
    // Braced initialisation reads left to right, so the first bad argument stops the
    // reading of the rest.
    return std::tuple<typename Reader<A>::Stored...>{Reader<A>::read(call, indices[I])...};
}

template <typename F>
struct FunctionTraits;

template <typename R, typename... A>
struct FunctionTraits<R (*)(A...)> {
    using Return = R;
    using Args = std::tuple<A...>;
};
template <typename R, typename C, typename... A>
struct FunctionTraits<R (C::*)(A...)> {
    using Return = R;
    using Class = C;
    using Args = std::tuple<A...>;
};
template <typename R, typename C, typename... A>
struct FunctionTraits<R (C::*)(A...) const> {
    using Return = R;
    using Class = C;
    using Args = std::tuple<A...>;
};

template <typename Tuple>
struct Apply;
template <typename... A>
struct Apply<std::tuple<A...>> {
    template <typename F>
    static decltype(auto) call(CallContext& call, F&& f) {
        auto arguments = readArguments<A...>(call, std::index_sequence_for<A...>{});
        return std::apply(std::forward<F>(f), std::move(arguments));
    }
};

}  // namespace velmora::binding
