// A bridge class's install hook runs exactly once in every context, before any script
// there sees the class (the hooks of bridge libraries: BridgeLibraryTests.cpp).

#include "RuntimeTestSupport.h"
#include "tests/VelmoraKit/runtime/probe/InstallRecord.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace velmora {

// Installed with the runtime's own classes, so its hook runs when a context installs
// its bridges.
class HookProbeBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(HookProbeBridge)
public:
    static void willInstall(JSCContext* ctx) { InstallRecord::hookRan(ctx, className, "hook-probe-installs"); }
    static double installsHere(CallContext& call) { return InstallRecord::runsIn(call.context(), "hook-probe-installs"); }
    static bool declaredBeforeItsHook() { return InstallRecord::declaredFirst("hook-probe-installs"); }
    static void declare(ClassBuilder<HookProbeBridge>& c) {
        c.staticMethod<&HookProbeBridge::installsHere>("installsHere")
            .staticMethod<&HookProbeBridge::declaredBeforeItsHook>("declaredBeforeItsHook");
    }
};

VELMORA_INSTALL_BRIDGE(HookProbeBridge)

}  // namespace velmora

TEST(InstallHooks, RunOnceInEachContextBeforeItsClassIsSeen) {
    const auto folder = makeTempDir("install-hooks");
    // Read in a module's context before the main context reads it, and in one after.
    for (const char* name : {"before.js", "after.js"})
        writeFile(folder / name, "module.exports = HookProbe.installsHere() + ' ' + HookProbe.installsHere()");
    const std::string source = "log(importModule('before')); log(HookProbe.installsHere()); log(importModule('after'));"
                               "log(HookProbe.declaredBeforeItsHook())";
    for (int run = 1; run <= 2; ++run) {
        ScriptRun r;
        EXPECT_TRUE(r.run(source, Executor::FileInfo{folder / "main.js", folder, "main"})) << run;
        EXPECT_EQ(r.delegate.events,
                  (std::vector<std::string>{"log:1 1", "log:1", "log:1 1", "log:false", "end:nil"}))
            << run;
    }
}
