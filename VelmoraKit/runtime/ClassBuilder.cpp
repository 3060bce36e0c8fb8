#include "VelmoraKit/runtime/ClassBuilder.h"

#include "VelmoraKit/runtime/EngineAPI.h"
#include "VelmoraKit/runtime/RuntimeValues.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace velmora {

namespace binding {

namespace {

// The accessors of read-write properties, with the values a bridge may hand over for
// its objects (rememberPropertyValues). They are kept in a weak map of this closure,
// which no script can see, list or change: each object maps to the names' columns
// (shared by one hand-over) and its row. A script assignment to any property of the
// object drops them, and from then on every read asks native code again. Nothing here
// calls a global or a prototype method a script could have replaced: the map's
// methods are bound before any script runs. (A map rather than a private field on each
// object: handing over a thousand objects' values costs a tenth as much.)
constexpr const char* kAccessorSource = R"JS((function () {
    const remembered = new WeakMap();
    const lookUp = WeakMap.prototype.get.bind(remembered);
    const keep = WeakMap.prototype.set.bind(remembered);
    const drop = WeakMap.prototype.delete.bind(remembered);
    const hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
    const defineOwn = Reflect.defineProperty;
    // The accessors call the native methods they were made with, not whatever the
    // object's own or inherited property of that name holds then; on an object of
    // another class (through Reflect.get, or a copied accessor) the native method raises
    // the TypeError a method called that way raises.
    const invoke = Function.prototype.call.bind(Function.prototype.call);
    // Until a bridge hands values over, reads skip the map.
    let handedOver = false;
    function define(p, n, getter, setter) {
        Object.defineProperty(p, n, { get() {
            const entry = handedOver ? lookUp(this) : undefined;
            if (entry !== undefined) {
                const k = entry[0][n], row = entry[1];
                if (k !== undefined && k < row.length) { const v = row[k]; if (v !== undefined) return v }
            }
            return invoke(getter, this);
        }, set(v) { drop(this); return invoke(setter, this, v) }, configurable: true, enumerable: true });
    }
    // Numbers of value objects, read straight from the native instance: each object
    // that read one natively maps to a Float64Array over its instance's numbers (which
    // the array keeps alive), so reads follow every change the native setters make,
    // whichever script object or proxy the change came through.
    const numbers = new WeakMap();
    const numbersOf = WeakMap.prototype.get.bind(numbers);
    const keepNumbers = WeakMap.prototype.set.bind(numbers);
    function defineNumber(p, n, i, getter, setter) {
        Object.defineProperty(p, n, { get() {
            const values = numbersOf(this);
            return values !== undefined ? values[i] : invoke(getter, this);
        }, set(v) { return invoke(setter, this, v) }, configurable: true, enumerable: true });
    }
    // Live values (system colours): each object that read one natively maps to the
    // generation of live values it was read in, then the values by index. A native
    // change of what they follow bumps the generation, which this context reads through
    // a typed array over its own copy of it; a kept value of another generation is read
    // again.
    const live = new WeakMap();
    const liveOf = WeakMap.prototype.get.bind(live);
    const keepLive = WeakMap.prototype.set.bind(live);
    const atomicLoad = Atomics.load;
    function defineLive(p, n, i, getter, generation) {
        Object.defineProperty(p, n, { get() {
            const entry = liveOf(this);
            if (entry !== undefined && entry[0] === atomicLoad(generation, 0)) { const v = entry[i + 1]; if (v !== undefined) return v }
            return invoke(getter, this, i);
        }, configurable: true, enumerable: false });
    }
    // A read-only property's getter is the native function itself (its setter null),
    // or, for a live one (an index given), an accessor over it. A read-write one is an
    // accessor over its two native functions, which only this closure holds; with an
    // index it reads that number of its object's instance.
    define.all = function (constructor, names, getters, setters, indices, generation) {
        const p = constructor.prototype;
        for (let k = 0; k < names.length; k++) {
            const index = indices[k];
            if (typeof setters[k] !== 'function') {
                if (index !== null && generation !== null) defineLive(p, names[k], index, getters[k], generation);
                else Object.defineProperty(p, names[k], { get: getters[k], configurable: true, enumerable: false });
            } else if (index !== null) {
                defineNumber(p, names[k], index, getters[k], setters[k]);
            } else {
                define(p, names[k], getters[k], setters[k]);
            }
        }
    };
    // Called by native getters only: on the script object itself, never on a proxy.
    define.keepNumbers = function (o, values) { keepNumbers(o, values) };
    define.keepLive = function (o, i, v, g) {
        let entry = liveOf(o);
        if (entry === undefined || entry[0] !== g) { entry = [g]; keepLive(o, entry) }
        entry[i + 1] = v;
    };
    define.remember = function (objects, names, rows) {
        handedOver = true;
        const columns = { __proto__: null };
        for (let k = 0; k < names.length; k++) columns[names[k]] = k;
        for (let i = 0; i < objects.length && i < rows.length; i++) {
            const o = objects[i], row = rows[i];
            if (!row || typeof o !== 'object' || o === null) continue;
            keep(o, [columns, row]);
        }
    };
    // Gives an object whose values can never change an own data property, which the
    // engine reads without calling the native getter; never over an own property of
    // the script's, and nothing (no error either) on an object that takes none.
    // Only on an object of the bridge class itself: on an object of a script's subclass
    // the value would hide a getter the subclass puts in the class's place.
    define.fix = function (o, n, v) {
        if (isBridgePrototype(prototypeOf(o)) && !hasOwn(o, n))
            defineOwn(o, n, { value: v, writable: false, enumerable: false, configurable: true });
    };
    // Bridge classes are plain classes of plain objects, whose properties the engine
    // reads through its caches. A constructor hands its arguments to the native one,
    // whose object it answers (or which refuses `new`). The prototypes are
    // held here for good, by the index the registry gave each class: native code makes
    // objects of them (define.instance) even after a script dropped the constructor.
    // A script class may extend a bridge class (`class A extends ListWidget`): its
    // `super()` call comes here with the subclass as new.target, and the object made,
    // with its native instance, takes the prototype of the subclass, so that it is an A
    // with A's members and the bridge's native behaviour.
    const create = Object.create, apply = Reflect.apply, toStringTag = Symbol.toStringTag;
    const setPrototypeOf = Reflect.setPrototypeOf, prototypeOf = Reflect.getPrototypeOf;
    const prototypes = { __proto__: null };
    const bridgePrototypes = new WeakSet();
    const isBridgePrototype = WeakSet.prototype.has.bind(bridgePrototypes);
    const noteBridgePrototype = WeakSet.prototype.add.bind(bridgePrototypes);
    define.makeClass = function (name, construct, index) {
        const C = class { constructor() {
            const o = apply(construct, undefined, arguments);
            if (new.target !== C && typeof o === 'object' && o !== null) {
                // As the language takes the prototype of new.target: one that is no
                // object leaves the class's own.
                const p = new.target.prototype;
                if ((typeof p === 'object' && p !== null) || typeof p === 'function') setPrototypeOf(o, p);
            }
            return o;
        } };
        defineOwn(C, 'name', { __proto__: null, value: name, configurable: true });
        defineOwn(C.prototype, toStringTag, { __proto__: null, value: name, configurable: true });
        prototypes[index] = C.prototype;
        noteBridgePrototype(C.prototype);
        return C;
    };
    // Each object holds the native keeper of its instance in a private field, which no
    // script can see or reach, so that the instance lives as long as the object.
    class Keeping extends (class { constructor(o) { return o } }) {
        #keeper;
        constructor(o, keeper) { super(o); this.#keeper = keeper }
    }
    define.instance = function (index, keeper) { return new Keeping(create(prototypes[index]), keeper) };
    // Where calls come through the GLib API, which finds no object by its address and
    // hands a native function no `this`: each object also holds the number its
    // instance is known by, and each native function gets its `this` first.
    // A proxy holds no private field of its target's, and that API cannot see through
    // it: the target of every proxy the context's scripts make is noted (followProxies),
    // and idOf follows the notes as far as a revoked proxy or a depth no script means.
    const targets = new WeakMap();
    const targetOf = WeakMap.prototype.get.bind(targets);
    const noteTarget = WeakMap.prototype.set.bind(targets);
    class Numbered extends Keeping {
        #id;
        constructor(o, keeper, id) { super(o, keeper); this.#id = id }
        static idOf(o) {
            for (let depth = 0; depth < 64 && ((typeof o === 'object' && o !== null) || typeof o === 'function'); depth++) {
                if (#id in o) return o.#id;
                const target = targetOf(o);
                if (target === undefined || !define.usable(o)) return -1;
                o = target;
            }
            return -1;
        }
    }
    // Puts a Proxy in the global's place that makes the same proxies and notes their
    // targets; Proxy.revocable does the same.
    define.followProxies = function (global) {
        const Original = global.Proxy;
        if (typeof Original !== 'function') return;
        const construct = Reflect.construct, read = Reflect.get, originalRevocable = Original.revocable;
        const revocable = { revocable(target, handler) {
            const made = apply(originalRevocable, Original, [target, handler]);
            noteTarget(made.proxy, target);
            return made;
        } }.revocable;
        global.Proxy = new Original(Original, {
            construct(P, args, newTarget) { const proxy = construct(P, args, newTarget); noteTarget(proxy, args[0]); return proxy },
            get(P, name, receiver) { return name === 'revocable' ? revocable : read(P, name, receiver) },
        });
    };
    define.numbered = function (index, keeper, id) { return new Numbered(create(prototypes[index]), keeper, id) };
    define.idOf = Numbered.idOf;
    define.withThis = function (f, name) {
        return { [name]() {
            const a = [this];
            for (let i = 0; i < arguments.length; i++) defineOwn(a, i + 1, { __proto__: null, value: arguments[i], writable: true, enumerable: true, configurable: true });
            return apply(f, undefined, a);
        } }[name];
    };
    // Whether a proxy still stands for its target: a revoked one throws on every use.
    define.usable = function (proxy) { try { prototypeOf(proxy); return true } catch (e) { return false } };
    return define;
})())JS";

// The generation of live values, which native getters read. Scripts compare a copy of
// it of their own (liveGenerationArray): a script can write to a typed array it gets
// hold of, and must change no other context's reads that way.
std::atomic<uint32_t> liveGeneration{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free && sizeof(std::atomic<uint32_t>) == sizeof(uint32_t),
              "scripts read the generation as a plain 32-bit word");

// The copies scripts read, each freed with its typed array: the engine calls the
// array's deallocator when it collects the array, on the thread of its context, while
// liveValuesChanged may run on any thread; the lock keeps each copy alive while it is
// written.
struct LiveCopies {
    std::mutex lock;
    std::unordered_set<std::atomic<uint32_t>*> copies;
};
LiveCopies& liveCopies() {
    static auto* copies = new LiveCopies();  // never destroyed: arrays go until the last collection
    return *copies;
}

// A Uint32Array over a new copy of the generation, which scripts read with Atomics.load.
OwnedValue liveGenerationArray(JSCContext* ctx) {
    auto& live = liveCopies();
    auto* copy = new std::atomic<uint32_t>();
    {
        std::lock_guard guard(live.lock);
        copy->store(liveGeneration.load());
        live.copies.insert(copy);
    }
    engine::Value ignored = nullptr;
    // Without an array the deallocator has already run (the engine made the buffer first).
    engine::Object array = JSObjectMakeTypedArrayWithBytesNoCopy(
        jscContextGetJSContext(ctx), kJSTypedArrayTypeUint32Array, static_cast<void*>(copy), sizeof(uint32_t),
        [](void*, void* word) {
            auto* copy = static_cast<std::atomic<uint32_t>*>(word);
            auto& live = liveCopies();
            std::lock_guard guard(live.lock);
            live.copies.erase(copy);
            delete copy;
        },
        copy, &ignored);
    return array ? jscContextGetOrCreateValue(ctx, array) : js::null(ctx);
}

OwnedValue accessorDefinition(JSCContext* ctx) { return ClassRegistry::of(ctx).accessorDefinition(); }

}  // namespace

uint32_t liveValuesGeneration() { return liveGeneration.load(); }

namespace {

// The native constructor of a class that refuses `new`.
engine::Value refusingConstructor(engine::Context ctx, engine::Object function, engine::Object, size_t count,
                                  const engine::Value arguments[], engine::Value* exception) {
    CallContext call(ctx, nullptr, count, arguments);
    if (JSCContext* context = call.context()) {
        // Named as the class.
        const std::string name = CallContext::usesEngineInternals()
                                     ? js::toString(js::property(jscContextGetOrCreateValue(context, function).get(), "name").get())
                                     : CallContext::functionName();
        const std::string message = name + " is not a constructor.";
        jsc_context_throw_with_name(context, "TypeError", message.c_str());
    }
    return call.finish(call.undefined(), exception);
}

}  // namespace

OwnedValue defineClass(JSCContext* ctx, const BridgeClass* cls, engine::FunctionCallback construct) {
    OwnedValue nativeConstructor =
        CallContext::makeFunction(ctx, cls->jsName.c_str(), construct ? construct : refusingConstructor);
    OwnedValue makeClass = js::property(accessorDefinition(ctx).get(), "makeClass");
    OwnedValue constructor =
        js::adopt(jsc_value_function_call(makeClass.get(), G_TYPE_STRING, cls->jsName.c_str(), JSC_TYPE_VALUE,
                                          nativeConstructor.get(), G_TYPE_INT, cls->index, G_TYPE_NONE));
    if (!constructor || !jsc_value_is_function(constructor.get()))
        throw LocalizedError("The class " + cls->jsName + " could not be declared.");
    return constructor;
}

namespace {

// Defines what defineMembers defines, through the GLib API alone: the same accessors
// with no numbers or live values read in place.
void defineMembersThroughGLib(JSCContext* ctx, JSCValue* constructor, const std::vector<Member>& methods,
                              const std::vector<Property>& properties) {
    OwnedValue prototype = js::property(constructor, "prototype");
    auto defineMethod = [&](const std::string& name, engine::FunctionCallback callback) {
        OwnedValue function = CallContext::makeFunction(ctx, name.c_str(), callback);
        jsc_value_object_define_property_data(
            prototype.get(), name.c_str(),
            static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_WRITABLE), function.get());
    };
    for (const auto& method : methods) defineMethod(method.name, method.callback);
    if (properties.empty()) return;
    using List = std::unique_ptr<GPtrArray, decltype(&g_ptr_array_unref)>;
    auto newList = [] { return List(g_ptr_array_new_with_free_func(g_object_unref), &g_ptr_array_unref); };
    List names = newList(), getters = newList(), setters = newList(), indices = newList();
    auto add = [](GPtrArray* list, OwnedValue value) { g_ptr_array_add(list, value.release()); };
    for (const auto& property : properties) {
        add(names.get(), js::string(ctx, property.name));
        add(indices.get(), js::null(ctx));
        add(getters.get(), CallContext::makeFunction(ctx, "get", property.getter));
        add(setters.get(), property.setter ? CallContext::makeFunction(ctx, "set", property.setter) : js::null(ctx));
    }
    auto list = [&](GPtrArray* values) { return js::adopt(jsc_value_new_array_from_garray(ctx, values)); };
    OwnedValue all = js::property(accessorDefinition(ctx).get(), "all");
    OwnedValue nameList = list(names.get()), getterList = list(getters.get()), setterList = list(setters.get()),
               indexList = list(indices.get()), generation = js::null(ctx);
    js::adopt(jsc_value_function_call(all.get(), JSC_TYPE_VALUE, constructor, JSC_TYPE_VALUE, nameList.get(), JSC_TYPE_VALUE,
                                      getterList.get(), JSC_TYPE_VALUE, setterList.get(), JSC_TYPE_VALUE, indexList.get(),
                                      JSC_TYPE_VALUE, generation.get(), G_TYPE_NONE));
}

}  // namespace

