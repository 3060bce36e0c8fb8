#include "VelmoraKit/runtime/EngineAPI.h"

#include "VelmoraKit/runtime/EngineCheckRecord.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/EngineJSON.h"
#include "VelmoraKit/runtime/EngineString.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::engine {

Functions functions;

namespace {

// Versions of the engine whose value layout and GLib-layer functions were checked
// against the assumptions below, by reading its sources and by the canary.
struct Version {
    unsigned major, minor;
};
constexpr Version kCheckedVersions[] = {{2, 50}};

// The engine library this program was linked with, as it is loaded.
void* engineLibrary() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&jsc_context_new), &info) || !info.dli_fname) return nullptr;
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

// The exported names of the functions with C++ linkage (the GLib layer's, the machine's).
const char* exportedName(std::string_view name) {
    if (name == "jscContextGetJSContext") return "_Z22jscContextGetJSContextP11_JSCContext";
    if (name == "jscValueGetJSValue") return "_Z18jscValueGetJSValueP9_JSCValue";
    if (name == "jscContextGetOrCreateValue") return "_Z26jscContextGetOrCreateValueP11_JSCContextPK13OpaqueJSValue";
    if (name == "jscContextGetOrCreate") return "_Z21jscContextGetOrCreateP15OpaqueJSContext";
    if (name == "VMDrainMicrotasks") return "_ZN3JSC2VM15drainMicrotasksEv";
    return nullptr;
}

// Looks every function up; the name of the first missing one, else empty.
std::string lookUp(void* library) {
    std::string missing;
    auto find = [&](auto& pointer, const char* name, const char* exported) {
        void* found = library ? dlsym(library, exported) : nullptr;
        if (!found && missing.empty()) missing = name;
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(found);
    };
#define VELMORA_ENGINE_LOOK_UP(name) find(functions.name, #name, #name);
    VELMORA_ENGINE_C_FUNCTIONS(VELMORA_ENGINE_LOOK_UP)
#undef VELMORA_ENGINE_LOOK_UP
#define VELMORA_ENGINE_LOOK_UP(name) find(functions.name, #name, exportedName(#name));
    VELMORA_ENGINE_GLIB_FUNCTIONS(VELMORA_ENGINE_LOOK_UP)
#undef VELMORA_ENGINE_LOOK_UP
    return missing;
}

unsigned referencesOf(gpointer object) { return G_OBJECT(object)->ref_count; }

// The text of an engine string value, through the C API.
std::string engineString(JSContextRef ctx, JSValueRef value) {
    JSStringRef string = JSValueToStringCopy(ctx, value, nullptr);
    if (!string) return {};
    const unsigned short* units = JSStringGetCharactersPtr(string);
    std::u16string text(reinterpret_cast<const char16_t*>(units), JSStringGetLength(string));
    JSStringRelease(string);
    GCharPtr utf8(g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(text.data()), glong(text.size()), nullptr, nullptr,
                                  nullptr));
    return utf8 ? utf8.get() : "";
}

// Microtasks drained from inside a call that a script made run there, in their order:
// the first one's drain runs the second before the first goes on.
bool drainsInsideACall(JSCContext* ctx) {
    // A function of the GLib API, which keeps the engine's lock while it runs; one of
    // the C API lets go of it, and the machine must not drain without it.
    auto drain = +[](gpointer context) {
        VMDrainMicrotasks(JSContextGetGroup(jscContextGetJSContext(static_cast<JSCContext*>(context))));
    };
    GRef<JSCValue> drainNow(jsc_value_new_function(ctx, nullptr, G_CALLBACK(drain), ctx, nullptr, G_TYPE_NONE, 0), adopt);
    GRef<JSCValue> queue(jsc_context_evaluate(ctx,
                                              "(function (drainNow) { const order = [];"
                                              " Promise.resolve().then(() => { order.push(1); drainNow(); order.push(3) });"
                                              " Promise.resolve().then(() => { order.push(2) }); return order })",
                                              -1),
                         adopt);
    if (!drainNow || !queue || !jsc_value_is_function(queue.get())) return false;
    // The engine drains them as the call returns.
    GRef<JSCValue> order(jsc_value_function_call(queue.get(), JSC_TYPE_VALUE, drainNow.get(), G_TYPE_NONE), adopt);
    GCharPtr text(order ? jsc_value_to_json(order.get(), 0) : nullptr);
    return text && std::strcmp(text.get(), "[1,2,3]") == 0;
}

