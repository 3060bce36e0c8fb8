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
//       void setTimeoutInterval(Defaulted<double> seconds);
//       OwnedValue response() const;
//       Promise<OwnedValue> loadString(CallContext& call);
//       void addParameterToMultipart(std::string name, std::string value);
//       static void declare(ClassBuilder<RequestBridge>& c);
//   };
//
//   void RequestBridge::declare(ClassBuilder<RequestBridge>& c) {
//       c.constructor<&RequestBridge::make>({"url"})
//           .property<&RequestBridge::method, &RequestBridge::setMethod>("method")
//           .property<&RequestBridge::timeoutInterval, &RequestBridge::setTimeoutInterval>("timeoutInterval",
//                                                                                            byDefault(60.0))
//           .property<&RequestBridge::response>("response")
//           .method<&RequestBridge::loadString>("loadString")
//           .method<&RequestBridge::addParameterToMultipart>("addParameterToMultipart", {"name", "value"});
//   }
//
// Which parameter kind to use, and what each reads: ParameterKinds.h.
//
// Every parameter is named where it is declared (ParameterNames below): the names are
// what the documentation, the editor's completions and the documentation's coverage
// check read, so they cannot drift from the member they describe.
//
// Members are called through the engine's C API (CallContext.h): text, number and
// Boolean arguments and results go in and out as the engine's own values; other types
// through JSCValue wrappers. Return types: void (undefined), any ToJS type, OwnedValue
// (passed through), and Promise<T> (Promise.h). A member that throws a std::exception
// (a LocalizedError as a rule) raises its text as a JavaScript Error in the calling
// context; the script sees the call throw.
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
//
// The builder is the top of the binding, which reads in this order: ParameterKinds.h
// (what a parameter accepts), ArgumentReaders.h (reading the arguments of a call),
// ResultConversion.h (the result back to the script), MemberCallbacks.h (the native
// functions the engine calls), PropertyCaches.h (values scripts read without a call),
// and this file, which puts a class's declaration block together.

#include "VelmoraKit/runtime/ArgumentReaders.h"
#include "VelmoraKit/runtime/BridgeDeclarations.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/MemberCallbacks.h"
#include "VelmoraKit/runtime/ParameterKinds.h"
#include "VelmoraKit/runtime/Promise.h"
#include "VelmoraKit/runtime/PropertyCaches.h"
#include "VelmoraKit/runtime/ResultConversion.h"
#include "VelmoraKit/runtime/ToJS.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <jsc/jsc.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

namespace binding {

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
OwnedValue defineClass(JSCContext* ctx, const BridgeClass* cls, engine::FunctionCallback construct);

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

// A default given where it is declared:
//   .property<&RequestBridge::timeoutInterval, &RequestBridge::setTimeoutInterval>(
//       "timeoutInterval", byDefault(60.0))
//   .method<&WebViewBridge::present>("present", {{"fullscreen", byDefault(false)}})
// The property's setter, or the method's parameter, takes Defaulted<T> and gets this
// value where the script gives none (ParameterKinds.h); the documentation and the
// editor's completions show it. A number or a Boolean.
template <typename V>
struct DeclaredDefault {
    V value;
};
template <typename V>
DeclaredDefault<V> byDefault(V value) {
    return {value};
}

// One parameter of a member as its declaration names it (see ParameterNames), with
// its default when it takes Defaulted<T>.
struct Parameter {
    Parameter(const char* name) : name(name) {}
    template <typename V>
    Parameter(const char* name, DeclaredDefault<V> declared) : name(name) {
        if constexpr (std::is_same_v<V, bool>) boolean = declared.value;
        else number = double(declared.value);
        literal = declared::literal(declared.value);
    }
    // The default as a value of the parameter's type, when one of that kind was given.
    template <typename V>
    std::optional<V> defaultAs() const {
        if constexpr (std::is_same_v<V, bool>) return boolean;
        else if (number) return V(*number);
        return std::nullopt;
    }

