// `CallbackURL`: calls another app by the x-callback-url convention and settles when
// it calls back. The script names the target's base URL and adds query parameters;
// the call adds the four x-callback parameters that point back to this app and hands
// the URL to the run context, whose x-callback-url manager waits for the answer.

#include "VelmoraKit/core/URLEncoding.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

class CallbackURLBridgeError : public LocalizedError {
public:
    static CallbackURLBridgeError invalidBaseURL(const std::string& baseURL) {
        return CallbackURLBridgeError("Invalid base URL: " + baseURL);
    }
    static CallbackURLBridgeError reservedQueryParameterName(const std::string& name) {
        return CallbackURLBridgeError("The " + name + " query parameter name is reserved for Velmora. You should not add it yourself.");
    }
    static CallbackURLBridgeError cannotCreateURL() {
        return CallbackURLBridgeError("Cannot create url from base URL and added parameters.");
    }

private:
    using LocalizedError::LocalizedError;
};

class CallbackURLBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(CallbackURLBridge)
public:
    static void declare(ClassBuilder<CallbackURLBridge>& c) {
        c.constructor<&CallbackURLBridge::make>({"baseURL"})
            .method<&CallbackURLBridge::addParameter>("addParameter", {"name", "value"})
            .method<&CallbackURLBridge::open>("open")
            .method<&CallbackURLBridge::getURL>("getURL");
    }

    static std::shared_ptr<CallbackURLBridge> make(std::string baseURL) {
        auto bridge = std::make_shared<CallbackURLBridge>();
        bridge->baseURL_ = std::move(baseURL);
        return bridge;
    }

    // A name or value of another type raises its type error, yet the call goes on with
    // the empty text in its place.
    void addParameter(OrRaiseLater<std::string> name, OrRaiseLater<std::string> value) {
        std::string n = name.valueOr({}), v = value.valueOr({});
        // x-cancel is left to the script: its own comes before ours.
        if (n == "x-source" || n == "x-success" || n == "x-error") {
            value.raise();
            throw CallbackURLBridgeError::reservedQueryParameterName(n);
        }
        queryParameters_.emplace_back(std::move(n), std::move(v));
        name.raise();
        value.raise();
    }

    // Each call queues its own x-callback-url call with the parameters as they are now.
    Promise<std::map<std::string, std::string>> open() const {
        Promise<std::map<std::string, std::string>> promise;
        if (!url::isValidURIReference(baseURL_)) {
            promise.reject(CallbackURLBridgeError::invalidBaseURL(baseURL_));
            return promise;
        }
        auto url = fullURL();
        if (!url) {
            promise.reject(CallbackURLBridgeError::cannotCreateURL());
            return promise;
        }
        // Without a run context nothing opens and the promise stays pending.
        auto hooks = ExecutorHooks::ofCurrentCall();
        if (!hooks) return promise;
        try {
            hooks->openXCallbackURL(*url, [promise](Result<std::map<std::string, std::string>> result) {
                promise.complete(result);
            });
        } catch (const std::exception& error) {
            promise.reject(error);
        }
        return promise;
    }

    std::optional<std::string> getURL() const {
        if (!url::isValidURIReference(baseURL_)) return std::nullopt;
        return fullURL();
    }

private:
    // The base URL with its query replaced by the script's parameters and ours.
    std::optional<std::string> fullURL() const {
        auto items = queryParameters_;
        items.emplace_back("x-source", "Velmora");
        items.emplace_back("x-success", "velmora://x-callback-url/success");
        items.emplace_back("x-error", "velmora://x-callback-url/error");
        items.emplace_back("x-cancel", "velmora://x-callback-url/cancel");
        std::string url = url::replacingQuery(baseURL_, items);
        if (!url::isValidURIReference(url)) return std::nullopt;
        return url;
    }

    std::string baseURL_;
    std::vector<std::pair<std::string, std::string>> queryParameters_;
};

VELMORA_INSTALL_BRIDGE(CallbackURLBridge)

}  // namespace velmora