// A value made from JSON text reads back as that text.
bool parsesJSON(JSCContext* ctx) {
    constexpr const char* text = "{\"a\":[1,\"\u00fc\",null,true]}";
    GRef<JSCValue> parsed = jscContextGetOrCreateValue(ctx, js::engineValueFromJSON(ctx, text));
    GCharPtr again(parsed ? jsc_value_to_json(parsed.get(), 0) : nullptr);
    return again && std::strcmp(again.get(), text) == 0;
}

// A backtrace taken in a function a script called names the script's frame as
// "… at SOURCE_URL:LINE", innermost first (ScriptPosition.cpp reads the line there).
bool backtraceNamesTheLine(JSCContext* ctx) {
    static std::string trace;
    trace.clear();
    auto take = +[](JSContextRef c, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) -> JSValueRef {
        if (JSStringRef text = JSContextCreateBacktrace(c, 8)) {
            GCharPtr utf8(g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(JSStringGetCharactersPtr(text)),
                                          glong(JSStringGetLength(text)), nullptr, nullptr, nullptr));
            JSStringRelease(text);
            if (utf8) trace = utf8.get();
        }
        return JSValueMakeUndefined(c);
    };
    GRef<JSCValue> native =
        jscContextGetOrCreateValue(ctx, JSObjectMakeFunctionWithCallback(jscContextGetJSContext(ctx), nullptr, take));
    constexpr const char* source = "(function (native) {\n  native()\n})";
    GRef<JSCValue> caller(jsc_context_evaluate_with_source_uri(ctx, source, -1, "velmora-canary:", 1), adopt);
    if (!native || !caller || !jsc_value_is_function(caller.get())) return false;
    GRef<JSCValue>(jsc_value_function_call(caller.get(), JSC_TYPE_VALUE, native.get(), G_TYPE_NONE), adopt);
    std::string_view rest(trace);
    while (!rest.empty()) {
        const size_t stop = std::min(rest.find('\n'), rest.size());
        const std::string_view frame = rest.substr(0, stop);
        rest.remove_prefix(std::min(stop + 1, rest.size()));
        if (const size_t at = frame.rfind(" at "); at != std::string_view::npos && frame.substr(at + 4).starts_with("velmora-canary:"))
            return frame.front() == '#' && frame.substr(at + 4) == "velmora-canary::2";
    }
    return false;
}

// Objects of a class with native data and a finalizer, weak references to them, a
// proxy's target, and a typed array over native bytes, on a machine of their own: its
// end finalizes the object with its data still there and lets the bytes go. The first
// that fails, else empty.
std::string objectsHoldAsAssumed() {
    static int finalized, bytesReleased;
    static void* finalizedData;
    finalized = bytesReleased = 0;
    finalizedData = nullptr;
    static JSClassRef canaryClass = [] {
        JSClassDefinition definition;
        definition.attributes = kJSClassAttributeNoAutomaticPrototype;
        definition.className = "VelmoraCanary";
        definition.finalize = [](JSObjectRef object) {
            ++finalized;
            finalizedData = JSObjectGetPrivate(object);
        };
        return JSClassCreate(&definition);
    }();
    int data = 0;
    unsigned char bytes[4] = {1, 2, 3, 4};
    {
        GRef<JSCVirtualMachine> machine(jsc_virtual_machine_new(), adopt);
        GRef<JSCContext> owned(jsc_context_new_with_virtual_machine(machine.get()), adopt);
        JSCContext* ctx = owned.get();
        JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
        JSObjectRef object = canaryClass ? JSObjectMake(engineContext, canaryClass, &data) : nullptr;
        if (!object || JSObjectGetPrivate(object) != &data) return "objects with native data";
        JSContextGroupRef group = JSContextGetGroup(engineContext);
        JSWeakRef weak = JSWeakCreate(group, object);
        const bool found = weak && JSWeakGetObject(weak) == object;
        if (weak) JSWeakRelease(group, weak);
        if (!found) return "weak references";

        GRef<JSCValue> makeProxy(jsc_context_evaluate(ctx, "(function (t) { return new Proxy(t, {}) })", -1), adopt);
        GRef<JSCValue> target = jscContextGetOrCreateValue(ctx, object);
        GRef<JSCValue> proxy(makeProxy ? jsc_value_function_call(makeProxy.get(), JSC_TYPE_VALUE, target.get(), G_TYPE_NONE)
                                       : nullptr,
                             adopt);
        if (!proxy || !jsc_value_is_object(proxy.get())) return "proxy targets";
        if (JSObjectGetProxyTarget(const_cast<JSObjectRef>(jscValueGetJSValue(proxy.get()))) != object ||
            JSObjectGetProxyTarget(object) != nullptr)
            return "proxy targets";

        JSValueRef exception = nullptr;
        JSObjectRef array = JSObjectMakeTypedArrayWithBytesNoCopy(
            engineContext, kJSTypedArrayTypeUint8Array, bytes, sizeof bytes, [](void*, void*) { ++bytesReleased; }, nullptr,
            &exception);
        GRef<JSCValue> use(jsc_context_evaluate(ctx, "(function (a) { a[1] = 9; return a[0] + a[3] })", -1), adopt);
        GRef<JSCValue> wrapped = array ? jscContextGetOrCreateValue(ctx, array) : GRef<JSCValue>();
        GRef<JSCValue> sum(use && wrapped ? jsc_value_function_call(use.get(), JSC_TYPE_VALUE, wrapped.get(), G_TYPE_NONE)
                                          : nullptr,
                           adopt);
        if (!sum || jsc_value_to_int32(sum.get()) != 5 || bytes[1] != 9) return "typed arrays over native bytes";
    }
    if (finalized != 1 || finalizedData != &data) return "finalizers";
    if (bytesReleased != 1) return "typed arrays over native bytes";
    return {};
}

