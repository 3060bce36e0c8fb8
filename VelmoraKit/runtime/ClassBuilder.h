#pragma once
// One declarative block per bridge class.
//
// A bridge class is a C++ class deriving from BridgeObject whose members take and
// return typed values. Its script surface is declared once, as Request does
// (VelmoraKit/bridges/http/RequestBridge.h and .cpp, shortened here):
//
//   class RequestBridge : public BridgeObject {
//       VELMORA_BRIDGE_CLASS(RequestBridge)
//   public:
//       static std::shared_ptr<RequestBridge> make(std::string url);
//       std::string method() const;
//       void setMethod(OrDefault<std::string> method);
//       double timeoutInterval() const;
//       void setTimeoutInterval(Lenient<double> seconds);
//       JSValueRef response() const;
//       Promise<JSValueRef> loadString(CallContext& call);
//       void addParameterToMultipart(std::string name, std::string value);
//       static void declare(ClassBuilder<RequestBridge>& c);
//   };
//
//   void RequestBridge::declare(ClassBuilder<RequestBridge>& c) {
//       c.constructor<&RequestBridge::make>({"url"})
//           .property<&RequestBridge::method, &RequestBridge::setMethod>("method")
//           .property<&RequestBridge::timeoutInterval, &RequestBridge::setTimeoutInterval>("timeoutInterval")
//           .property<&RequestBridge::response>("response")
//           .method<&RequestBridge::loadString>("loadString")
//           .method<&RequestBridge::addParameterToMultipart>("addParameterToMultipart", {"name", "value"});
//   }
//
// Which parameter kind to use:
//   - the plain type (std::string) when a value of another type is the script's
//     mistake: the call raises the type error and the member never runs;
//   - std::optional<T> when the script may leave it out (or pass null), and anything
//     else is a mistake;
//   - OrDefault<T, D> when any other value quietly means the default (a setter that
//     stores its default for a value of another type);
//   - Lenient<T> when the member decides what a missing or mismatched value means
//     (keep the old value, a default it cannot name as a template argument, or the
//     strict error after all);
//   - Converted<T> only where JavaScript's own ToBoolean or ToNumber is the rule;
//   - JSCValue* / JSValueRef for a value kept or checked by hand (a callback), and
//     CallContext& for a member that needs the calling context itself.
//
// Every parameter is named where it is declared (ParameterNames below): the names are
// what the documentation, the editor's completions and the documentation's coverage
// check read, so they cannot drift from the member they describe.
//
// The builder reads every argument with typeCheck (TypeCheck.h), so a wrong type
// raises "Expected value of type X but got value of type Y." in the script and the
// member is not called. Parameter types:
//   - any typeCheck target (std::string, double, int64_t, bool, Date, NativeValue,
//     std::vector<E>, std::map<std::string, V>, std::shared_ptr<SomeBridge>);
//   - std::optional<T>: undefined and null give nullopt, other values must read as T;
//   - Lenient<T>: never raises. A value that reads as T gives it; anything else
//     (undefined, null, a missing argument, a value of another type) gives none, and
//     the member decides what none means: keep what it had, store something else, or,
//     having stored what it keeps instead, raise the error the strict reading would
//     have raised (raiseMismatch, orRaise);
//   - OrDefault<T, D>: never raises; what does not read as T reads as D (T{} when no
//     D is given): OrDefault<bool, true>, OrDefault<std::string>; clang 14 takes no
//     floating template argument, so a floating default is Lenient<double> plus value_or;
//   - Converted<T> (bool or double): JavaScript's own conversion of any value
//     (ToBoolean, ToNumber), as the language does for `if (v)` and `+v`. A valueOf
//     that throws reaches the script and the member is not called;
//   - JSCValue* (borrowed) or JSValueRef: the raw, unchecked script value (callbacks);
//   - CallContext&: the calling context and all raw arguments (consumes no argument).
// Setters of properties take these types too; a setter gets no call when reading its
// value ran script code that threw. A missing argument reads as undefined. Members are called through the engine's C API
// (CallContext.h): text, number and Boolean arguments and results go in and out as the
// engine's own values; other types through JSCValue wrappers. Return types: void (undefined), any ToJS
// type, JSValueRef (passed through), and Promise<T> (Promise.h). A member that throws
// a std::exception (a LocalizedError as a rule) raises its text as a JavaScript Error
// in the calling context; the script sees the call throw.
//
// A member that answers later returns a Promise<T>: the builder gives the script a
// Promise of the calling context, and the member settles it from the main queue when
// its work is done. `resolve` converts the value like a return value; `reject` with a
// typed error rejects with an Error carrying the error's text. If the run is cleaned
// up first, the promise is dropped and settling it later does nothing, so the handle
// may sit in any callback:
//
//   Promise<void> ListWidgetBridge::presentSmall() {
//       Promise<void> promise;                         // no context needed
//       if (isPresented) throw WidgetPresenterError::widgetIsAlreadyPresented();
//       hooks->presentPreview(data, family, [promise] { promise.resolve(); });
//       return promise;                                // the script awaits it
//   }
//
// Work done off the main thread (an OperationQueue operation, GIO, libsoup) settles
// through platform::MainQueue::async, never from its own thread.
//
// Script objects hold their instance through a shared_ptr; never store a JSCValue of
// the calling context inside the instance (see BridgeObject.h).

