#pragma once
// What a bridge class declares, as data: every ClassBuilder declaration can be reported
// to one process-wide observer, with the script-facing types of its parameters and
// result read off the bound C++ members. The editor's completion definitions are
// generated from these reports, so they always match what scripts really get.
//
// Type notation of the reports:
//   "string", "number", "bool", "Date", "function", "any", "void"
//   "[E]" an array, "{V}" a dictionary with string keys, "?T" optional,
//   "Promise<T>", "@ClassName" an instance of the bridge class of that C++ name.

#include "VelmoraKit/runtime/NativeValue.h"

#include <jsc/jsc.h>

#include <charconv>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace velmora {

template <typename T>
class Promise;
class CallContext;

struct BridgeMemberDeclaration {
    enum class Kind { constructor, method, staticMethod, property };
    Kind kind = Kind::method;
    std::string name;
    // The types of the arguments the builder reads, in order.
    std::vector<std::string> parameters;
    std::string result = "void";
    bool writable = false;
    // The parameters' names as the declaration gives them (ClassBuilder::ParameterNames).
    std::vector<std::string> parameterNames;
    // Beside each name, the parameter's declared default as a script literal, if any.
    std::vector<std::optional<std::string>> parameterDefaults;
    // The member takes a CallContext, so it may read arguments beyond `parameters` itself.
    bool readsArgumentsItself = false;
    // A property's declared default as a script literal ("60", "true"), when it has one.
    std::optional<std::string> defaultValue;
};

class BridgeDeclarationObserver {
public:
    virtual ~BridgeDeclarationObserver() = default;
    virtual void bridgeClassDeclared(std::string_view className, const std::string& jsName) = 0;
    virtual void bridgeMemberDeclared(std::string_view className, const BridgeMemberDeclaration& member) = 0;
};

// Null unless a tool listens; declarations cost one pointer test otherwise.
inline BridgeDeclarationObserver*& bridgeDeclarationObserver() {
    static BridgeDeclarationObserver* observer = nullptr;
    return observer;
}

namespace declared {

template <typename T>
struct TypeName {
    static std::string name() {
        using U = std::decay_t<T>;
        if constexpr (std::is_void_v<U>) return "void";
        else if constexpr (std::is_same_v<U, bool>) return "bool";
        else if constexpr (std::is_arithmetic_v<U>) return "number";
        else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                           std::is_same_v<U, const char*>)
            return "string";
        else if constexpr (std::is_same_v<U, Date>) return "Date";
        else return "any";
    }
};
template <typename E>
struct TypeName<std::vector<E>> {
    static std::string name() { return "[" + TypeName<E>::name() + "]"; }
};
template <typename V>
struct TypeName<std::map<std::string, V>> {
    static std::string name() { return "{" + TypeName<V>::name() + "}"; }
};
template <typename V>
struct TypeName<std::optional<V>> {
    static std::string name() { return "?" + TypeName<V>::name(); }
};
template <typename V>
struct TypeName<Promise<V>> {
    static std::string name() { return "Promise<" + TypeName<V>::name() + ">"; }
};
template <typename B>
struct TypeName<std::shared_ptr<B>> {
    static std::string name() {
        if constexpr (requires { B::className; }) return "@" + std::string(B::className);
        else return "any";
    }
};

// A declared default as a script literal, as the documentation shows it: numbers in
// their shortest form ("60", "0.5"), Booleans as "true" and "false".
template <typename V>
std::string literal(const V& value) {
    if constexpr (std::is_same_v<V, bool>) {
        return value ? "true" : "false";
    } else {
        static_assert(std::is_arithmetic_v<V>, "a declared default is a number or a Boolean");
        char text[32];
        auto end = std::to_chars(text, text + sizeof text, double(value)).ptr;
        return std::string(text, end);
    }
}

template <typename A>
constexpr bool consumesArgument = !std::is_same_v<std::decay_t<A>, CallContext>;

template <typename... A>
constexpr bool readsArgumentsItself(std::tuple<A...>*) {
    return (!consumesArgument<A> || ...);
}

template <typename... A>
std::vector<std::string> parameterNames(std::tuple<A...>*) {
    std::vector<std::string> names;
    ((consumesArgument<A> ? names.push_back(TypeName<std::decay_t<A>>::name()) : void()), ...);
    return names;
}

}  // namespace declared

}  // namespace velmora
