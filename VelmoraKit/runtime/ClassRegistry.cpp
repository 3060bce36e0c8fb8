#include "VelmoraKit/runtime/ClassRegistry.h"

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/LocalizedError.h"

#include <unordered_map>

namespace velmora {

namespace {

// Deep enough for any proxy of a proxy a script means; a chain past it counts as no
// bridge object.
constexpr int kMaximumProxyDepth = 64;

// The instance behind each script object of a bridge class, by the object's address:
// how a call finds the instance it is made on in a few nanoseconds. Every script
// object of a bridge class is entered when it is made (wrapNew). An entry holds while
// its object lives: the object holds the keeper whose release deletes the holder and
// its entry, and the holder's weak reference tells when the object died before the
// keeper went (the engine releases keepers lazily, and may by then have put a new
// object where the dead one was). An entry of a dead object is left out where it is
// met, or replaced when a new bridge object takes its address.
// Invariant: a holder has a weak reference exactly while the map holds its entry.
// Never destroyed: keepers are released until the engine's very last collection.
struct Entry {
    InstanceHolder* holder;
    ClassRegistry* registry;
    JSContextGroupRef group;
};
std::unordered_map<engine::Value, Entry>& knownInstances() {
    static auto* instances = new std::unordered_map<engine::Value, Entry>();
    return *instances;
}

// Takes the holder out of the map (its entry is `found`), releasing its weak reference.
void leave(std::unordered_map<engine::Value, Entry>::iterator found) {
    InstanceHolder* holder = found->second.holder;
    JSWeakRelease(found->second.group, holder->weakScriptObject);
    holder->weakScriptObject = nullptr;
    knownInstances().erase(found);
}

bool alive(const InstanceHolder* holder, engine::Value object) {
    return holder->weakScriptObject && JSWeakGetObject(holder->weakScriptObject) == object;
}

bool usable(JSCContext* ctx, engine::Object proxy) {
    engine::Object ask = ClassRegistry::of(ctx).accessorFunction(ClassRegistry::AccessorFunction::usable);
    if (!ask) return false;
    JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
    engine::Value ignored = nullptr;
    engine::Value answer = JSObjectCallAsFunction(engineContext, ask, nullptr, 1, &proxy, &ignored);
    return answer && JSValueToBoolean(engineContext, answer);
}

// Called by the engine when it frees a keeper, which is after its script object died.
void releaseKeeper(JSObjectRef keeper) {
    auto* holder = static_cast<InstanceHolder*>(JSObjectGetPrivate(keeper));
    if (!holder) return;
    if (holder->weakScriptObject) {
        auto& instances = knownInstances();
        if (auto found = instances.find(holder->scriptObject); found != instances.end() && found->second.holder == holder)
            leave(found);
    }
    delete holder;
}

// The class of keepers: no prototype, no hooks, only the release.
JSClassRef keeperClass() {
    static JSClassRef cls = [] {
        JSClassDefinition definition;
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.className = "VelmoraInstance";
        definition.finalize = releaseKeeper;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// The engine's lock, held across the few calls that make one object.
class EngineLock {
public:
    explicit EngineLock(JSContextRef ctx) : context_(ctx) { JSLock(context_); }
    ~EngineLock() { JSUnlock(context_); }
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

private:
    JSContextRef context_;
};

// The holders of script objects made through the GLib API, by the number each object
// holds; an entry goes when the engine frees the object's keeper.
std::unordered_map<uint64_t, InstanceHolder*>& numberedInstances() {
    static auto* instances = new std::unordered_map<uint64_t, InstanceHolder*>();
    return *instances;
}

void releaseNumberedKeeper(gpointer data) {
    auto* holder = static_cast<InstanceHolder*>(data);
    numberedInstances().erase(holder->id);
    delete holder;
}

GQuark registryQuark() {
    static GQuark quark = g_quark_from_static_string("velmora-class-registry");
    return quark;
}

}  // namespace

ClassRegistry::ClassRegistry(JSCContext* ctx)
    : context_(ctx), machine_(jsc_context_get_virtual_machine(ctx)) {
    if (CallContext::usesEngineInternals()) {
        global_ = JSGlobalContextRetain(jscContextGetJSContext(ctx));
        CallContext::addContext(ctx);
    } else {
        keeperClass_ = jsc_context_register_class(ctx, "VelmoraInstance", nullptr, nullptr, releaseNumberedKeeper);
    }
}

ClassRegistry::~ClassRegistry() {
    // On the GLib path the objects' keepers go with the context.
    if (!global_) return;
    CallContext::removeContext(context_);
    // Objects that outlive the registry are bridge objects no more: calls on them find
    // no instance. Their weak references go now, while the engine still lives.
    auto& instances = knownInstances();
    for (auto it = instances.begin(); it != instances.end();) {
        auto next = std::next(it);
        if (it->second.registry == this) leave(it);
        it = next;
    }
    if (definition_) JSValueUnprotect(global_, definition_);
    for (engine::Object function : functions_)
        if (function) JSValueUnprotect(global_, function);
    JSGlobalContextRelease(global_);
}

void ClassRegistry::enter(engine::Value object, InstanceHolder* holder) {
    auto& instances = knownInstances();
    // An object that stood at this address died: a live one would still be here.
    if (auto found = instances.find(object); found != instances.end()) leave(found);
    holder->scriptObject = object;
    JSContextGroupRef group = JSContextGetGroup(jscContextGetJSContext(context_));
    holder->weakScriptObject = JSWeakCreate(group, const_cast<engine::Object>(object));
    instances.emplace(object, Entry{holder, this, group});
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

const BridgeClass* ClassRegistry::registerClass(std::string_view className, const std::string& jsName) {
    auto& cls = classes_[std::string(className)];
    cls = std::make_unique<BridgeClass>(BridgeClass{jsName, int(classCount_++)});
    return cls.get();
}

const BridgeClass* ClassRegistry::classNamed(std::string_view className) const {
    auto it = classes_.find(className);
    return it == classes_.end() ? nullptr : it->second.get();
}


OwnedValue ClassRegistry::wrap(const std::shared_ptr<BridgeObject>& object) {
    if (!object) return js::null(context_);
    const BridgeClass* cls = classNamed(object->bridgeClassName());
    // Installed bridge classes are declared on first use; an instance handed out
    // before the script touched its class declares it now.
    if (!cls && BridgeInstaller::ensureDeclared(context_, object->bridgeClassName())) cls = classNamed(object->bridgeClassName());
    if (!cls) throw LocalizedError("The class " + std::string(object->bridgeClassName()) + " is not available in this context.");
    OwnedValue wrapped = CallContext::usesEngineInternals()
                             ? jscContextGetOrCreateValue(context_, wrapNew(new InstanceHolder{object}, cls))
                             : wrapNumbered(new InstanceHolder{object}, cls);
    js::reportNativeMemory(context_, object->nativeMemoryCost());
    return wrapped;
}

OwnedValue ClassRegistry::wrapNumbered(InstanceHolder* holder, const BridgeClass* cls) {
    static uint64_t lastId = 0;
    OwnedValue make = cls ? js::property(accessorDefinition().get(), "numbered") : nullptr;
    if (!make || !js::isFunction(make.get())) {
        delete holder;
        throw LocalizedError("The class " + (cls ? cls->jsName : std::string()) + " is not available in this context.");
    }
    holder->id = ++lastId;
    numberedInstances()[holder->id] = holder;
    // From here the keeper owns the holder.
    OwnedValue keeper = js::adopt(jsc_value_new_object(context_, holder, keeperClass_));
    OwnedValue object = js::adopt(jsc_value_function_call(make.get(), G_TYPE_INT, cls->index, JSC_TYPE_VALUE, keeper.get(),
                                                          G_TYPE_DOUBLE, double(holder->id), G_TYPE_NONE));
    if (!object || !jsc_value_is_object(object.get()))
        throw LocalizedError("The class " + cls->jsName + " could not make an object.");
    return object;
}

InstanceHolder* ClassRegistry::numberedHolderBehind(JSCContext* ctx, JSCValue* object) {
    if (!object || !jsc_value_is_object(object)) return nullptr;
    OwnedValue idOf = js::property(ClassRegistry::of(ctx).accessorDefinition().get(), "idOf");
    if (!js::isFunction(idOf.get())) return nullptr;
    OwnedValue id = js::adopt(jsc_value_function_call(idOf.get(), JSC_TYPE_VALUE, object, G_TYPE_NONE));
    if (!id || !jsc_value_is_number(id.get())) return nullptr;
    const double number = jsc_value_to_double(id.get());
    if (!(number > 0)) return nullptr;
    auto found = numberedInstances().find(uint64_t(number));
    return found == numberedInstances().end() ? nullptr : found->second;
}

engine::Value ClassRegistry::wrapNew(InstanceHolder* holder, const BridgeClass* cls) {
    if (!CallContext::usesEngineInternals()) return CallContext::holdResult(wrapNumbered(holder, cls));
    JSGlobalContextRef engineContext = jscContextGetJSContext(context_);
    EngineLock lock(engineContext);
    engine::Object make = cls ? accessorFunction(AccessorFunction::instance) : nullptr;
    if (!make) {
        delete holder;
        throw LocalizedError("The class " + (cls ? cls->jsName : std::string()) + " is not available in this context.");
    }
    // From here the keeper owns the holder. Both stay on this stack, where the engine
    // finds them, until the object holds the keeper.
    engine::Object keeper = JSObjectMake(engineContext, keeperClass(), holder);
    const engine::Value arguments[] = {JSValueMakeNumber(engineContext, cls->index), keeper};
    engine::Value exception = nullptr;
    engine::Value object = JSObjectCallAsFunction(engineContext, make, nullptr, 2, arguments, &exception);
    // Only when the engine cannot go on (out of stack or memory), or the class was
    // never defined in this closure.
    if (!object || !JSValueIsObject(engineContext, object))
        throw LocalizedError("The class " + cls->jsName + " could not make an object.");
    enter(object, holder);
    return object;
}

std::shared_ptr<BridgeObject> ClassRegistry::instanceBehind(JSCValue* value) {
    if (!jsc_value_is_object(value)) return nullptr;
    if (!CallContext::usesEngineInternals()) {
        InstanceHolder* holder = numberedHolderBehind(jsc_value_get_context(value), value);
        return holder ? holder->object : nullptr;
    }
    InstanceHolder* holder = holderBehind(jsc_value_get_context(value), jscValueGetJSValue(value));
    return holder ? holder->object : nullptr;
}

InstanceHolder* ClassRegistry::holderBehind(JSCContext* ctx, engine::Value object) {
    // On the GLib path a call's values are the GLib API's (CallContext.cpp).
    if (!CallContext::usesEngineInternals())
        return numberedHolderBehind(ctx, reinterpret_cast<JSCValue*>(const_cast<engine::Object>(object)));
    auto& instances = knownInstances();
    for (int depth = 0; object && depth < kMaximumProxyDepth; ++depth) {
        if (auto found = instances.find(object); found != instances.end()) {
            if (alive(found->second.holder, object)) return found->second.holder;
            leave(found);
        }
        JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
        if (depth == 0 && !JSValueIsObject(engineContext, object)) return nullptr;
        auto proxy = const_cast<engine::Object>(object);
        object = JSObjectGetProxyTarget(proxy);
        // The engine keeps a revoked proxy's target.
        if (object && !usable(ctx, proxy)) return nullptr;
    }
    return nullptr;
}

}  // namespace velmora