    const char* name;
    std::optional<bool> boolean;
    std::optional<double> number;
    std::optional<std::string> literal;
};

// The names of a member's parameters, in order, one for each argument it takes:
//   "hour"           a parameter whose type the bound member declares;
//   {"fullscreen", byDefault(false)}
//                    one of type Defaulted<T>, with its default;
//   "repeats?"       one a script may leave out although its type does not say so
//                    (a raw JSCValue* the member checks itself);
//   "title: string"  one the member reads itself (through its CallContext, or as a raw
//                    JSCValue*), with the type it accepts in the notation of
//                    BridgeDeclarations.h ("url?: string" when optional).
// A parameter of type std::optional<T>, Lenient<T>, OrDefault<T, D> or Defaulted<T> is
// optional without the "?".
using ParameterNames = std::initializer_list<Parameter>;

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
        declareDefaults<Factory>(parameters);
        report<Factory>(BridgeMemberDeclaration::Kind::constructor, "constructor", false, parameters);
        return *this;
    }

    template <auto Method>
    ClassBuilder& method(const char* name, ParameterNames parameters = {}) {
        methods_.push_back({name, &binding::instanceMethod<T, Method>});
        declareDefaults<Method>(parameters);
        report<Method>(BridgeMemberDeclaration::Kind::method, name, false, parameters);
        return *this;
    }

    template <auto Function>
    ClassBuilder& staticMethod(const char* name, ParameterNames parameters = {}) {
        statics_.push_back({name, &binding::staticFunction<Function>});
        declareDefaults<Function>(parameters);
        report<Function>(BridgeMemberDeclaration::Kind::staticMethod, name, false, parameters);
        return *this;
    }

    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& property(const char* name) {
        if constexpr (!std::is_same_v<decltype(Setter), std::nullptr_t>)
            static_assert(!binding::DefaultedValue<binding::SetterValue<Setter>>::isDefaulted,
                          "a setter that takes Defaulted<T> needs its default declared: property(name, byDefault(value))");
        addProperty<Getter, Setter>(name);
        report<Getter>(BridgeMemberDeclaration::Kind::property, name, !std::is_same_v<decltype(Setter), std::nullptr_t>);
        return *this;
    }

    // A read-write property with its default: what a new object reads, what its
    // setter (which takes Defaulted<T>) stores for a value of another type, and what
    // the documentation and the editor's completions show.
    template <auto Getter, auto Setter, typename V>
    ClassBuilder& property(const char* name, DeclaredDefault<V> declaredDefault) {
        static_assert(binding::DefaultedValue<binding::SetterValue<Setter>>::isDefaulted,
                      "a declared default is what the setter falls back to: it takes Defaulted<T>");
        using Value = typename binding::PropertyDefault<T, Setter>::Value;
        const Value value(declaredDefault.value);
        binding::PropertyDefault<T, Setter>::declare(value);
        addProperty<Getter, Setter>(name);
        report<Getter>(BridgeMemberDeclaration::Kind::property, name, true, {}, declared::literal(value));
        return *this;
    }

    // A read-write property that holds a function the script assigns and the bridge
    // calls (a handler such as a row's "onSelect"), named with the parameters it is
    // called with, as a method's are ({"index: number"}): the documentation and the
    // editor's completions offer it as a function to write.
    template <auto Getter, auto Setter>
    ClassBuilder& handlerProperty(const char* name, ParameterNames parameters = {}) {
        addProperty<Getter, Setter>(name);
        if (auto* observer = bridgeDeclarationObserver()) {
            BridgeMemberDeclaration member{BridgeMemberDeclaration::Kind::property, name, {}, "function", true};
            for (const Parameter& parameter : parameters) {
                member.parameterNames.push_back(parameter.name);
                member.parameterDefaults.push_back(std::nullopt);
            }
            // Nothing reads these arguments: the bridge passes them, so their types are named.
            member.readsArgumentsItself = true;
            observer->bridgeMemberDeclared(T::className, member);
        }
        return *this;
    }

    // The constructor function scripts see, with the static members on it. A class
    // without a declared constructor refuses `new`.
    OwnedValue finish() {
        constructor_ = binding::defineClass(context_, class_, construct_);
        binding::defineMembers(context_, constructor_.get(), methods_, properties_, statics_);
        methods_.clear();
        properties_.clear();
        statics_.clear();
        return constructor_;
    }

    JSCContext* context() const { return context_; }

