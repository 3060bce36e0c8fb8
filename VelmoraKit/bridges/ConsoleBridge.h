#pragma once
// The `console` interface declared as a class for documentation. Scripts use the
// prelude's `console` constant; this class is not installed, and if a script reaches
// it anyway its members raise an error instead of logging.

#include "VelmoraKit/runtime/ClassBuilder.h"

namespace velmora {

class ConsoleBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(ConsoleBridge)
public:
    static constexpr const char* jsName = "console";
    static constexpr const char* kDocumentationOnlyMessage = "This bridge exists or documentation purposes only.";

    static void declare(ClassBuilder<ConsoleBridge>& c);
    static void log(OwnedValue message);
    static void warn(OwnedValue message);
    static void error(OwnedValue message);
    static void logError(OwnedValue message);
};

}  // namespace velmora