// What the runtime assumes of the internals, tried on a context of its own: the first
// assumption that fails, else empty.
std::string canary() {
    GRef<JSCContext> owned(jsc_context_new(), adopt);
    JSCContext* ctx = owned.get();
    JSGlobalContextRef engineContext = jscContextGetJSContext(ctx);
    if (!engineContext) return "no engine context behind a JSCContext";

    // The context back from its engine context: the same object, with one reference
    // more while the returned holder lives and none after (the holder convention).
    const unsigned before = referencesOf(ctx);
    {
        GRef<JSCContext> again = jscContextGetOrCreate(engineContext);
        if (again.get() != ctx || referencesOf(ctx) != before + 1) return "contexts";
    }
    if (referencesOf(ctx) != before) return "contexts";
    if (!drainsInsideACall(ctx)) return "draining microtasks";
    if (!parsesJSON(ctx)) return "values from JSON";
    if (!backtraceNamesTheLine(ctx)) return "backtraces";
    if (std::string failed = objectsHoldAsAssumed(); !failed.empty()) return failed;

    JSLock(engineContext);
    struct Unlock {
        JSContextRef ctx;
        ~Unlock() { JSUnlock(ctx); }
    } unlock{engineContext};

    // Values made by the GLib API, read through the C API, and found again.
    struct Sample {
        const char* name;
        GRef<JSCValue> value;
        JSType kind;
    };
    GRef<JSCValue> object(jsc_value_new_object(ctx, nullptr, nullptr), adopt);
    jsc_value_object_set_property(object.get(), "canary", GRef<JSCValue>(jsc_value_new_number(ctx, 7), adopt).get());
    Sample samples[] = {
        {"numbers", GRef<JSCValue>(jsc_value_new_number(ctx, -2.75), adopt), kJSTypeNumber},
        {"numbers", GRef<JSCValue>(jsc_value_new_number(ctx, 123456), adopt), kJSTypeNumber},
        {"Booleans", GRef<JSCValue>(jsc_value_new_boolean(ctx, true), adopt), kJSTypeBoolean},
        {"Booleans", GRef<JSCValue>(jsc_value_new_boolean(ctx, false), adopt), kJSTypeBoolean},
        {"null", GRef<JSCValue>(jsc_value_new_null(ctx), adopt), kJSTypeNull},
        {"undefined", GRef<JSCValue>(jsc_value_new_undefined(ctx), adopt), kJSTypeUndefined},
        {"strings", GRef<JSCValue>(jsc_value_new_string(ctx, "canary \xC3\xBC \xF0\x9F\x90\xA6"), adopt), kJSTypeString},
        {"objects", object, kJSTypeObject},
    };
    for (const Sample& sample : samples) {
        JSValueRef value = jscValueGetJSValue(sample.value.get());
        if (JSValueGetType(engineContext, value) != sample.kind) return sample.name;
        switch (sample.kind) {
        case kJSTypeNumber:
            if (JSValueToNumber(engineContext, value, nullptr) != jsc_value_to_double(sample.value.get())) return sample.name;
            break;
        case kJSTypeBoolean:
            if (JSValueToBoolean(engineContext, value) != bool(jsc_value_to_boolean(sample.value.get()))) return sample.name;
            break;
        case kJSTypeString: {
            GCharPtr text(jsc_value_to_string(sample.value.get()));
            if (engineString(engineContext, value) != text.get()) return sample.name;
            break;
        }
        case kJSTypeObject:
            if (!JSValueIsObject(engineContext, value)) return sample.name;
            break;
        default:
            break;
        }
        // The one wrapper of the value, with one reference more while held.
        const unsigned held = referencesOf(sample.value.get());
        GRef<JSCValue> found = jscContextGetOrCreateValue(ctx, value);
        if (sample.kind == kJSTypeObject && (found.get() != sample.value.get() || referencesOf(found.get()) != held + 1))
            return sample.name;
        if (!found || jsc_value_get_context(found.get()) != ctx) return sample.name;
    }

    // Values made by the C API, read through the GLib API.
    GRef<JSCValue> number = jscContextGetOrCreateValue(ctx, JSValueMakeNumber(engineContext, 0.5));
    GRef<JSCValue> yes = jscContextGetOrCreateValue(ctx, JSValueMakeBoolean(engineContext, true));
    GRef<JSCValue> none = jscContextGetOrCreateValue(ctx, JSValueMakeNull(engineContext));
    GRef<JSCValue> nothing = jscContextGetOrCreateValue(ctx, JSValueMakeUndefined(engineContext));
    if (!number || !jsc_value_is_number(number.get()) || jsc_value_to_double(number.get()) != 0.5) return "numbers";
    if (!yes || !jsc_value_is_boolean(yes.get()) || !jsc_value_to_boolean(yes.get())) return "Booleans";
    if (!none || !jsc_value_is_null(none.get())) return "null";
    if (!nothing || !jsc_value_is_undefined(nothing.get())) return "undefined";
    JSStringRef text = JSStringCreateWithUTF8CString("canary \xC3\xBC");
    GRef<JSCValue> string = jscContextGetOrCreateValue(ctx, JSValueMakeString(engineContext, text));
    JSStringRelease(text);
    GCharPtr read(string ? jsc_value_to_string(string.get()) : nullptr);
    if (!read || std::strcmp(read.get(), "canary \xC3\xBC") != 0) return "strings";
    // Numbers, Booleans, undefined and null read and made from the values' own bits.
    if (!CallContext::valueBitsHold(engineContext)) return "immediate values";
    return {};
}

