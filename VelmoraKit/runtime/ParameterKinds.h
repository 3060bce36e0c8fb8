#pragma once
// The kinds of parameter a bound member takes, and what each makes of a script value.
//
// Which kind to use:
//   - the plain type (std::string) when a value of another type is the script's
//     mistake: the call raises the type error and the member never runs;
//   - std::optional<T> when the script may leave it out (or pass null), and anything
//     else is a mistake;
//   - Defaulted<T> for a value whose default belongs in the documentation: the
//     declaration block gives it (byDefault, with ClassBuilder::property or beside
//     the parameter's name), and the documentation and the editor's completions
//     show it;
//   - OrDefault<T, D> when any other value quietly means a default no script needs to
//     know (T{} for a text or list parameter, say);
//   - Lenient<T> when the member decides what a missing or mismatched value means
//     (keep the old value, a default it cannot name as a template argument, or the
//     strict error after all);
//   - Converted<T> only where JavaScript's own ToBoolean or ToNumber is the rule;
//   - OrReject<T> in a member that answers with a Promise: a value that does not read
//     as T rejects the promise rather than throwing at the call;
//   - OrRaiseLater<T> when the member raises the type error itself, after work that
//     comes first: an access check whose refusal counts before it, a field the object
//     lacks and so takes no value at all, a notice every call gives, an empty value
//     stored in the wrong one's place;
//   - Callback for a function the member keeps to call later (a handler, a timer's);
//   - ScriptString for a string the member reads in place, as the engine holds it
//     (a large text never copied, a lone surrogate the UTF-8 text would lose);
//   - JSCValue* / OwnedValue for a value of any type, kept or passed on as it is, and
//     CallContext& for a member that needs the calling context itself.
//
// Every argument is read with typeCheck (TypeCheck.h), so a wrong type raises
// "Expected value of type X but got value of type Y." in the script and the member
// is not called. What each kind reads:
//   - any typeCheck target (std::string, double, int64_t, bool, Date, NativeValue,
//     std::vector<E>, std::map<std::string, V>, std::shared_ptr<SomeBridge>);
//   - std::optional<T>: undefined and null give nullopt, other values must read as T;
//   - Lenient<T>: never raises. A value that reads as T gives it; anything else
//     (undefined, null, a missing argument, a value of another type) gives none, and
//     the member decides what none means: keep what it had, store something else, or,
//     having stored what it keeps instead, raise the error the strict reading would
//     have raised (raiseMismatch, orRaise);
//   - Defaulted<T>: as a property setter's value, never raises: what does not read
//     as T reads as the default declared with the property. As a method's argument,
//     undefined, null and a missing argument read as the default declared with the
//     parameter's name; another value must read as T, as for std::optional<T>;
//   - OrDefault<T, D>: never raises; what does not read as T reads as D (T{} when no
//     D is given): OrDefault<std::string>, OrDefault<std::vector<std::string>>;
//   - Converted<T> (bool or double): JavaScript's own conversion of any value
//     (ToBoolean, ToNumber), as the language does for `if (v)` and `+v`. A valueOf
//     that throws reaches the script and the member is not called;
//   - OrReject<T> (T any kind above): reads as T does, but when that raises, the
//     member is not called and the call answers a promise rejected with the error's
//     text (the member's result is a Promise<R>). The other arguments are still
//     read, and a plain one among them that raises throws at the call as it would
//     without OrReject; of several rejecting ones, the first one's error counts;
//   - OrRaiseLater<T> (T a typeCheck target or std::optional of one): reads as T
//     does, at the call, but never raises there: the member gets the value, or the reading's error, which it raises
//     when it asks for the value (*, ->) or calls raise(). The parameter's type is
//     T's, as the documentation shows it;
//   - Callback: any value. Its `callable` is the value itself when it is a function,
//     otherwise a function that throws the TypeError the engine raises for calling a
//     non-function ("5 is not a function"), made at the call that handed the value
//     over, so the error names that call's line when the callback is called later;
//   - ScriptString: a string, as std::string reads one, kept as the script's own
//     value; a plain parameter only (not inside the kinds above);
//   - JSCValue* (borrowed) or OwnedValue: the raw, unchecked script value;
//   - CallContext&: the calling context and all raw arguments (consumes no argument).
// Setters of properties take these types too; a setter gets no call when reading its
// value ran script code that threw. A missing argument reads as undefined.

