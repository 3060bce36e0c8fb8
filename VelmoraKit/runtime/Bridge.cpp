#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/BridgeLibraries.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace velmora {

namespace {

// Registration happens while libraries load (static initialisers, possibly inside a
// script's first read of a global); reads copy under the same lock.
std::recursive_mutex& registryMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

std::vector<BridgeDescriptor>& registry() {
    static std::vector<BridgeDescriptor> bridges;
    return bridges;
}

// Globals whose classes live in bridge libraries, with the library's file name.
// Entries stay after loading: they tell which classes install on first use.
std::map<std::string, std::string, std::less<>>& deferredLibraries() {
    static std::map<std::string, std::string, std::less<>> libraries;
    return libraries;
}

bool lessIgnoringCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string BridgeInstaller::jsNameFor(std::string_view className, const char* explicitName) {
    if (explicitName) return explicitName;
    constexpr std::string_view suffix = "Bridge";
    if (className.size() >= suffix.size() && className.substr(className.size() - suffix.size()) == suffix)
        className.remove_suffix(suffix.size());
    return std::string(className);
}

void BridgeInstaller::registerBridge(BridgeDescriptor descriptor) {
    std::lock_guard lock(registryMutex());
    auto& bridges = registry();
    auto position = std::upper_bound(bridges.begin(), bridges.end(), descriptor,
                                     [](const auto& a, const auto& b) { return lessIgnoringCase(a.className, b.className); });
    bridges.insert(position, std::move(descriptor));
}

void BridgeInstaller::registerDeferred(std::string jsName, std::string library) {
    std::lock_guard lock(registryMutex());
    deferredLibraries().insert_or_assign(std::move(jsName), std::move(library));
}

std::vector<BridgeDescriptor> BridgeInstaller::registeredBridges() {
    std::lock_guard lock(registryMutex());
    return registry();
}

namespace {

JSCValuePropertyFlags globalFlags() {
    return static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE |
                                              JSC_VALUE_PROPERTY_WRITABLE);
}

// Runs a class's install hook in `ctx` unless it ran there already: installAll runs
// the hooks of the classes registered by then, and declareNow that of a class whose
// library loaded later, so each context runs each hook once, before it shows the class.
void runInstallHookOnce(JSCContext* ctx, const BridgeDescriptor& descriptor) {
    if (!descriptor.willInstall) return;
    using Ran = std::set<std::string_view>;
    static const GQuark quark = g_quark_from_static_string("velmora-install-hooks-ran");
    auto* ran = static_cast<Ran*>(g_object_get_qdata(G_OBJECT(ctx), quark));
    if (!ran) {
        ran = new Ran;
        g_object_set_qdata_full(G_OBJECT(ctx), quark, ran, [](gpointer set) { delete static_cast<Ran*>(set); });
    }
    if (!ran->insert(descriptor.className).second) return;
    descriptor.willInstall(ctx);
}

// Declares the class in `ctx` and makes its constructor the plain global of its name.
OwnedValue declareNow(JSCContext* ctx, const BridgeDescriptor& descriptor) {
    runInstallHookOnce(ctx, descriptor);
    OwnedValue constructor = descriptor.declare(ctx, descriptor.jsName);
    OwnedValue global = js::adopt(jsc_context_get_global_object(ctx));
    jsc_value_object_define_property_data(global.get(), descriptor.jsName.c_str(), globalFlags(), constructor.get());
    return constructor;
}

std::optional<BridgeDescriptor> descriptorNamed(std::string_view className) {
    std::lock_guard lock(registryMutex());
    for (const auto& descriptor : registry())
        if (descriptor.className == className) return descriptor;
    return std::nullopt;
}

std::optional<BridgeDescriptor> descriptorForGlobal(std::string_view jsName) {
    std::lock_guard lock(registryMutex());
    for (const auto& descriptor : registry())
        if (descriptor.jsName == jsName) return descriptor;
    return std::nullopt;
}

bool isDeferred(std::string_view jsName) {
    std::lock_guard lock(registryMutex());
    return deferredLibraries().contains(jsName);
}

// The folder the runtime library was loaded from: bridge libraries sit beside it, in
// the build tree and when installed alike.
std::string runtimeLibraryFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&runtimeLibraryFolder), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Loads the bridge library of a deferred global; its bridges register themselves as
// it loads. The library stays loaded for the life of the process. Returns the
// loader's complaint, empty on success.
std::string loadBridgeLibrary(std::string_view jsName) {
    std::string library;
    {
        std::lock_guard lock(registryMutex());
        auto found = deferredLibraries().find(jsName);
        if (found == deferredLibraries().end()) return "no bridge library provides it";
        library = found->second;
    }
    const std::string folder = runtimeLibraryFolder();
    const std::string path = folder.empty() ? library : folder + "/" + library;
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        const char* why = dlerror();
        return why ? why : "the library could not be loaded";
    }
    if (!descriptorForGlobal(jsName)) return library + " does not provide it";
    return {};
}

}  // namespace

