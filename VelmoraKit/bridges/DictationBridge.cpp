/*
 * Starts a dictation in the requested or current locale and lets the run context's callback
 * complete the returned promise, which stays pending when there is no context.
 */
#include "VelmoraKit/bridges/DictationBridge.h"

#include "VelmoraKit/bridges/CurrentLocale.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

namespace velmora {

VELMORA_INSTALL_BRIDGE(DictationBridge)

Promise<std::string> DictationBridge::start(OrReject<std::optional<std::string>> locale) {
    Promise<std::string> promise;
    const std::string identifier = locale->has_value() ? **locale : locale::currentIdentifier();
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return promise;
    try {
        hooks->dictate(identifier, [promise](Result<std::string> result) { promise.complete(result); });
    } catch (const std::exception& error) {
        // A throw from dictate() becomes a rejection, so the script learns of it through the
        // promise.
        promise.reject(error);
    }
    return promise;
}

}  // namespace velmora
