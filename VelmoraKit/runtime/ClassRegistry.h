#pragma once
// The bridge classes registered in one JavaScriptCore context, attached to it.
//
// Every bridge class derives (on the script side) from one root class whose property
// hook reveals the native instance behind a script object; that is how a script
// value is read back as "the very instance" a bridge made.

#include "VelmoraKit/runtime/BridgeObject.h"
#include "VelmoraKit/runtime/CallContext.h"
#include "VelmoraKit/runtime/JSHelpers.h"

#include <jsc/jsc.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

struct OpaqueJSWeakObjectMap;

namespace velmora {

// What a script object of a bridge class holds: one reference to its instance, and
// the script object itself once it is known (see ClassRegistry::holderBehind).
struct InstanceHolder {
    std::shared_ptr<BridgeObject> object;
    engine::Value scriptObject = nullptr;
};

class ClassRegistry {
public:
    // The registry of `ctx`, created (with its root class) on first use.
    static ClassRegistry& of(JSCContext* ctx);

    // Registers a class under its JavaScript name; `className` is the native name used
    // to find the class when a native instance is handed to the script.
    JSCClass* registerClass(std::string_view className, const std::string& jsName);
    JSCClass* classNamed(std::string_view className) const;

    // The script object standing for `object` in this context (null for a null
    // pointer). Throws LocalizedError when its class is not installed here.
    JSValueRef wrap(const std::shared_ptr<BridgeObject>& object);
    // The script object for a new instance of the registered class `cls`, which then
    // holds `holder` (the constructor's).
    JSValueRef wrapNew(InstanceHolder* holder, JSCClass* cls);

    // The instance behind a script object of any registered class, or null.
    static std::shared_ptr<BridgeObject> instanceBehind(JSCValue* value);
    // The same for an object of the engine's C API, of a call in `ctx`.
    static InstanceHolder* holderBehind(JSCContext* ctx, engine::Value object);

    // The functions of the accessors' closure that native getters call, null when they
    // cannot be had:
    //   fix (object, name, value): gives an object an own fixed property
    //     (CallContext::keepOnInstance), defining nothing over an own property;
    //   keepLive (object, index, value, generation): keeps a live value
    //     (CallContext::keepLive);
    //   keepNumbers (object, array): lets an object read its number properties from a
    //     typed array (CallContext::keepNumbers).
    enum class AccessorFunction { fix, keepLive, keepNumbers };
    engine::Object accessorFunction(AccessorFunction which);

    ~ClassRegistry();
    ClassRegistry(const ClassRegistry&) = delete;
    ClassRegistry& operator=(const ClassRegistry&) = delete;

private:
    explicit ClassRegistry(JSCContext* ctx);
    void enter(engine::Value object, InstanceHolder* holder);
    JSCContext* context_;  // not owned: the context owns this registry
    // Holds the accessor functions weakly (accessorFunction); made on first
    // need, as the engine never frees it. Belongs to the context's global object.
    OpaqueJSWeakObjectMap* objects_ = nullptr;
    JSCClass* root_ = nullptr;
    std::map<std::string, JSCClass*, std::less<>> classes_;
};

}  // namespace velmora
