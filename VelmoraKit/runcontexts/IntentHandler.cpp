#include "VelmoraKit/runcontexts/IntentHandler.h"

namespace velmora::intents {

IntentHandlerObject IntentHandler::handler(const Intent& intent) {
    if (std::holds_alternative<RunScriptIntent>(intent)) return std::make_shared<RunScriptIntentHandler>();
    if (std::holds_alternative<RunScriptWithArgumentsIntent>(intent)) return std::make_shared<RunScriptWithArgumentsIntentHandler>();
    if (std::holds_alternative<ParameterizedRunScriptIntent>(intent)) return std::make_shared<ParameterizedRunScriptIntentHandler>();
    if (std::holds_alternative<RunScriptInlineIntent>(intent)) return std::make_shared<RunScriptInlineIntentHandler>();
    if (std::holds_alternative<CreateFileBookmarkIntent>(intent)) return std::make_shared<CreateFileBookmarkIntentHandler>();
    if (std::holds_alternative<RefreshAllWidgetsIntent>(intent)) return std::make_shared<RefreshAllWidgetsIntentHandler>();
    throw UnsupportedIntentError(intentClassName(intent));
}

namespace {
// The platform asks for the bookmark only once both parameters resolved; an intent that
// does not resolve is answered as a failure without storing anything.
void handleBookmark(CreateFileBookmarkIntentHandler& handler, const CreateFileBookmarkIntent& intent,
                    const std::function<void(RunScriptIntentResponse)>& answer) {
    bool resolved = true;
    handler.resolveName(intent, [&](auto r) { resolved = resolved && r.result == ResolutionResult::success; });
    handler.resolveLocation(intent, [&](auto r) { resolved = resolved && r.result == ResolutionResult::success; });
    if (!resolved) {
        answer(RunScriptIntentResponse{5});
        return;
    }
    handler.handle(intent, [&](int code) { answer(RunScriptIntentResponse{code}); });
}
}  // namespace

void IntentHandler::handle(const Intent& intent, std::function<void(RunScriptIntentResponse)> completion) {
    auto object = handler(intent);
    // The completion keeps the handler alive until it has answered.
    std::visit([&](auto& h) {
        auto keep = h;
        auto answer = [keep, completion](RunScriptIntentResponse response) { completion(std::move(response)); };
        using H = typename std::decay_t<decltype(h)>::element_type;
        if constexpr (std::is_same_v<H, RunScriptIntentHandler>) h->handleRunScript(std::get<RunScriptIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, RunScriptWithArgumentsIntentHandler>)
            h->handleRunScriptWithArguments(std::get<RunScriptWithArgumentsIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, ParameterizedRunScriptIntentHandler>)
            h->handleParameterizedRunScript(std::get<ParameterizedRunScriptIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, RunScriptInlineIntentHandler>)
            h->handleRunScriptInline(std::get<RunScriptInlineIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, CreateFileBookmarkIntentHandler>)
            handleBookmark(*h, std::get<CreateFileBookmarkIntent>(intent), answer);
        else h->handle(std::get<RefreshAllWidgetsIntent>(intent), [answer](int code) { answer(RunScriptIntentResponse{code}); });
    }, object);
}

}  // namespace velmora::intents
