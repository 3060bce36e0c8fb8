#pragma once
// The native functions the engine calls for a bound class: its constructor, instance
// methods and property getters, property setters and static functions. Each reads its
// arguments (ArgumentReaders.h), calls the member, converts its result
// (ResultConversion.h) and turns a native failure into a script exception.

#include "VelmoraKit/runtime/ArgumentReaders.h"
#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/ClassRegistry.h"
#include "VelmoraKit/runtime/JSHelpers.h"
#include "VelmoraKit/runtime/ResultConversion.h"

#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace velmora::binding {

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
        return Apply<typename Traits::Args>::template call<Method>(call, [&](auto&&... a) -> decltype(auto) {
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

template <auto Function>
engine::Value staticFunction(engine::Context ctx, engine::Object, engine::Object, size_t count,
                             const engine::Value arguments[], engine::Value* exception) {
    using Traits = FunctionTraits<decltype(Function)>;
    CallContext call(ctx, nullptr, count, arguments);
    return guarded(call, exception, [&] {
        return invokeAndConvert<typename Traits::Return>(call, [&]() -> decltype(auto) {
            return Apply<typename Traits::Args>::template call<Function>(call, [](auto&&... a) -> decltype(auto) {
                return Function(std::forward<decltype(a)>(a)...);
            });
        });
    });
}

// The type of a setter's one parameter.
template <auto Setter>
using SetterValue = std::decay_t<std::tuple_element_t<0, typename FunctionTraits<decltype(Setter)>::Args>>;

template <typename T, auto Setter>
struct PropertyKey {};
// The default the declaration block gives a property whose setter takes Defaulted<V>
// (ClassBuilder::property with byDefault).
template <typename T, auto Setter>
using PropertyDefault = DeclaredDefaultValue<typename DefaultedValue<SetterValue<Setter>>::Value, PropertyKey<T, Setter>>;

// The new value of a property, as its setter takes it.
template <typename T, auto Setter>
auto readNewValue(CallContext& call) {
    using V = SetterValue<Setter>;
    if constexpr (DefaultedValue<V>::isDefaulted) {
        using Value = typename DefaultedValue<V>::Value;
        Lenient<Value> read = Reader<Lenient<Value>>::read(call, 0);
        return V{read ? std::move(*read) : PropertyDefault<T, Setter>::get()};
    } else {
        return Reader<V>::read(call, 0);
    }
}

// The setter of a read-write property: its one argument is the new value.
template <typename T, auto Setter>
engine::Value propertySetter(engine::Context ctx, engine::Object, engine::Object thisObject, size_t count,
                             const engine::Value arguments[], engine::Value* exception) {
    return onInstance<T>(ctx, thisObject, count, arguments, exception, [](CallContext& call, T* self) {
        auto newValue = readNewValue<T, Setter>(call);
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
        std::shared_ptr<T> object = Apply<typename Traits::Args>::template call<Factory>(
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

}  // namespace velmora::binding