struct Decision {
    bool usable = false;
    std::string refusal;
    bool oneByteStrings = false;
};

// The checks that need no virtual machine: the environment, the functions and the
// version. Made once, so that asking before the first machine and deciding later look
// the functions up once.
const std::string& refusalWithoutAMachine() {
    static const std::string refusal = []() -> std::string {
        const char* forced = std::getenv("VELMORA_ENGINE_PUBLIC_API");
        if (forced && *forced && std::strcmp(forced, "0") != 0) return "VELMORA_ENGINE_PUBLIC_API is set";
        if (std::string missing = lookUp(engineLibrary()); !missing.empty()) return "the engine library has no " + missing;
        const unsigned major = jsc_get_major_version(), minor = jsc_get_minor_version();
        bool checked = false;
        for (const Version& version : kCheckedVersions)
            checked = checked || (version.major == major && version.minor == minor);
        if (!checked)
            return "the engine's version " + std::to_string(major) + "." + std::to_string(minor) +
                   " is not one the fast path was checked on";
        return {};
    }();
    return refusal;
}

// The file a loaded function was mapped from, empty when the loader cannot tell.
std::filesystem::path libraryOf(void* function) {
    Dl_info info{};
    if (!dladdr(function, &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

Decision decide() {
    if (const std::string& refusal = refusalWithoutAMachine(); !refusal.empty()) return {false, refusal};
    // The canary's verdict depends on the engine's library and this one alone: a pair
    // that passed before passes again (EngineCheckRecord.h).
    const std::string identity =
        libraryIdentity({libraryOf(reinterpret_cast<void*>(&jsc_context_new)), libraryOf(reinterpret_cast<void*>(&decide))});
    const auto record = defaultCheckRecord();
    if (!checkPassedFor(record, identity)) {
        if (std::string failed = canary(); !failed.empty())
            return {false, "the engine's canary for " + failed + " failed"};
        recordCheckPassed(record, identity);
    }
    return {true, {}, js::oneByteLayoutHolds()};
}

const Decision& decision() {
    static const Decision decided = [] {
        Decision made = decide();
        if (!made.usable) {
            // Not when a test asked for it: nothing is wrong then.
            if (made.refusal != "VELMORA_ENGINE_PUBLIC_API is set")
                std::fprintf(stderr, "Velmora: scripts run on the script engine's public API, more slowly: %s.\n",
                             made.refusal.c_str());
            functions = {};
        }
        return made;
    }();
    return decided;
}

}  // namespace

bool internalsUsable() { return decision().usable; }

const std::string& internalsRefusal() { return decision().refusal; }

bool oneByteStringsReadable() { return decision().oneByteStrings; }

bool refusedWithoutAMachine() { return !refusalWithoutAMachine().empty(); }

}  // namespace velmora::engine