void defineMembers(JSCContext* ctx, JSCValue* constructor, const std::vector<Member>& methods,
                   const std::vector<Property>& properties, const std::vector<Member>& statics) {
    for (const auto& s : statics) {
        OwnedValue fn = CallContext::makeFunction(ctx, s.name.c_str(), s.callback);
        // Defined rather than assigned: a static named like a function's own
        // read-only properties ("name", "length") must still replace them.
        jsc_value_object_define_property_data(
            constructor, s.name.c_str(),
            static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_WRITABLE), fn.get());
    }
    if (!CallContext::usesEngineInternals()) {
        defineMembersThroughGLib(ctx, constructor, methods, properties);
        return;
    }
    ::JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
    OwnedValue prototype = js::property(constructor, "prototype");
    auto makeFunction = [&](const char* name, engine::FunctionCallback callback) {
        ::JSStringRef functionName = JSStringCreateWithUTF8CString(name);
        engine::Object function = JSObjectMakeFunctionWithCallback(engineContext, functionName, callback);
        JSStringRelease(functionName);
        return function;
    };
    auto defineMethod = [&](const std::string& name, engine::FunctionCallback callback) {
        ::JSStringRef key = JSStringCreateWithUTF8CString(name.c_str());
        JSObjectSetProperty(engineContext, const_cast<engine::Object>(jscValueGetJSValue(prototype.get())), key,
                            makeFunction(name.c_str(), callback), kJSPropertyAttributeDontEnum, nullptr);
        JSStringRelease(key);
    };
    for (const auto& method : methods) defineMethod(method.name, method.callback);

    // Properties: each read-only one an accessor whose getter is the native function,
    // each read-write one an accessor over its two native functions, all defined in one
    // call: each call into the engine through the GLib API boxes its arguments and costs
    // far more than defining one accessor.
    // Held as wrappers until the definition is done: the engine only sees values on the
    // stack, not in these lists.
    std::vector<OwnedValue> names, getters, setters, indices;
    auto held = [&](engine::Value value) { return jscContextGetOrCreateValue(ctx, value); };
    bool hasLiveProperties = false;
    for (const auto& property : properties) {
        names.push_back(js::string(ctx, property.name));
        indices.push_back(property.index >= 0 ? held(JSValueMakeNumber(engineContext, property.index)) : js::null(ctx));
        hasLiveProperties = hasLiveProperties || (property.index >= 0 && !property.setter);
        getters.push_back(held(makeFunction("get", property.getter)));
        setters.push_back(property.setter ? held(makeFunction("set", property.setter)) : js::null(ctx));
    }
    if (!properties.empty()) {
        auto list = [&](const std::vector<OwnedValue>& values) {
            std::vector<engine::Value> raw;
            for (const auto& value : values) raw.push_back(jscValueGetJSValue(value.get()));
            return held(JSObjectMakeArray(engineContext, raw.size(), raw.data(), nullptr));
        };
        OwnedValue all = js::property(accessorDefinition(ctx).get(), "all");
        OwnedValue nameList = list(names), getterList = list(getters), setterList = list(setters), indexList = list(indices);
        OwnedValue generation = hasLiveProperties ? liveGenerationArray(ctx) : js::null(ctx);
        js::adopt(jsc_value_function_call(all.get(), JSC_TYPE_VALUE, constructor, JSC_TYPE_VALUE, nameList.get(),
                                          JSC_TYPE_VALUE, getterList.get(), JSC_TYPE_VALUE, setterList.get(), JSC_TYPE_VALUE,
                                          indexList.get(), JSC_TYPE_VALUE, generation.get(), G_TYPE_NONE));
    }
}

}  // namespace binding