#include "VelmoraKit/runtime/BridgeDeclarations.h"
#include "VelmoraKit/runtime/JSHelpers.h"

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace velmora {

// A parameter read leniently (see above): the value when it read as T, none otherwise.
template <typename T>
class Lenient : public std::optional<T> {
public:
    Lenient() = default;
    Lenient(T value) : std::optional<T>(std::move(value)) {}
    // The script gave none (undefined, null, a missing argument) or a value the strict
    // reading refused; `mismatched` tells the second case.
    static Lenient refused(std::exception_ptr error, bool mismatched) {
        Lenient lenient;
        lenient.error_ = std::move(error);
        lenient.mismatched_ = mismatched;
        return lenient;
    }

    // True when the script gave a value, other than undefined or null, that is no T.
    bool isMismatch() const { return mismatched_; }
    // Raises the strict reading's error ("Expected value of type X but got value of
    // type Y.") when the value is a mismatch; undefined and null raise nothing.
    void raiseMismatch() const {
        if (mismatched_ && error_) std::rethrow_exception(error_);
    }
    // The value, or the strict reading's error for anything else, undefined and null
    // included.
    const T& orRaise() const {
        if (!this->has_value() && error_) std::rethrow_exception(error_);
        return this->value();
    }

private:
    std::exception_ptr error_;
    bool mismatched_ = false;
};

// A parameter whose value falls back to a declared default (see above).
template <typename T, auto... Default>
struct OrDefault {
    static_assert(sizeof...(Default) <= 1, "one default at most");
    static T fallback() {
        if constexpr (sizeof...(Default) == 0) return T{};
        else return T(Default...);
    }
    T value;
    operator const T&() const& { return value; }
    operator T&&() && { return std::move(value); }
};

// A property's new value that falls back to the default declared with the property
// (see above). Its setter needs no default of its own: the declaration block holds it,
// so the documentation shows the value the setter really falls back to.
template <typename T>
struct Defaulted {
    T value;
    operator const T&() const& { return value; }
    operator T&&() && { return std::move(value); }
};

// A parameter of a member that answers with a promise, which a value that does not
// read as T rejects (see above).
template <typename T>
struct OrReject {
    T value;
    const T& operator*() const& { return value; }
    T&& operator*() && { return std::move(value); }
    const T* operator->() const { return &value; }
};

// A parameter read at the call whose type error the member raises when it chooses
// (see above).
template <typename T>
class OrRaiseLater {
public:
    OrRaiseLater(T value) : value_(std::move(value)) {}
    // The script gave a value the reading refused, with the error it raised.
    static OrRaiseLater refused(std::exception_ptr error) {
        OrRaiseLater read;
        read.error_ = std::move(error);
        return read;
    }

    // True when the value read as T; else error() is the reading's error.
    bool hasValue() const { return value_.has_value(); }
    std::exception_ptr error() const { return error_; }
    // Raises the reading's error ("Expected value of type X but got value of type Y.")
    // when the value did not read as T.
    void raise() const {
        if (error_) std::rethrow_exception(error_);
    }
    // The value, or the reading's error.
    const T& operator*() const& {
        raise();
        return *value_;
    }
    T&& operator*() && {
        raise();
        return std::move(*value_);
    }
    const T* operator->() const {
        raise();
        return &*value_;
    }
    // The value, or `fallback` when it did not read (raising nothing).
    T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }

private:
    OrRaiseLater() = default;
    std::optional<T> value_;
    std::exception_ptr error_;
};

// A function the script hands a member to call later (see above).
struct Callback {
    // What the script gave, as a getter answers it.
    OwnedValue value;
    // What to call.
    OwnedValue callable;
};

// A string argument kept as the script's own value (see above).
struct ScriptString {
    OwnedValue value;
};

// A parameter read by JavaScript's own conversion (see above).
template <typename T>
struct Converted {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, double>, "ToBoolean or ToNumber");
    T value;
    operator T() const { return value; }
};

namespace declared {
template <typename T>
struct TypeName<Lenient<T>> {
    static std::string name() { return "?" + TypeName<T>::name(); }
};
template <typename T, auto... Default>
struct TypeName<OrDefault<T, Default...>> {
    static std::string name() { return "?" + TypeName<T>::name(); }
};
template <typename T>
struct TypeName<Defaulted<T>> {
    static std::string name() { return "?" + TypeName<T>::name(); }
};
template <typename T>
struct TypeName<OrReject<T>> {
    static std::string name() { return TypeName<T>::name(); }
};
template <typename T>
struct TypeName<OrRaiseLater<T>> {
    static std::string name() { return TypeName<T>::name(); }
};
template <>
struct TypeName<Callback> {
    static std::string name() { return "function"; }
};
template <>
struct TypeName<ScriptString> {
    static std::string name() { return "string"; }
};
template <typename T>
struct TypeName<Converted<T>> {
    static std::string name() { return "any"; }
};
}  // namespace declared

}  // namespace velmora
