#include "VelmoraKit/bridges/ConsoleBridge.h"

namespace velmora {

void ConsoleBridge::declare(ClassBuilder<ConsoleBridge>& c) {
    c.staticMethod<&ConsoleBridge::log>("log")
        .staticMethod<&ConsoleBridge::warn>("warn")
        .staticMethod<&ConsoleBridge::error>("error")
        .staticMethod<&ConsoleBridge::logError>("logError");
}

void ConsoleBridge::log(JSCValue*) { throw LocalizedError(kDocumentationOnlyMessage); }
void ConsoleBridge::warn(JSCValue*) { throw LocalizedError(kDocumentationOnlyMessage); }
void ConsoleBridge::error(JSCValue*) { throw LocalizedError(kDocumentationOnlyMessage); }
void ConsoleBridge::logError(JSCValue*) { throw LocalizedError(kDocumentationOnlyMessage); }

}  // namespace velmora
