#pragma once
// How a bound member's arguments are read from a call: one reader per parameter kind
// (ParameterKinds.h), the script argument each parameter takes, the defaults the
// declaration block gives, and the member's signature taken apart (FunctionTraits) so
// that a call reads them all (Apply).

#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/ParameterKinds.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <jsc/jsc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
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

// A method's argument with a declared default: what the script left out is none here,
// and the call puts the default in (Apply).
template <typename T>
struct ArgReader<Defaulted<T>> {
    using Stored = std::optional<T>;
    static constexpr bool consumesArgument = true;
    static Stored read(CallContext& call, size_t index) { return ArgReader<std::optional<T>>::read(call, index); }
};

// The reading of an OrReject parameter: the value, or the error that rejects the call.
template <typename T>
struct ReadOrRejection {
    std::optional<typename ArgReader<T>::Stored> value;
    std::exception_ptr error;
};

template <typename T>
struct ArgReader<OrReject<T>> {
    using Stored = ReadOrRejection<T>;
    static constexpr bool consumesArgument = true;
    static Stored read(CallContext& call, size_t index) {
        try {
            return {ArgReader<T>::read(call, index), nullptr};
        } catch (const std::exception&) {
            return {std::nullopt, std::current_exception()};
        }
    }
};

template <typename T>
struct ArgReader<OrRaiseLater<T>> {
    using Stored = OrRaiseLater<T>;
    static constexpr bool consumesArgument = true;
    static Stored read(CallContext& call, size_t index) {
        try {
            return Stored(ArgReader<T>::read(call, index));
        } catch (const std::exception&) {
            return Stored::refused(std::current_exception());
        }
    }
};

template <>
struct ArgReader<Callback> {
    using Stored = Callback;
    static constexpr bool consumesArgument = true;
    static Callback read(CallContext& call, size_t index) {
        JSCValue* value = call.argument(index);
        return {OwnedValue(value), js::callableOrThrower(call.context(), value)};
    }
};

template <>
struct ArgReader<ScriptString> {
    using Stored = ScriptString;
    static constexpr bool consumesArgument = true;
    static ScriptString read(CallContext& call, size_t index) {
        JSCValue* value = call.argument(index);
        if (!jsc_value_is_string(value)) typeCheck<std::string>(value);  // raises the type error
        return {OwnedValue(value)};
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

template <typename... A>
constexpr auto argumentIndicesOf(std::tuple<A...>*) {
    return argumentIndices<A...>();
}

template <typename... A, size_t... I>
std::tuple<typename Reader<A>::Stored...> readArguments(CallContext& call, std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto indices = argumentIndices<A...>();
    // Braced initialisation reads left to right, so the first bad argument stops the
    // reading of the rest.
    return std::tuple<typename Reader<A>::Stored...>{Reader<A>::read(call, indices[I])...};
}

template <typename P>
constexpr bool rejects = false;
template <typename T>
constexpr bool rejects<OrReject<T>> = true;

// What a parameter with a declared default takes: Defaulted<V> (a method's argument,
// or a property setter's value), also inside OrReject.
template <typename P>
struct DefaultedValue {
    static constexpr bool isDefaulted = false;
};
template <typename V>
struct DefaultedValue<Defaulted<V>> {
    static constexpr bool isDefaulted = true;
    using Value = V;
};
template <typename V>
struct DefaultedValue<OrReject<Defaulted<V>>> : DefaultedValue<Defaulted<V>> {};

// A default the declaration block gives, under `Key`. Every context declares a class
// from the same block, so the first declaration stores it for the process.
template <typename V, typename Key>
struct DeclaredDefaultValue {
    using Value = V;
    static void declare(const Value& declared) {
        std::call_once(once(), [&] { value() = declared; });
    }
    static const Value& get() { return value(); }

private:
    static std::once_flag& once() {
        static std::once_flag flag;
        return flag;
    }
    static Value& value() {
        static Value declared{};
        return declared;
    }
};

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

// The type of parameter `I` of `Member`, without reference or const.
template <auto Member, size_t I>
using ParameterType = std::decay_t<std::tuple_element_t<I, typename FunctionTraits<decltype(Member)>::Args>>;

template <auto Member, size_t I>
struct ArgumentKey {};
// The default declared for parameter `I` of `Member` (ClassBuilder, byDefault).
template <auto Member, size_t I>
using ArgumentDefault = DeclaredDefaultValue<typename DefaultedValue<ParameterType<Member, I>>::Value, ArgumentKey<Member, I>>;

// What the member gets for parameter `I` of type P from what was read.
template <auto Member, size_t I, typename P, typename S>
decltype(auto) argumentFor(S&& read) {
    if constexpr (rejects<P>) {
        using Inner = std::decay_t<decltype(std::declval<P>().value)>;
        return P{argumentFor<Member, I, Inner>(std::move(*read.value))};
    } else if constexpr (DefaultedValue<P>::isDefaulted) {
        return P{read ? std::move(*read) : ArgumentDefault<Member, I>::get()};
    } else {
        return std::forward<S>(read);
    }
}

// The error of the first OrReject parameter that did not read, if any.
template <typename... A, typename Tuple, size_t... I>
std::exception_ptr firstRejection(Tuple& arguments, std::index_sequence<I...>) {
    std::exception_ptr error;
    auto note = [&error](auto& read, auto rejecting) {
        if constexpr (decltype(rejecting)::value)
            if (!error) error = read.error;
    };
    (note(std::get<I>(arguments), std::bool_constant<rejects<std::decay_t<A>>>{}), ...);
    return error;
}

template <typename Tuple>
struct Apply;
template <typename... A>
struct Apply<std::tuple<A...>> {
    // Reads the arguments of `Member` and calls `f` with them.
    template <auto Member, typename F>
    static decltype(auto) call(CallContext& call, F&& f) {
        constexpr auto sequence = std::index_sequence_for<A...>{};
        auto arguments = readArguments<A...>(call, sequence);
        if constexpr ((rejects<std::decay_t<A>> || ...)) {
            using Result = std::decay_t<typename FunctionTraits<decltype(Member)>::Return>;
            static_assert(requires(Result promise, std::exception_ptr error) { promise.reject(error); },
                          "an OrReject parameter belongs to a member that answers with a Promise");
            if (std::exception_ptr error = firstRejection<A...>(arguments, sequence)) {
                Result rejected;
                rejected.reject(error);
                return rejected;
            }
        }
        return invoke<Member>(std::forward<F>(f), arguments, sequence);
    }

private:
    template <auto Member, typename F, typename Tuple, size_t... I>
    static decltype(auto) invoke(F&& f, Tuple& arguments, std::index_sequence<I...>) {
        return std::forward<F>(f)(argumentFor<Member, I, std::decay_t<A>>(std::move(std::get<I>(arguments)))...);
    }
};

}  // namespace velmora::binding