#include "VelmoraKit/runtime/BridgeDeclarations.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/Promise.h"
#include "VelmoraKit/runtime/ToJS.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <jsc/jsc.h>

#include <array>
#include <concepts>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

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
struct TypeName<Converted<T>> {
    static std::string name() { return "any"; }
};
}  // namespace declared

namespace binding {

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
struct ArgReader<JSValueRef> {
    using Stored = JSValueRef;
    static constexpr bool consumesArgument = true;
    static JSValueRef read(CallContext& call, size_t index) { return JSValueRef(call.argument(index)); }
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

// A result as the engine's value: numbers, Booleans and text made directly, anything
// else converted by ToJS and kept by the call.
template <typename R>
engine::Value toEngine(CallContext& call, const R& value) {
    if constexpr (std::is_same_v<R, double> || std::is_same_v<R, float> || std::is_same_v<R, int64_t> || std::is_same_v<R, int>)
        return call.number(double(value));
    else if constexpr (std::is_same_v<R, bool>)
        return call.boolean(value);
    else if constexpr (std::is_same_v<R, std::string>)
        return call.text(value);
    else
        return call.keep(toJS<R>(call.context(), value));
}

template <typename R, typename F>
engine::Value invokeAndConvert(CallContext& call, F&& f) {
    if constexpr (std::is_void_v<R>) {
        f();
        return call.noResult();
    } else {
        return toEngine<std::decay_t<R>>(call, f());
    }
}

// Runs a bound call. A native failure becomes a script exception; while the member
// runs, an exception of script code it reaches (a getter read during conversion, a
// toString) is kept by the context and thrown at the script's call of the member when
// the member returns, instead of being reported as an uncaught exception of the run
// (see CallContext.h).
template <typename F>
engine::Value guarded(CallContext& call, engine::Value* exception, F&& f) {
    try {
        return call.finish(f(), exception);
    } catch (const std::exception& error) {
        return call.fail(error, exception);
    }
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

// The engine hands a member any object it is called on (`Size.prototype.x.call(
// new Font(...))`), not only instances of the member's class: the instance behind it
// when it is a T, null otherwise.
template <typename T>
T* instanceOf(InstanceHolder* holder) {
    if (!holder) return nullptr;
    BridgeObject* object = holder->object.get();
    if (!object) return nullptr;
    if (object->bridgeClassName() == T::className) return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

template <typename T, auto Method>
engine::Value callMember(CallContext& call, T* self) {
    using Traits = FunctionTraits<decltype(Method)>;
    return invokeAndConvert<typename Traits::Return>(call, [&]() -> decltype(auto) {
        return Apply<typename Traits::Args>::call(call, [&](auto&&... a) -> decltype(auto) {
            return (self->*Method)(std::forward<decltype(a)>(a)...);
        });
    });
}

// Runs `body(call, self)` for a member of T called on `thisObject` (guarded), or raises
// the engine's TypeError when that is no instance of T.
template <typename T, typename F>
engine::Value onInstance(engine::Context ctx, engine::Object thisObject, size_t count, const engine::Value arguments[],
                         engine::Value* exception, F&& body) {
    CallContext call(ctx, thisObject, count, arguments);
    T* self = instanceOf<T>(call.instance());
    if (!self) return call.invalidInstance(exception);
    return guarded(call, exception, [&] { return body(call, self); });
}

// Instance methods, and the getters of properties (a method without arguments).
template <typename T, auto Method>
engine::Value instanceMethod(engine::Context ctx, engine::Object, engine::Object thisObject, size_t count,
                             const engine::Value arguments[], engine::Value* exception) {
    return onInstance<T>(ctx, thisObject, count, arguments, exception,
                         [](CallContext& call, T* self) { return callMember<T, Method>(call, self); });
}

// A class whose objects may answer `propertiesAreFixed()` true: then none of its
// read-only properties can ever read differently on that object.
template <typename T>
concept HasFixedProperties = requires(const T& object) {
    { object.propertiesAreFixed() } -> std::same_as<bool>;
};

template <typename T, auto Getter>
FixedPropertyName& fixedPropertyName() {
    static FixedPropertyName name;
    return name;
}

// The getter of a read-only property of such a class: an object whose properties are
// fixed keeps the value it read as its own data property, which the engine reads
// without calling back.
template <typename T, auto Getter>
engine::Value fixedPropertyGetter(engine::Context ctx, engine::Object, engine::Object thisObject, size_t count,
                                  const engine::Value arguments[], engine::Value* exception) {
    return onInstance<T>(ctx, thisObject, count, arguments, exception, [](CallContext& call, T* self) {
        engine::Value value = callMember<T, Getter>(call, self);
        if (self->propertiesAreFixed()) call.keepOnInstance(fixedPropertyName<T, Getter>(), value);
        return value;
    });
}

// A class whose read-only properties follow live values (the appearance): each
// object's values stay as read until liveValuesChanged() is called, and the class says
// so with `static constexpr bool propertiesAreLive = true`.
template <typename T>
concept HasLiveProperties = T::propertiesAreLive;

// The generation of live values now: liveValuesChanged() bumps it.
uint32_t liveValuesGeneration();

// The getter of a read-only property of a class with live properties: an object
// whose properties are fixed keeps the value as its own data property (as above);
// any other keeps it with the generation it was read in, under the index the
// accessor passes as its one argument.
template <typename T, auto Getter>
engine::Value livePropertyGetter(engine::Context ctx, engine::Object, engine::Object thisObject, size_t count,
                                 const engine::Value arguments[], engine::Value* exception) {
    return onInstance<T>(ctx, thisObject, count, arguments, exception, [](CallContext& call, T* self) {
        // Taken before the value is read: a change while it is read leaves it kept
        // under the older generation, which the next read finds stale.
        const uint32_t generation = liveValuesGeneration();
        engine::Value value = callMember<T, Getter>(call, self);
        if constexpr (HasFixedProperties<T>)
            if (self->propertiesAreFixed()) {
                call.keepOnInstance(fixedPropertyName<T, Getter>(), value);
                return value;
            }
        call.keepLive(value, generation);
        return value;
    });
}

// A class whose read-write number properties scripts read straight from the numbers
// of its instance: `valueProperties` names them, `propertyValues()` hands out the
// numbers in that order, and each listed property's getter answers its number as it
// is. The script side reads them in place, so every change shows at once, however it
// was made.
template <typename T>
concept HasPropertyValues = requires(T& object) {
    { T::valueProperties.size() } -> std::convertible_to<size_t>;
    { object.propertyValues() } -> std::same_as<std::span<double>>;
};

// The getter of such a property: it reads the value natively, and gives the script
// object its numbers to read from then on.
template <typename T, auto Getter>
engine::Value propertyValuesGetter(engine::Context ctx, engine::Object, engine::Object thisObject, size_t count,
                                   const engine::Value arguments[], engine::Value* exception) {
    return onInstance<T>(ctx, thisObject, count, arguments, exception, [](CallContext& call, T* self) {
        engine::Value value = callMember<T, Getter>(call, self);
        call.keepNumbers(self->propertyValues(), self->shared_from_this());
        return value;
    });
}

template <auto Function>
engine::Value staticFunction(engine::Context ctx, engine::Object, engine::Object, size_t count,
                             const engine::Value arguments[], engine::Value* exception) {
    using Traits = FunctionTraits<decltype(Function)>;
    CallContext call(ctx, nullptr, count, arguments);
    return guarded(call, exception, [&] {
        return invokeAndConvert<typename Traits::Return>(call, [&]() -> decltype(auto) {
            return Apply<typename Traits::Args>::call(call, [](auto&&... a) -> decltype(auto) {
                return Function(std::forward<decltype(a)>(a)...);
            });
        });
    });
}

// The setter of a read-write property: its one argument is the new value.
template <typename T, auto Setter>
engine::Value propertySetter(engine::Context ctx, engine::Object, engine::Object thisObject, size_t count,
                             const engine::Value arguments[], engine::Value* exception) {
    using V = std::tuple_element_t<0, typename FunctionTraits<decltype(Setter)>::Args>;
    return onInstance<T>(ctx, thisObject, count, arguments, exception, [](CallContext& call, T* self) {
        auto newValue = Reader<V>::read(call, 0);
        // The stored value stays as it was when script code the reading reached threw
        // (a getter, a proxy, a valueOf).
        if (!call.hasPendingException()) (self->*Setter)(std::move(newValue));
        return call.undefined();
    });
}

// The native constructor of a class: the script's `new` hands it its arguments, and
// answers the object it makes.
template <typename T, auto Factory>
engine::Value constructorCallback(engine::Context ctx, engine::Object, engine::Object, size_t count,
                                  const engine::Value arguments[], engine::Value* exception) {
    using Traits = FunctionTraits<decltype(Factory)>;
    CallContext call(ctx, nullptr, count, arguments);
    return guarded(call, exception, [&]() -> engine::Value {
        std::shared_ptr<T> object = Apply<typename Traits::Args>::call(
            call, [](auto&&... a) { return Factory(std::forward<decltype(a)>(a)...); });
        if (!object) throw LocalizedError(std::string(T::className) + " could not be created.");
        // A constructor may raise a script error and still build its object (a bad
        // argument counts as zero), or script code it reached may have thrown: the
        // script then meets that error, and no object.
        if (call.hasPendingException()) return call.undefined();
        js::reportNativeMemory(call.context(), object->nativeMemoryCost());
        ClassRegistry& registry = ClassRegistry::of(call.context());
        return registry.wrapNew(new InstanceHolder{std::move(object)}, registry.classNamed(T::className));
    });
}

// What finish() defines on the constructor and its prototype.
struct Member {
    std::string name;
    engine::FunctionCallback callback;
};
// A read-write property and its two native functions; a read-only one has no setter.
// `index` is the number a read-write property reads (HasPropertyValues), or the index
// a live read-only one keeps its value under (HasLiveProperties); -1 for neither.
struct Property {
    std::string name;
    engine::FunctionCallback getter;
    engine::FunctionCallback setter = nullptr;
    int index = -1;
};

// Makes the script class of `cls`: its constructor calls `construct` (null: the class
// refuses `new`), and its prototype is the one its objects get. Answers the
// constructor.
JSValueRef defineClass(JSCContext* ctx, const BridgeClass* cls, engine::FunctionCallback construct);

// Defines the members of a class on `constructor` and its prototype: methods and
// statics as functions, read-only properties as accessors with a native getter, and
// read-write ones as accessors over their two native functions, which no script can
// reach apart from the accessor (see ClassBuilder::property).
void defineMembers(JSCContext* ctx, JSCValue* constructor, const std::vector<Member>& methods,
                   const std::vector<Property>& properties, const std::vector<Member>& statics);

template <typename T>
std::shared_ptr<T> defaultFactory() {
    return std::make_shared<T>();
}

}  // namespace binding

// The names of a member's parameters, in order, one for each argument it takes:
//   "hour"           a parameter whose type the bound member declares;
//   "repeats?"       one a script may leave out although its type does not say so
//                    (a raw JSCValue* the member checks itself);
//   "title: string"  one the member reads itself (through its CallContext, or as a raw
//                    JSCValue*), with the type it accepts in the notation of
//                    BridgeDeclarations.h ("url?: string" when optional).
// A parameter of type std::optional<T>, Lenient<T> or OrDefault<T, D> is optional
// without the "?".
using ParameterNames = std::initializer_list<const char*>;

template <typename T>
class ClassBuilder {
public:
    // Registers the class `jsName` in `ctx`.
    ClassBuilder(JSCContext* ctx, const std::string& jsName)
        : context_(ctx), class_(ClassRegistry::of(ctx).registerClass(T::className, jsName)) {
        if (auto* observer = bridgeDeclarationObserver()) observer->bridgeClassDeclared(T::className, jsName);
    }

    // `new X(...)` calls Factory, a static function returning std::shared_ptr<T>.
    template <auto Factory = &binding::defaultFactory<T>>
    ClassBuilder& constructor(ParameterNames parameters = {}) {
        construct_ = &binding::constructorCallback<T, Factory>;
        report<Factory>(BridgeMemberDeclaration::Kind::constructor, "constructor", false, parameters);
        return *this;
    }

    template <auto Method>
    ClassBuilder& method(const char* name, ParameterNames parameters = {}) {
        methods_.push_back({name, &binding::instanceMethod<T, Method>});
        report<Method>(BridgeMemberDeclaration::Kind::method, name, false, parameters);
        return *this;
    }

    template <auto Function>
    ClassBuilder& staticMethod(const char* name, ParameterNames parameters = {}) {
        statics_.push_back({name, &binding::staticFunction<Function>});
        report<Function>(BridgeMemberDeclaration::Kind::staticMethod, name, false, parameters);
        return *this;
    }

    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& property(const char* name) {
        using Value = typename binding::FunctionTraits<decltype(Getter)>::Return;
        if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t> && binding::HasLiveProperties<T>) {
            if constexpr (binding::HasFixedProperties<T>) binding::fixedPropertyName<T, Getter>().declare(name);
            properties_.push_back({name, &binding::livePropertyGetter<T, Getter>, nullptr, liveProperties_++});
        } else if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t> && binding::HasFixedProperties<T>) {
            binding::fixedPropertyName<T, Getter>().declare(name);
            properties_.push_back({name, &binding::fixedPropertyGetter<T, Getter>});
        } else if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>) {
            properties_.push_back({name, &binding::instanceMethod<T, Getter>});
        } else if constexpr (binding::HasPropertyValues<T> && std::is_same_v<std::decay_t<Value>, double>) {
            const int index = valueIndex(name);
            if (index >= 0)
                properties_.push_back({name, &binding::propertyValuesGetter<T, Getter>, &binding::propertySetter<T, Setter>, index});
            else
                properties_.push_back({name, &binding::instanceMethod<T, Getter>, &binding::propertySetter<T, Setter>});
        } else {
            properties_.push_back({name, &binding::instanceMethod<T, Getter>, &binding::propertySetter<T, Setter>});
        }
        report<Getter>(BridgeMemberDeclaration::Kind::property, name, !std::is_same_v<decltype(Setter), std::nullptr_t>);
        return *this;
    }

