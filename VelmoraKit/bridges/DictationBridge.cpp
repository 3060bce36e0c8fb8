#include "VelmoraKit/bridges/DictationBridge.h"

#include "VelmoraKit/bridges/CurrentLocale.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

namespace velmora {

VELMORA_INSTALL_BRIDGE(DictationBridge)

Promise<std::string> DictationBridge::start(JSCValue* localeValue) {
    Promise<std::string> promise;
    std::string identifier;
    if (jsc_value_is_undefined(localeValue) || jsc_value_is_null(localeValue)) {
        identifier = locale::currentIdentifier();
    } else {
        try {
            identifier = typeCheck<std::string>(localeValue);
        } catch (const std::exception& error) {
            promise.reject(error);
            return promise;
        }
    }
    auto hooks = ExecutorHooks::ofCurrentCall();
    if (!hooks) return promise;
    try {
        hooks->dictate(identifier, [promise](Result<std::string> result) { promise.complete(result); });
    } catch (const std::exception& error) {
        promise.reject(error);
    }
    return promise;
}

}  // namespace velmora