void BridgeInstaller::installAll(JSCContext* ctx) {
    // The install hook of every class registered now runs now (a library loaded by an
    // earlier context may hold state its hook resets, such as queued changes); the class
    // itself is declared when a script first reads its global (or a bridge first hands
    // out an instance of it). Declaring all classes up front would make every run pay for
    // classes it never uses. Bridge libraries not loaded yet only name their globals
    // here; their classes run their hook when first declared (declareNow).
    const auto bridges = registeredBridges();
    std::set<std::string, std::less<>> globals;
    for (const auto& bridge : bridges) {
        runInstallHookOnce(ctx, bridge);
        globals.insert(bridge.jsName);
    }
    {
        std::lock_guard lock(registryMutex());
        for (const auto& [jsName, library] : deferredLibraries()) globals.insert(jsName);
    }
    OwnedValue names = js::adopt(jsc_value_new_array(ctx, G_TYPE_NONE));
    guint index = 0;
    for (const auto& name : globals) jsc_value_object_set_property_at_index(names.get(), index++, js::string(ctx, name).get());
    auto declare = +[](GPtrArray* args, gpointer) -> JSCValue* {
        JSCContext* current = jsc_context_get_current();
        JSCValue* nameValue = args && args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
        if (!nameValue || !jsc_value_is_string(nameValue)) return jsc_value_new_undefined(current);
        GCharPtr name(jsc_value_to_string(nameValue));
        auto descriptor = descriptorForGlobal(name.get());
        const bool deferred = isDeferred(name.get());
        if (!descriptor && deferred) {
            const std::string failure = loadBridgeLibrary(name.get());
            if (!failure.empty()) {
                const std::string message = "Could not load " + std::string(name.get()) + ": " + failure;
                jsc_context_throw(current, message.c_str());
                return jsc_value_new_undefined(current);
            }
            descriptor = descriptorForGlobal(name.get());
        }
        if (!descriptor) return jsc_value_new_undefined(current);
        if (ClassRegistry::of(current).classNamed(descriptor->className))
            // Declared already (a bridge handed out an instance first).
            return jsc_context_get_value(current, descriptor->jsName.c_str());
        return declareNow(current, *descriptor).release();
    };
    OwnedValue declareFunction = js::adopt(
        jsc_value_new_function_variadic(ctx, "_velmora_declareBridge", G_CALLBACK(declare), nullptr, nullptr, JSC_TYPE_VALUE));
    OwnedValue defineLazy = js::runtimeFunction(
        ctx, "_velmora_defineBridgeGlobals",
        "(function(names, declare) { for (let i = 0; i < names.length; i++) { const name = names[i];"
        "  Object.defineProperty(globalThis, name, {"
        "  get() { return declare(name) },"
        "  set(value) { Object.defineProperty(globalThis, name, {value: value, writable: true, configurable: true, enumerable: true}) },"
        "  configurable: true, enumerable: true }) } })");
    js::adopt(jsc_value_function_call(defineLazy.get(), JSC_TYPE_VALUE, names.get(), JSC_TYPE_VALUE, declareFunction.get(),
                                      G_TYPE_NONE));
}

std::string loadBridgeLibraryOf(std::string_view jsName) { return loadBridgeLibrary(jsName); }

bool BridgeInstaller::ensureDeclared(JSCContext* ctx, std::string_view className) {
    if (ClassRegistry::of(ctx).classNamed(className)) return true;
    auto descriptor = descriptorNamed(className);
    if (!descriptor) return false;
    declareNow(ctx, *descriptor);
    return true;
}

}  // namespace velmora