namespace {
// Where the closure of the accessors is kept on the GLib path, among the runtime values
// (RuntimeValues.h): the registry may hold no script value of its own context, which
// would then never be freed.
constexpr const char* kDefinitionName = "binding";
}  // namespace

OwnedValue ClassRegistry::accessorDefinition() {
    if (!global_) {
        OwnedValue kept = js::runtimeValue(context_, kDefinitionName);
        if (js::isFunction(kept.get())) return kept;
        // Strict, so that its accessors and wrappers call native functions in tail
        // position: a native error then takes the position of the script's own call,
        // as it does where the script calls the native function itself.
        OwnedValue made = js::evaluateRuntimeSource(context_, std::string("'use strict';\n") + binding::kAccessorSource);
        if (!made || !js::isFunction(made.get())) return nullptr;
        js::keepRuntimeValue(context_, kDefinitionName, made.get());
        OwnedValue global = js::adopt(jsc_context_get_global_object(context_));
        OwnedValue follow = js::property(made.get(), "followProxies");
        OwnedValue ignored = js::adopt(jsc_value_function_call(follow.get(), JSC_TYPE_VALUE, global.get(), G_TYPE_NONE));
        return made;
    }
    // Compiled once per context, not once per class.
    if (!definition_) {
        OwnedValue made = js::evaluateRuntimeSource(context_, binding::kAccessorSource);
        if (!made || !js::isFunction(made.get())) return nullptr;
        definition_ = const_cast<engine::Object>(jscValueGetJSValue(made.get()));
        JSValueProtect(global_, definition_);
    }
    return jscContextGetOrCreateValue(context_, definition_);
}

