#include "VelmoraKit/runtime/Bridge.h"

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

std::vector<BridgeDescriptor>& registry() {
    static std::vector<BridgeDescriptor> bridges;
    return bridges;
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
    auto& bridges = registry();
    auto position = std::upper_bound(bridges.begin(), bridges.end(), descriptor,
                                     [](const auto& a, const auto& b) { return lessIgnoringCase(a.className, b.className); });
    bridges.insert(position, std::move(descriptor));
}

std::vector<BridgeDescriptor> BridgeInstaller::registeredBridges() { return registry(); }

namespace {

JSCValuePropertyFlags globalFlags() {
    return static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE | JSC_VALUE_PROPERTY_ENUMERABLE |
                                              JSC_VALUE_PROPERTY_WRITABLE);
}

// Declares the class in `ctx` and makes its constructor the plain global of its name.
JSValueRef declareNow(JSCContext* ctx, const BridgeDescriptor& descriptor) {
    JSValueRef constructor = descriptor.declare(ctx, descriptor.jsName);
    JSValueRef global = js::adopt(jsc_context_get_global_object(ctx));
    jsc_value_object_define_property_data(global.get(), descriptor.jsName.c_str(), globalFlags(), constructor.get());
    return constructor;
}

const BridgeDescriptor* descriptorNamed(std::string_view className) {
    for (const auto& descriptor : registry())
        if (descriptor.className == className) return &descriptor;
    return nullptr;
}

}  // namespace

void BridgeInstaller::install(JSCContext* ctx, const BridgeDescriptor& descriptor) {
    descriptor.willInstall(ctx);
    declareNow(ctx, descriptor);
}

void BridgeInstaller::installAll(JSCContext* ctx) {
    // Every class's install hook runs now, for every context; the class itself is
    // declared when a script first reads its global (or a bridge first hands out an
    // instance of it). Declaring all classes up front would make every run pay for
    // classes it never uses.
    const auto& bridges = registry();
    JSValueRef names = js::adopt(jsc_value_new_array(ctx, G_TYPE_NONE));
    for (size_t i = 0; i < bridges.size(); ++i) {
        bridges[i].willInstall(ctx);
        jsc_value_object_set_property_at_index(names.get(), guint(i), js::string(ctx, bridges[i].jsName).get());
    }
    auto declare = +[](GPtrArray* args, gpointer) -> JSCValue* {
        JSCContext* current = jsc_context_get_current();
        JSCValue* index = args && args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, 0)) : nullptr;
        const auto& all = registry();
        if (!index || !jsc_value_is_number(index)) return jsc_value_new_undefined(current);
        const auto i = size_t(jsc_value_to_double(index));
        if (i >= all.size()) return jsc_value_new_undefined(current);
        if (JSCClass* existing = ClassRegistry::of(current).classNamed(all[i].className)) {
            (void)existing;  // declared already (a bridge handed out an instance first)
            return jsc_context_get_value(current, all[i].jsName.c_str());
        }
        return declareNow(current, all[i]).release();
    };
    JSValueRef declareFunction = js::adopt(
        jsc_value_new_function_variadic(ctx, "_velmora_declareBridge", G_CALLBACK(declare), nullptr, nullptr, JSC_TYPE_VALUE));
    JSValueRef defineLazy = js::runtimeFunction(
        ctx, "_velmora_defineBridgeGlobals",
        "(function(names, declare) { names.forEach((name, i) => Object.defineProperty(globalThis, name, {"
        "  get() { return declare(i) },"
        "  set(value) { Object.defineProperty(globalThis, name, {value: value, writable: true, configurable: true, enumerable: true}) },"
        "  configurable: true, enumerable: true })) })");
    js::adopt(jsc_value_function_call(defineLazy.get(), JSC_TYPE_VALUE, names.get(), JSC_TYPE_VALUE, declareFunction.get(),
                                      G_TYPE_NONE));
}

bool BridgeInstaller::ensureDeclared(JSCContext* ctx, std::string_view className) {
    if (ClassRegistry::of(ctx).classNamed(className)) return true;
    const BridgeDescriptor* descriptor = descriptorNamed(className);
    if (!descriptor) return false;
    declareNow(ctx, *descriptor);
    return true;
}

}  // namespace velmora
