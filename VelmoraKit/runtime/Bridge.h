#pragma once
// The bridge protocol and the installer of bridge classes.
//
// A bridge class (see ClassBuilder.h) becomes installable with one line in its
// source file:
//
//   VELMORA_INSTALL_BRIDGE(DataBridge)
//
// Optional static members of the class customise installation:
//   static constexpr const char* jsName = "Mail";      // default: class name without "Bridge"
//   static void willInstall(JSCContext* ctx);           // once per context, see below
//
// Every context of a run (the main context and each module's) installs all
// registered classes, in alphabetical order of class name without regard to case.
//
// Bridges over heavy libraries (HTTP, keychain, calendars…) live in bridge libraries
// of their own (`velmora_bridge_library` in VelmoraKit/CMakeLists.txt), which a
// process loads only when a script first reads one of their globals: a run that
// names none of them never pays for loading them.
//
// `willInstall` runs exactly once in each context, before any script of that context
// can see the class: when the context installs its bridges, for every class registered
// by then; for a class whose library loads later (in this context or another), just
// before the class is first declared in the context. It is the place to reset state an
// earlier context may have left behind (the contacts' queued changes).
// A bridge that hands out an instance of another class must live in the same
// library as that class, or below it.

#include "VelmoraKit/runtime/ClassBuilder.h"

#include <jsc/jsc.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct BridgeDescriptor {
    std::string_view className;
    std::string jsName;
    // Null for a class without an install hook: a no-op of its own in every bridge's code
    // would make each context's installation touch every bridge's pages.
    void (*willInstall)(JSCContext*);
    OwnedValue (*declare)(JSCContext*, const std::string& jsName);
};

class BridgeInstaller {
public:
    // The name scripts see for a class: its own jsName, else the class name with one
    // trailing "Bridge" removed.
    static std::string jsNameFor(std::string_view className, const char* explicitName = nullptr);

    static void registerBridge(BridgeDescriptor descriptor);
    // Names a global whose class lives in the bridge library `library` (a file name
    // in the folder of the runtime's own library), loaded when a script first reads it.
    static void registerDeferred(std::string jsName, std::string library);
    // The registered classes in installation order.
    static std::vector<BridgeDescriptor> registeredBridges();

    static void installAll(JSCContext* ctx);
    // Declares a registered class in `ctx` unless it is declared already; false when no
    // bridge class of that name is registered.
    static bool ensureDeclared(JSCContext* ctx, std::string_view className);
};

template <typename T>
BridgeDescriptor describeBridge() {
    const char* explicitName = nullptr;
    if constexpr (requires { T::jsName; }) explicitName = T::jsName;
    void (*hook)(JSCContext*) = nullptr;
    if constexpr (requires(JSCContext* c) { T::willInstall(c); }) hook = &T::willInstall;
    return BridgeDescriptor{T::className, BridgeInstaller::jsNameFor(T::className, explicitName), hook,
                            [](JSCContext* ctx, const std::string& name) { return declareClass<T>(ctx, name); }};
}

template <typename T>
struct BridgeRegistration {
    BridgeRegistration() { BridgeInstaller::registerBridge(describeBridge<T>()); }
};

}  // namespace velmora

#define VELMORA_INSTALL_BRIDGE(T) \
    static ::velmora::BridgeRegistration<T> velmoraBridgeRegistration_##T;
