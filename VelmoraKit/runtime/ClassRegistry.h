#pragma once
// The bridge classes registered in one JavaScriptCore context, attached to it.
//
// A bridge class is a plain script class: a constructor and a prototype of ordinary
// objects, and each script object of it an ordinary object. The engine caches property
// lookups along such objects; on an object with native hooks it caches none, which
// made every read of a bridge property cost a full lookup. The native instance behind
// a script object is found by the object's address (holderBehind); the object keeps
// its instance alive through a hidden native keeper, freed with it.

#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/JSHelpers.h"

#include <jsc/jsc.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

struct OpaqueJSContext;
struct OpaqueJSWeak;

namespace velmora {

// What a script object of a bridge class holds: one reference to its instance, and
// the script object itself with a weak reference to it while the registry knows it by
// its address (see ClassRegistry::holderBehind).
struct InstanceHolder {
    std::shared_ptr<BridgeObject> object;
    engine::Value scriptObject = nullptr;
    OpaqueJSWeak* weakScriptObject = nullptr;
    // Where calls come through the GLib API: the number the script object holds, by
    // which the registry knows the holder.
    uint64_t id = 0;
};

// A class registered in a context (ClassRegistry::registerClass): its objects'
// prototype is the accessors' closure's by this index.
struct BridgeClass {
    std::string jsName;
    int index;
};

class ClassRegistry {
public:
    // The registry of `ctx`, created on first use.
    static ClassRegistry& of(JSCContext* ctx);

    // Registers a class under its JavaScript name; `className` is the native name used
    // to find the class when a native instance is handed to the script. Its objects can
    // be made once its script class is defined (binding::defineClass).
    const BridgeClass* registerClass(std::string_view className, const std::string& jsName);
    const BridgeClass* classNamed(std::string_view className) const;

    // The script object standing for `object` in this context (null for a null
    // pointer). Throws LocalizedError when its class is not installed here.
    OwnedValue wrap(const std::shared_ptr<BridgeObject>& object);
    // The script object for a new instance of the registered class `cls`, which then
    // holds `holder` (the constructor's, and from then on the object's: it is deleted
    // with the object, or at once when no object can be made, which throws
    // LocalizedError).
    engine::Value wrapNew(InstanceHolder* holder, const BridgeClass* cls);

    // The instance behind a script object of any registered class, or null.
    static std::shared_ptr<BridgeObject> instanceBehind(JSCValue* value);
    // The same for an object of the engine's C API, of a call in `ctx`. A proxy stands
    // for its target unless it was revoked (asking runs its getPrototypeOf trap).
    static InstanceHolder* holderBehind(JSCContext* ctx, engine::Value object);

    // The functions of the accessors' closure that native getters call, null when they
    // cannot be had:
    //   fix (object, name, value): gives an object an own fixed property
    //     (CallContext::keepOnInstance), defining nothing over an own property;
    //   keepLive (object, index, value, generation): keeps a live value
    //     (CallContext::keepLive);
    //   keepNumbers (object, array): lets an object read its number properties from a
    //     typed array (CallContext::keepNumbers);
    //   instance (class index, keeper): a new object of a bridge class, which holds
    //     its instance's native keeper (wrapNew);
    //   usable (proxy): whether a proxy was not revoked (holderBehind).
    enum class AccessorFunction { fix, keepLive, keepNumbers, instance, usable };
    engine::Object accessorFunction(AccessorFunction which);
    // The closure of the classes' accessors, these functions and the class maker, made
    // on first need; null when it cannot be made.
    OwnedValue accessorDefinition();

    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

private:
    explicit ClassRegistry(JSCContext* ctx);
    void enter(engine::Value object, InstanceHolder* holder);
    // wrapNew through the GLib API.
    OwnedValue wrapNumbered(InstanceHolder* holder, const BridgeClass* cls);
    static InstanceHolder* numberedHolderBehind(JSCContext* ctx, JSCValue* object);
    JSCContext* context_;  // not owned: the context owns this registry
    // Held until the registry is gone, which is after the context: the weak references
    // to script objects and the protected values below are let go of then, which needs
    // the engine and the context's global object.
    GRef<JSCVirtualMachine> machine_;
    OpaqueJSContext* global_ = nullptr;
    JSCClass* keeperClass_ = nullptr;  // owned by the context
    // The accessors' closure and the functions of it native code calls, protected from
    // collection while the registry lives; no script can reach them.
    engine::Object definition_ = nullptr;
    std::array<engine::Object, 5> functions_{};
    std::map<std::string, std::unique_ptr<BridgeClass>, std::less<>> classes_;
    size_t classCount_ = 0;
};

}  // namespace velmora
