// `Safari`: opens a web address in the desktop's browser (`open`) or in the app's
// own browser window (`openInApp`, settled when that window is closed). The run
// context decides what is shown; this class only reads and checks the address.

#include "VelmoraKit/bridges/web/VelmoraWebViewConfiguration.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

namespace velmora {

class SafariBridgeError : public LocalizedError {
public:
    using LocalizedError::LocalizedError;
    static SafariBridgeError invalidURL(const std::string& text) { return SafariBridgeError("The URL is invalid: " + text); }
};

class SafariBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(SafariBridge)
public:
    static void declare(ClassBuilder<SafariBridge>& c) {
        c.staticMethod<&SafariBridge::openInApp>("openInApp", {"url", {"fullscreen", byDefault(true)}})
            .staticMethod<&SafariBridge::open>("open", {"url"});
    }

    static Promise<NullValue> openInApp(std::string url, Defaulted<bool> fullscreen) {
        Promise<NullValue> promise;
        checkURL(url);
        if (auto hooks = ExecutorHooks::ofCurrentCall())
            hooks->presentWebsite(url, true, fullscreen, [promise] { promise.resolve(NullValue{}); });
        return promise;
    }

    static void open(std::string url) {
        checkURL(url);
        if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->presentWebsite(url, false, false, nullptr);
    }

private:
    static void checkURL(const std::string& url) {
        if (!VelmoraWebViewConfiguration::isValidURL(url, false)) throw SafariBridgeError::invalidURL(url);
    }
};

VELMORA_INSTALL_BRIDGE(SafariBridge)

}  // namespace velmora