engine::Object ClassRegistry::accessorFunction(AccessorFunction which) {
    static const char* const names[] = {"fix", "keepLive", "keepNumbers", "instance", "usable"};
    static_assert(std::size(names) == std::tuple_size_v<decltype(functions_)>);
    engine::Object& function = functions_[size_t(which)];
    if (function) return function;
    OwnedValue definition = accessorDefinition();
    if (!definition) return nullptr;
    OwnedValue made = js::property(definition.get(), names[size_t(which)]);
    if (!made || !js::isFunction(made.get())) return nullptr;
    function = const_cast<engine::Object>(jscValueGetJSValue(made.get()));
    JSValueProtect(global_, function);
    return function;
}

void liveValuesChanged() {
    // Under the lock, so that copies always end at the last generation.
    auto& live = binding::liveCopies();
    std::lock_guard guard(live.lock);
    const uint32_t generation = binding::liveGeneration.fetch_add(1) + 1;
    for (auto* copy : live.copies) copy->store(generation);
}

void rememberPropertyValues(JSCContext* ctx, JSCValue* objects, const std::string& namesJSON, const std::string& rowsJSON) {
    // Only a speed-up: whatever goes wrong here leaves the objects reading natively,
    // and raises nothing in the script.
    jsc_context_push_exception_handler(
        ctx, [](JSCContext* c, JSCException*, gpointer) { jsc_context_clear_exception(c); }, nullptr, nullptr);
    OwnedValue remember = js::property(binding::accessorDefinition(ctx).get(), "remember");
    OwnedValue names = js::adopt(jsc_value_new_from_json(ctx, namesJSON.c_str()));
    OwnedValue rows = js::adopt(jsc_value_new_from_json(ctx, rowsJSON.c_str()));
    if (js::isFunction(remember.get()) && names && rows && jsc_value_is_array(names.get()) && jsc_value_is_array(rows.get()))
        js::adopt(jsc_value_function_call(remember.get(), JSC_TYPE_VALUE, objects, JSC_TYPE_VALUE, names.get(), JSC_TYPE_VALUE,
                                          rows.get(), G_TYPE_NONE));
    jsc_context_pop_exception_handler(ctx);
}

}  // namespace velmora
