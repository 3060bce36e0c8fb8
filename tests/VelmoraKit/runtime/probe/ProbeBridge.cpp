// A bridge library of its own, loaded only when a script first reads its global.

#include "VelmoraKit/runtime/Bridge.h"
#include "tests/VelmoraKit/runtime/probe/InstallRecord.h"

namespace velmora {

class ProbeBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ProbeBridge)
public:
    static inline int installCount = 0;
    // Both counts rise on each run of the hook: if it runs once in each of two contexts, answer()
    // gives "probed 2" in either one, while installsHere() gives 1 in each.
    static void willInstall(JSCContext* ctx) {
        ++installCount;
        test::InstallRecord::hookRan(ctx, className, "probe-installs");
    }
    static std::string answer() { return "probed " + std::to_string(installCount); }
    static double installsHere(CallContext& call) { return test::InstallRecord::runsIn(call.context(), "probe-installs"); }
    // The flag is shared by all contexts and hookRan only ever sets it, so one early declaration
    // anywhere keeps it true.
    static bool declaredBeforeItsHook() { return test::InstallRecord::declaredFirst("probe-installs"); }
    static void declare(ClassBuilder<ProbeBridge>& c) {
        c.staticMethod<&ProbeBridge::answer>("answer")
            .staticMethod<&ProbeBridge::installsHere>("installsHere")
            .staticMethod<&ProbeBridge::declaredBeforeItsHook>("declaredBeforeItsHook");
    }
};

VELMORA_INSTALL_BRIDGE(ProbeBridge)

}  // namespace velmora