    // The constructor function scripts see, with the static members on it. A class
    // without a declared constructor refuses `new`.
    JSValueRef finish() {
        constructor_ = binding::defineClass(context_, class_, construct_);
        binding::defineMembers(context_, constructor_.get(), methods_, properties_, statics_);
        methods_.clear();
        properties_.clear();
        statics_.clear();
        return constructor_;
    }

    JSCContext* context() const { return context_; }

private:
    // The position of `name` among the class's value properties, or -1.
    static int valueIndex(std::string_view name) {
        for (size_t i = 0; i < T::valueProperties.size(); ++i)
            if (T::valueProperties[i] == name) return int(i);
        return -1;
    }

    template <auto Member>
    void report(BridgeMemberDeclaration::Kind kind, const char* name, bool writable = false, ParameterNames parameters = {}) {
        auto* observer = bridgeDeclarationObserver();
        if (!observer) return;
        using Traits = binding::FunctionTraits<decltype(Member)>;
        BridgeMemberDeclaration member{kind, name, {}, declared::TypeName<typename Traits::Return>::name(), writable};
        if (kind != BridgeMemberDeclaration::Kind::property) {
            member.parameters = declared::parameterNames(static_cast<typename Traits::Args*>(nullptr));
            member.parameterNames.assign(parameters.begin(), parameters.end());
            member.readsArgumentsItself = declared::readsArgumentsItself(static_cast<typename Traits::Args*>(nullptr));
        }
        observer->bridgeMemberDeclared(T::className, member);
    }

