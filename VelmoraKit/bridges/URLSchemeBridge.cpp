// `URLScheme`: links on the app's own scheme that open or run the running script,
// and (deprecated) the query parameters the run was started with.

#include "VelmoraKit/core/URLEncoding.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"
#include "VelmoraKit/runtime/Arguments.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunScope.h"
#include "VelmoraKit/runtime/VelmoraJSContext.h"

#include <map>
#include <optional>
#include <string>

namespace velmora {

class URLSchemeBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(URLSchemeBridge)
public:
    static void declare(ClassBuilder<URLSchemeBridge>& c) {
        c.staticMethod<&URLSchemeBridge::allParameters>("allParameters")
            .staticMethod<&URLSchemeBridge::parameter>("parameter", {"name"})
            .staticMethod<&URLSchemeBridge::forOpeningScript>("forOpeningScript")
            .staticMethod<&URLSchemeBridge::forOpeningScriptSettings>("forOpeningScriptSettings")
            .staticMethod<&URLSchemeBridge::forRunningScript>("forRunningScript");
    }

    static std::map<std::string, std::string> allParameters(CallContext& call) {
        reportDeprecation("URLSchemeBridge.allParameters");
        return queryParameters(call.context());
    }

    // Every use is reported, a call with a name of another type too.
    static std::optional<std::string> parameter(CallContext& call, OrRaiseLater<std::string> name) {
        reportDeprecation("URLSchemeBridge.parameter(name)");
        auto parameters = queryParameters(call.context());
        auto found = parameters.find(*name);
        if (found == parameters.end()) return std::nullopt;
        return found->second;
    }

    static std::string forOpeningScript(CallContext& call) { return link(call.context(), "open", {}); }
    static std::string forOpeningScriptSettings(CallContext& call) { return link(call.context(), "open", "openSettings=true"); }
    static std::string forRunningScript(CallContext& call) { return link(call.context(), "run", {}); }

private:
    static void reportDeprecation(const std::string& apiName) {
        if (auto hooks = ExecutorHooks::ofCurrentCall()) hooks->logDeprecation(apiName, "1.3", std::string("Use args.queryParameters instead."));
    }

    // The link that runs or opens the running script.
    static std::string link(JSCContext* ctx, const std::string& action, const std::string& query) {
        auto scope = RunScope::of(ctx);
        return URLSchemeCreator::urlForScript(action, scope ? scope->scriptName : std::string(), query);
    }

    // The run's parameters, held by the run's main context (a module's context asks
    // the context that imported it).
    static std::map<std::string, std::string> queryParameters(JSCContext* ctx) {
        for (VelmoraJSContext* context = VelmoraJSContext::from(ctx); context; context = context->parent())
            if (context->arguments) return context->arguments->rawQueryParameters;
        return {};
    }
};

VELMORA_INSTALL_BRIDGE(URLSchemeBridge)

}  // namespace velmora
