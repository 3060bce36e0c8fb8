#pragma once
// One declarative block per bridge class.
//
// A bridge class is a C++ class deriving from BridgeObject whose members take and
// return typed values. Its script surface is declared once:
//
//   class PointBridge : public BridgeObject {
//       VELMORA_BRIDGE_CLASS(PointBridge)
//   public:
//       static std::shared_ptr<PointBridge> make(double x, double y);
//       double x() const;
//       void setX(double x);
//       std::shared_ptr<PointBridge> offset(double dx, double dy) const;
//       static std::shared_ptr<PointBridge> zero();
//
//       static void declare(ClassBuilder<PointBridge>& c) {
//           c.constructor<&PointBridge::make>({"x", "y"})
//            .property<&PointBridge::x, &PointBridge::setX>("x")
//            .method<&PointBridge::offset>("offset", {"dx", "dy"})
//            .staticMethod<&PointBridge::zero>("zero");
//       }
//   };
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
//   - JSCValue* (borrowed) or JSValueRef: the raw, unchecked script value (callbacks);
//   - CallContext&: the calling context and all raw arguments (consumes no argument).
// A missing argument reads as undefined. Return types: void (undefined), any ToJS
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
#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/Promise.h"
#include "VelmoraKit/runtime/ToJS.h"
#include "VelmoraKit/runtime/TypeCheck.h"

#include <jsc/jsc.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

// The call as the engine made it: the current context and the raw arguments.
class CallContext {
public:
    CallContext(JSCContext* ctx, GPtrArray* args) : context_(ctx), args_(args) {}
    JSCContext* context() const { return context_; }
    size_t count() const { return args_ ? args_->len : 0; }
    // The argument at `index`, or undefined when the script passed fewer.
    JSCValue* argument(size_t index);

private:
    JSCContext* context_;
    GPtrArray* args_;
    std::vector<JSValueRef> undefinedValues_;
};

