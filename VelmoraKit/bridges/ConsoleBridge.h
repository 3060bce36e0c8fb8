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
    static void log(JSCValue* message);
    static void warn(JSCValue* message);
    static void error(JSCValue* message);
    static void logError(JSCValue* message);
};

}  // namespace velmora
