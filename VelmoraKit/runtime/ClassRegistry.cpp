#include "VelmoraKit/runtime/ClassRegistry.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <unordered_map>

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

// The instance behind each script object of a bridge class, by the object's address:
// how a call finds the instance it is made on in a few nanoseconds, without the
// engine, where the probe costs a microsecond. Every script object of a bridge class
// is entered when it is made (wrap, wrapNew) and left out when the engine releases its
// holder. The engine releases it some time after the object died: it queues the
// release when it sweeps the object's memory for reuse, before anything can be made
// there, and carries the queue out whenever its lock is let go of in full, which it
// does on entering every native function. So when a bridge function starts, no entry
// names an address whose object died and was replaced, and the objects the function is
// called on and with were all made before it started: an entry found for one of them
// is that object's. An object script code makes while the function runs (a getter the
// argument reading reaches) can land where a dead bridge object was before that
// object's release is carried out; the engine keeps the memory of its bridge objects
// and class prototypes apart from other objects', bridge objects are entered when made,
// and a prototype is only made by declaring a class, never by script code. Either way
// the instance found is alive: its holder goes only when its entry does.
// (A weak map of the engine confirmed each entry before; the engine never frees such
// maps, which cost every run some tens of bytes per bridge object.)
// Never destroyed: holders are released until the engine's very last collection.
struct Entry {
    InstanceHolder* holder;
    ClassRegistry* registry;
};
std::unordered_map<engine::Value, Entry>& knownInstances() {
    static auto* instances = new std::unordered_map<engine::Value, Entry>();
    return *instances;
}

void destroyHolder(gpointer p) {
    auto* holder = static_cast<InstanceHolder*>(p);
    if (holder->scriptObject) {
        auto& instances = knownInstances();
        if (auto found = instances.find(holder->scriptObject); found != instances.end() && found->second.holder == holder)
            instances.erase(found);
    }
    delete holder;
}

// The instance behind `value` found by the probe (see rootDeleteProperty): for an
// object with no entry, such as a proxy of a bridge object.
InstanceHolder* probe(JSCValue* value) {
    probedInstance = nullptr;
    // The delete must not take anything from an object of a script's own: one that has
    // the probe name (own or inherited) is left alone and counts as no bridge object.
    if (jsc_value_object_has_property(value, kNativeProbe)) return nullptr;
    jsc_value_object_delete_property(value, kNativeProbe);
    return std::exchange(probedInstance, nullptr);
}

GQuark registryQuark() {
    static GQuark quark = g_quark_from_static_string("velmora-class-registry");
    return quark;
}

}  // namespace

ClassRegistry::ClassRegistry(JSCContext* ctx) : context_(ctx) {
    root_ = jsc_context_register_class(ctx, "VelmoraObject", nullptr, &rootVTable, destroyHolder);
    CallContext::addContext(ctx);
}

ClassRegistry::~ClassRegistry() {
    CallContext::removeContext(context_);
    // Objects that outlive the registry are found by the probe from now on.
    std::erase_if(knownInstances(), [this](const auto& entry) { return entry.second.registry == this; });
}

void ClassRegistry::enter(engine::Value object, InstanceHolder* holder) {
    holder->scriptObject = object;
    knownInstances()[object] = {holder, this};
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
    JSValueRef wrapped = wrapNew(new InstanceHolder{object}, cls);
    js::reportNativeMemory(context_, object->nativeMemoryCost());
    return wrapped;
}

JSValueRef ClassRegistry::wrapNew(InstanceHolder* holder, JSCClass* cls) {
    JSValueRef wrapped = js::adopt(jsc_value_new_object(context_, holder, cls));
    enter(jscValueGetJSValue(wrapped.get()), holder);
    return wrapped;
}

std::shared_ptr<BridgeObject> ClassRegistry::instanceBehind(JSCValue* value) {
    if (!jsc_value_is_object(value)) return nullptr;
    InstanceHolder* holder = holderBehind(jsc_value_get_context(value), jscValueGetJSValue(value));
    return holder ? holder->object : nullptr;
}

InstanceHolder* ClassRegistry::holderBehind(JSCContext* ctx, engine::Value object) {
    auto& instances = knownInstances();
    if (auto found = instances.find(object); found != instances.end()) return found->second.holder;
    if (!JSValueIsObject(jscContextGetJSContext(ctx), object)) return nullptr;
    return probe(jscContextGetOrCreateValue(ctx, object).get());
}

}  // namespace velmora
