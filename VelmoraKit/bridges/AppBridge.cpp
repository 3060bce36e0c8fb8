// `App`: the one thing a script may ask of the app itself, to step into the
// background. Outside the app (extensions, headless runs) there is no application
// object and the call does nothing; it never throws.

#include "VelmoraKit/core/SharedApplication.h"
#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

class AppBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(AppBridge)
public:
    static void declare(ClassBuilder<AppBridge>& c) { c.staticMethod<&AppBridge::close>("close"); }

    static void close() {
        if (auto application = SharedApplication::shared()) application->suspend();
    }
};

VELMORA_INSTALL_BRIDGE(AppBridge)

}  // namespace velmora
