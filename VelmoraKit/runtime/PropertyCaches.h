#pragma once
// Where a script object keeps property values so that reading them again costs no call
// into native code: fixed values as own data properties, live values by generation,
// numbers read in place from the instance, and values a bridge hands over in bulk.

#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/MemberCallbacks.h"

#include <jsc/jsc.h>

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace velmora {

namespace binding {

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

}  // namespace binding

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

}  // namespace velmora