private:
    template <auto Getter, auto Setter>
    void addProperty(const char* name) {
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
    }

    // The position of `name` among the class's value properties, or -1.
    static int valueIndex(std::string_view name) {
        for (size_t i = 0; i < T::valueProperties.size(); ++i)
            if (T::valueProperties[i] == name) return int(i);
        return -1;
    }

    // Stores the defaults the names give for the member's Defaulted<T> parameters.
    template <auto Member>
    static void declareDefaults(ParameterNames parameters) {
        using Args = typename binding::FunctionTraits<decltype(Member)>::Args;
        declareDefaultsAt<Member>(parameters, std::make_index_sequence<std::tuple_size_v<Args>>{});
    }
    template <auto Member, size_t... I>
    static void declareDefaultsAt([[maybe_unused]] ParameterNames parameters, std::index_sequence<I...>) {
        using Args = typename binding::FunctionTraits<decltype(Member)>::Args;
        [[maybe_unused]] constexpr auto positions = binding::argumentIndicesOf(static_cast<Args*>(nullptr));
        (declareDefault<Member, I>(parameters, positions[I]), ...);
    }
    template <auto Member, size_t I>
    static void declareDefault(ParameterNames parameters, size_t position) {
        using Defaulted = binding::DefaultedValue<binding::ParameterType<Member, I>>;
        if constexpr (Defaulted::isDefaulted) {
            std::optional<typename Defaulted::Value> value;
            if (position < parameters.size()) value = parameters.begin()[position].template defaultAs<typename Defaulted::Value>();
            // A declaration without it is a mistake of the bridge's source, which the
            // build's documentation run, reading every class, stops at.
            if (!value) g_error("%s: parameter %zu takes Defaulted<T> but its name gives no default of its type (byDefault)",
                                T::className.data(), position + 1);
            binding::ArgumentDefault<Member, I>::declare(*value);
        }
    }

    template <auto Member>
    void report(BridgeMemberDeclaration::Kind kind, const char* name, bool writable = false, ParameterNames parameters = {},
                std::optional<std::string> defaultValue = std::nullopt) {
        auto* observer = bridgeDeclarationObserver();
        if (!observer) return;
        using Traits = binding::FunctionTraits<decltype(Member)>;
        BridgeMemberDeclaration member{kind, name, {}, declared::TypeName<typename Traits::Return>::name(), writable};
        member.defaultValue = std::move(defaultValue);
        if (kind != BridgeMemberDeclaration::Kind::property) {
            member.parameters = declared::parameterNames(static_cast<typename Traits::Args*>(nullptr));
            for (const Parameter& parameter : parameters) {
                member.parameterNames.push_back(parameter.name);
                member.parameterDefaults.push_back(parameter.literal);
            }
            member.readsArgumentsItself = declared::readsArgumentsItself(static_cast<typename Traits::Args*>(nullptr));
        }
        observer->bridgeMemberDeclared(T::className, member);
    }

    JSCContext* context_;
    const BridgeClass* class_;
    engine::FunctionCallback construct_ = nullptr;
    OwnedValue constructor_;
    std::vector<binding::Member> methods_;
    std::vector<binding::Property> properties_;
    std::vector<binding::Member> statics_;
    int liveProperties_ = 0;
};

// Declares class T (T::declare) in `ctx` under `jsName` and returns its constructor,
// without setting any global. The bridge installer uses it; so can tests.
template <typename T>
OwnedValue declareClass(JSCContext* ctx, const std::string& jsName) {
    ClassBuilder<T> builder(ctx, jsName);
    T::declare(builder);
    return builder.finish();
}

}  // namespace velmora