    JSCContext* context_;
    const BridgeClass* class_;
    engine::FunctionCallback construct_ = nullptr;
    JSValueRef constructor_;
    std::vector<binding::Member> methods_;
    std::vector<binding::Property> properties_;
    std::vector<binding::Member> statics_;
    int liveProperties_ = 0;
};

// Tells every context that live values (HasLiveProperties, such as the system
// colours, which follow the appearance) may read differently from now on: each object
// reads them natively once more. Callable from any thread.
void liveValuesChanged();

// Hands the current values of read-write properties to script objects in bulk, so
// that reading them costs no call into native code. `namesJSON` is a JSON array of
// property names; `rowsJSON` a JSON array with, for each element of the script array
// `objects`, an array of the values in the order of the names, or null for an object
// that keeps reading natively. A script assignment to any property of an object drops
// its values. A bridge hands over exactly what its getters would answer, and only
// values that nothing but those setters changes.
void rememberPropertyValues(JSCContext* ctx, JSCValue* objects, const std::string& namesJSON, const std::string& rowsJSON);

// Declares class T (T::declare) in `ctx` under `jsName` and returns its constructor,
// without setting any global. The bridge installer uses it; so can tests.
template <typename T>
JSValueRef declareClass(JSCContext* ctx, const std::string& jsName) {
    ClassBuilder<T> builder(ctx, jsName);
    T::declare(builder);
    return builder.finish();
}

}  // namespace velmora
