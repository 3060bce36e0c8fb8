// A bridge library of its own, loaded only when a script first reads its global.

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

class ProbeBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ProbeBridge)
public:
    static inline int installCount = 0;
    static void willInstall(JSCContext*) { ++installCount; }
    static std::string answer() { return "probed " + std::to_string(installCount); }
    static void declare(ClassBuilder<ProbeBridge>& c) { c.staticMethod<&ProbeBridge::answer>("answer"); }
};

VELMORA_INSTALL_BRIDGE(ProbeBridge)

}  // namespace velmora
