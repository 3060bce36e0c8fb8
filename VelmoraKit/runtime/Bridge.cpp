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

void BridgeInstaller::install(JSCContext* ctx, const BridgeDescriptor& descriptor) {
    descriptor.willInstall(ctx);
    JSValueRef constructor = descriptor.declare(ctx, descriptor.jsName);
    jsc_context_set_value(ctx, descriptor.jsName.c_str(), constructor.get());
}

void BridgeInstaller::installAll(JSCContext* ctx) {
    for (const auto& descriptor : registry()) install(ctx, descriptor);
}

}  // namespace velmora
