#include "VelmoraKit/runtime/ClassRegistry.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/LocalizedError.h"

namespace velmora {

namespace {

constexpr const char* kNativeProbe = "__velmora_native__";
thread_local InstanceHolder* probedInstance = nullptr;

// The GLib API hands out no instance for a script object, only to a class's hooks. The
// probe is a delete of a name nothing defines: a hook on deletes is called only when
// something deletes, while a hook on reads would run for every property a script reads
// on a bridge object, its methods included, and make each read many times dearer.
// Deleting the probe name records the instance; the delete then goes on as on any
// object, so a script's own property of that name still goes when the script deletes it.
gboolean rootDeleteProperty(JSCClass*, JSCContext*, gpointer instance, const char* name) {
    if (name[0] == '_' && std::string_view(name) == kNativeProbe) probedInstance = static_cast<InstanceHolder*>(instance);
    return FALSE;
}

JSCClassVTable rootVTable = {.delete_property = rootDeleteProperty};

void destroyHolder(gpointer p) { delete static_cast<InstanceHolder*>(p); }

GQuark registryQuark() {
    static GQuark quark = g_quark_from_static_string("velmora-class-registry");
    return quark;
}

}  // namespace

ClassRegistry::ClassRegistry(JSCContext* ctx) : context_(ctx) {
    root_ = jsc_context_register_class(ctx, "VelmoraObject", nullptr, &rootVTable, destroyHolder);
}

ClassRegistry& ClassRegistry::of(JSCContext* ctx) {
    auto* registry = static_cast<ClassRegistry*>(g_object_get_qdata(G_OBJECT(ctx), registryQuark()));
    if (!registry) {
        registry = new ClassRegistry(ctx);
        g_object_set_qdata_full(G_OBJECT(ctx), registryQuark(), registry,
                                [](gpointer p) { delete static_cast<ClassRegistry*>(p); });
    }
    return *registry;
}

JSCClass* ClassRegistry::registerClass(std::string_view className, const std::string& jsName) {
    JSCClass* cls = jsc_context_register_class(context_, jsName.c_str(), root_, nullptr, destroyHolder);
    classes_[std::string(className)] = cls;
    return cls;
}

JSCClass* ClassRegistry::classNamed(std::string_view className) const {
    auto it = classes_.find(className);
    return it == classes_.end() ? nullptr : it->second;
}

JSValueRef ClassRegistry::wrap(const std::shared_ptr<BridgeObject>& object) {
    if (!object) return js::null(context_);
    JSCClass* cls = classNamed(object->bridgeClassName());
    // Installed bridge classes are declared on first use; an instance handed out
    // before the script touched its class declares it now.
    if (!cls && BridgeInstaller::ensureDeclared(context_, object->bridgeClassName())) cls = classNamed(object->bridgeClassName());
    if (!cls) throw LocalizedError("The class " + std::string(object->bridgeClassName()) + " is not available in this context.");
    JSValueRef wrapped = js::adopt(jsc_value_new_object(context_, new InstanceHolder{object}, cls));
    js::reportNativeMemory(context_, object->nativeMemoryCost());
    return wrapped;
}

std::shared_ptr<BridgeObject> ClassRegistry::instanceBehind(JSCValue* value) {
    probedInstance = nullptr;
    // The delete must not take anything from an object of a script's own: one that has
    // the probe name (own or inherited) is left alone and counts as no bridge object.
    if (jsc_value_object_has_property(value, kNativeProbe)) return nullptr;
    jsc_value_object_delete_property(value, kNativeProbe);
    InstanceHolder* holder = std::exchange(probedInstance, nullptr);
    return holder ? holder->object : nullptr;
}

}  // namespace velmora
