/*
 * Registers four static methods that each take one message; their bodies ignore it and throw a
 * LocalizedError with one shared text, so a call leaves through the exception and returns nothing
 * to its caller.
 */
#include "VelmoraKit/bridges/ConsoleBridge.h"

namespace velmora {

void ConsoleBridge::declare(ClassBuilder<ConsoleBridge>& c) {
    c.staticMethod<&ConsoleBridge::log>("log", {"message"})
        .staticMethod<&ConsoleBridge::warn>("warn", {"message"})
        .staticMethod<&ConsoleBridge::error>("error", {"message"})
        .staticMethod<&ConsoleBridge::logError>("logError", {"message"});
}

void ConsoleBridge::log(OwnedValue) { throw LocalizedError(kDocumentationOnlyMessage); }
void ConsoleBridge::warn(OwnedValue) { throw LocalizedError(kDocumentationOnlyMessage); }
void ConsoleBridge::error(OwnedValue) { throw LocalizedError(kDocumentationOnlyMessage); }
void ConsoleBridge::logError(OwnedValue) { throw LocalizedError(kDocumentationOnlyMessage); }

}  // namespace velmora