namespace binding {

template <typename T>
struct ArgReader {
    using Stored = T;
    static constexpr bool consumesArgument = true;
    static T read(CallContext& call, size_t index) { return typeCheck<T>(call.argument(index)); }
};

template <typename T>
struct ArgReader<std::optional<T>> {
    using Stored = std::optional<T>;
    static constexpr bool consumesArgument = true;
    static std::optional<T> read(CallContext& call, size_t index) { return typeCheckOptional<T>(call.argument(index)); }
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

template <typename R, typename F>
JSCValue* invokeAndConvert(JSCContext* ctx, F&& f) {
    if constexpr (std::is_void_v<R>) {
        f();
        return jsc_value_new_undefined(ctx);
    } else {
        return toJS<std::decay_t<R>>(ctx, f()).release();
    }
}

// Runs a bound call, turning a native failure into a script exception.
// While a member runs, script code it reaches (a getter read during conversion, a
// toString) may throw. Such an exception belongs to the script's call of the member:
// it is kept and thrown at that call when the member returns, instead of being
// reported as an uncaught exception of the run.
class ScriptExceptionCapture {
public:
    explicit ScriptExceptionCapture(JSCContext* ctx);
    ~ScriptExceptionCapture();
    ScriptExceptionCapture(const ScriptExceptionCapture&) = delete;
    ScriptExceptionCapture& operator=(const ScriptExceptionCapture&) = delete;
    // Throws the kept exception into the calling script, if any; true when it did.
    bool rethrow();

private:
    JSCContext* context_;
    GRef<JSCException> captured_;
};

template <typename F>
JSCValue* guarded(JSCContext* ctx, F&& f) {
    ScriptExceptionCapture capture(ctx);
    JSCValue* result = nullptr;
    try {
        result = f();
    } catch (const std::exception& error) {
        if (!capture.rethrow()) js::throwError(ctx, errorText(error));
        return jsc_value_new_undefined(ctx);
    }
    capture.rethrow();
    return result;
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

// The engine hands a member any bridge object it is called on (`Size.prototype.x.call(
// new Font(...))`), not only instances of the member's class: the instance behind it
// when it is a T, null otherwise.
template <typename T>
T* instanceOf(gpointer instance) {
    if (!instance) return nullptr;
    BridgeObject* object = static_cast<InstanceHolder*>(instance)->object.get();
    if (!object) return nullptr;
    if (object->bridgeClassName() == T::className) return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

// Raises the TypeError the engine raises for a call on an object of no bridge class;
// the result is what the member then answers.
JSCValue* invalidInstance(JSCContext* ctx);

template <typename T, auto Method>
JSCValue* instanceMethod(gpointer instance, GPtrArray* args, gpointer) {
    using Traits = FunctionTraits<decltype(Method)>;
    JSCContext* ctx = jsc_context_get_current();
    CallContext call(ctx, args);
    T* self = instanceOf<T>(instance);
    if (!self) return invalidInstance(ctx);
    return guarded(ctx, [&] {
        return invokeAndConvert<typename Traits::Return>(ctx, [&]() -> decltype(auto) {
            return Apply<typename Traits::Args>::call(call, [&](auto&&... a) -> decltype(auto) {
                return (self->*Method)(std::forward<decltype(a)>(a)...);
            });
        });
    });
}

template <auto Function>
JSCValue* staticFunction(GPtrArray* args, gpointer) {
    using Traits = FunctionTraits<decltype(Function)>;
    JSCContext* ctx = jsc_context_get_current();
    CallContext call(ctx, args);
    return guarded(ctx, [&] {
        return invokeAndConvert<typename Traits::Return>(ctx, [&]() -> decltype(auto) {
            return Apply<typename Traits::Args>::call(call, [](auto&&... a) -> decltype(auto) {
                return Function(std::forward<decltype(a)>(a)...);
            });
        });
    });
}

template <typename T, auto Factory>
gpointer constructorCallback(GPtrArray* args, gpointer) {
    using Traits = FunctionTraits<decltype(Factory)>;
    JSCContext* ctx = jsc_context_get_current();
    CallContext call(ctx, args);
    ScriptExceptionCapture capture(ctx);
    try {
        std::shared_ptr<T> object = Apply<typename Traits::Args>::call(
            call, [](auto&&... a) { return Factory(std::forward<decltype(a)>(a)...); });
        if (!object) throw LocalizedError(std::string(T::className) + " could not be created.");
        // A constructor may raise a script error and still build its object (a bad
        // argument counts as zero), or script code it reached may have thrown. The
        // engine then throws and drops whatever instance it was given without
        // releasing it, so hand it none.
        if (capture.rethrow() || jsc_context_get_exception(ctx)) return nullptr;
        js::reportNativeMemory(ctx, object->nativeMemoryCost());
        return new InstanceHolder{std::move(object)};
    } catch (const std::exception& error) {
        if (!capture.rethrow()) js::throwError(ctx, errorText(error));
        return nullptr;
    }
}

template <typename T, auto Getter>
JSCValue* propertyGetter(gpointer instance, gpointer) {
    JSCContext* ctx = jsc_context_get_current();
    T* self = instanceOf<T>(instance);
    if (!self) return invalidInstance(ctx);
    using R = typename FunctionTraits<decltype(Getter)>::Return;
    return guarded(ctx, [&] { return invokeAndConvert<R>(ctx, [&]() -> decltype(auto) { return (self->*Getter)(); }); });
}

template <typename T, auto Setter>
void propertySetter(gpointer instance, JSCValue* value, gpointer) {
    JSCContext* ctx = jsc_context_get_current();
    T* self = instanceOf<T>(instance);
    if (!self) {
        invalidInstance(ctx);
        return;
    }
    using V = std::tuple_element_t<0, typename FunctionTraits<decltype(Setter)>::Args>;
    GPtrArray single = {reinterpret_cast<gpointer*>(&value), 1};
    CallContext call(ctx, &single);
    // The stored value stays as it was when reading the new one fails, also when
    // script code the reading reached threw (a getter, a proxy, a valueOf).
    ScriptExceptionCapture capture(ctx);
    try {
        auto newValue = Reader<V>::read(call, 0);
        if (capture.rethrow()) return;
        (self->*Setter)(std::move(newValue));
    } catch (const std::exception& error) {
        if (!capture.rethrow()) js::throwError(ctx, errorText(error));
        return;
    }
    capture.rethrow();
}

// Read-write properties run as two hidden methods behind a prototype accessor (see
// ClassBuilder::property).
template <typename T, auto Getter>
JSCValue* accessorGetter(gpointer instance, GPtrArray*, gpointer) {
    return propertyGetter<T, Getter>(instance, nullptr);
}

template <typename T, auto Setter>
JSCValue* accessorSetter(gpointer instance, GPtrArray* args, gpointer) {
    JSCContext* ctx = jsc_context_get_current();
    CallContext call(ctx, args);
    propertySetter<T, Setter>(instance, call.argument(0), nullptr);
    return jsc_value_new_undefined(ctx);
}

// A read-write property and the names of its two hidden methods.
struct AccessorNames {
    std::string name, getter, setter;
};

// Defines each property on the prototype of `constructor`, in order, as an accessor
// over its two methods.
void defineAccessors(JSCContext* ctx, JSCValue* constructor, const std::vector<AccessorNames>& accessors);

template <typename T>
std::shared_ptr<T> defaultFactory() {
    return std::make_shared<T>();
}

gpointer refusingConstructor(GPtrArray* args, gpointer jsName);

}  // namespace binding

// The names of a member's parameters, in order, one for each argument it takes:
//   "hour"           a parameter whose type the bound member declares;
//   "repeats?"       one a script may leave out although its type does not say so
//                    (a raw JSCValue* the member checks itself);
//   "title: string"  one the member reads itself (through its CallContext, or as a raw
//                    JSCValue*), with the type it accepts in the notation of
//                    BridgeDeclarations.h ("url?: string" when optional).
// A parameter of type std::optional<T> is optional without the "?".
using ParameterNames = std::initializer_list<const char*>;

template <typename T>
class ClassBuilder {
public:
    // Registers the class `jsName` in `ctx`.
    ClassBuilder(JSCContext* ctx, const std::string& jsName)
        : context_(ctx), jsName_(jsName), class_(ClassRegistry::of(ctx).registerClass(T::className, jsName)) {
        if (auto* observer = bridgeDeclarationObserver()) observer->bridgeClassDeclared(T::className, jsName);
    }

    // `new X(...)` calls Factory, a static function returning std::shared_ptr<T>.
    template <auto Factory = &binding::defaultFactory<T>>
    ClassBuilder& constructor(ParameterNames parameters = {}) {
        constructor_ = js::adopt(jsc_class_add_constructor_variadic(
            class_, nullptr, G_CALLBACK((&binding::constructorCallback<T, Factory>)), nullptr, nullptr, G_TYPE_POINTER));
        report<Factory>(BridgeMemberDeclaration::Kind::constructor, "constructor", false, parameters);
        return *this;
    }

    template <auto Method>
    ClassBuilder& method(const char* name, ParameterNames parameters = {}) {
        jsc_class_add_method_variadic(class_, name, G_CALLBACK((&binding::instanceMethod<T, Method>)), nullptr, nullptr,
                                      JSC_TYPE_VALUE);
        report<Method>(BridgeMemberDeclaration::Kind::method, name, false, parameters);
        return *this;
    }

    template <auto Function>
    ClassBuilder& staticMethod(const char* name, ParameterNames parameters = {}) {
        statics_.push_back({name, G_CALLBACK((&binding::staticFunction<Function>))});
        report<Function>(BridgeMemberDeclaration::Kind::staticMethod, name, false, parameters);
        return *this;
    }

    template <auto Getter, auto Setter = nullptr>
    ClassBuilder& property(const char* name) {
        if constexpr (std::is_same_v<decltype(Setter), std::nullptr_t>) {
            jsc_class_add_property(class_, name, JSC_TYPE_VALUE, G_CALLBACK((&binding::propertyGetter<T, Getter>)),
                                   nullptr, nullptr, nullptr);
        } else {
            // A class property's setter receives the script value through a GValue of the
            // property's type, and JavaScriptCore cannot pass a bridge instance that way
            // ("wrapped object is not a GObject"). Read-write properties therefore run as
            // two hidden methods behind an accessor on the prototype, which see raw values.
            std::string getter = std::string("_velmora_get_") + name, setter = std::string("_velmora_set_") + name;
            jsc_class_add_method_variadic(class_, getter.c_str(), G_CALLBACK((&binding::accessorGetter<T, Getter>)),
                                          nullptr, nullptr, JSC_TYPE_VALUE);
            jsc_class_add_method_variadic(class_, setter.c_str(), G_CALLBACK((&binding::accessorSetter<T, Setter>)),
                                          nullptr, nullptr, JSC_TYPE_VALUE);
            accessors_.push_back({name, getter, setter});
        }
        report<Getter>(BridgeMemberDeclaration::Kind::property, name, !std::is_same_v<decltype(Setter), std::nullptr_t>);
        return *this;
    }

    // The constructor function scripts see, with the static members on it. A class
    // without a declared constructor refuses `new`.
    JSValueRef finish() {
        if (!constructor_) {
            constructor_ = js::adopt(jsc_class_add_constructor_variadic(
                class_, nullptr, G_CALLBACK(binding::refusingConstructor), g_strdup(jsName_.c_str()), g_free,
                G_TYPE_POINTER));
        }
        binding::defineAccessors(context_, constructor_.get(), accessors_);
        accessors_.clear();
        for (const auto& s : statics_) {
            JSValueRef fn = js::adopt(
                jsc_value_new_function_variadic(context_, s.name, s.callback, nullptr, nullptr, JSC_TYPE_VALUE));
            // Defined rather than assigned: a static named like a function's own
            // read-only properties ("name", "length") must still replace them.
            jsc_value_object_define_property_data(
                constructor_.get(), s.name,
                static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_WRITABLE), fn.get());
        }
        statics_.clear();
        return constructor_;
    }

    JSCContext* context() const { return context_; }
    JSCClass* jscClass() const { return class_; }

private:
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

    struct Static {
        const char* name;
        GCallback callback;
    };
    JSCContext* context_;
    std::string jsName_;
    JSCClass* class_;
    JSValueRef constructor_;
    std::vector<Static> statics_;
    std::vector<binding::AccessorNames> accessors_;
};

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
