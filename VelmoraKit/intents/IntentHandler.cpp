/*
 * Passes an intent to the handler made for its type and the handler's response to the completion.
 * Each call creates a fresh handler, then visits it to learn its concrete type and call the
 * matching method. Only the four intents that run scripts have one.
 */
#include "VelmoraKit/intents/IntentHandler.h"

namespace velmora::intents {

IntentHandlerObject IntentHandler::handler(const Intent& intent) {
    if (std::holds_alternative<RunScriptIntent>(intent)) return std::make_shared<RunScriptIntentHandler>();
    if (std::holds_alternative<RunScriptWithArgumentsIntent>(intent)) return std::make_shared<RunScriptWithArgumentsIntentHandler>();
    if (std::holds_alternative<ParameterizedRunScriptIntent>(intent)) return std::make_shared<ParameterizedRunScriptIntentHandler>();
    if (std::holds_alternative<RunScriptInlineIntent>(intent)) return std::make_shared<RunScriptInlineIntentHandler>();
    // For the other intents this leaves handle() as an exception too, and the completion is not
    // called.
    throw UnsupportedIntentError(intentClassName(intent));
}

void IntentHandler::handle(const Intent& intent, std::function<void(RunScriptIntentResponse)> completion) {
    auto object = handler(intent);
    // The completion keeps the handler alive until it has answered.
    std::visit([&](auto& h) {
        // Copies the shared pointer, because the local object ends when handle() returns, possibly
        // before the answer.
        auto keep = h;
        auto answer = [keep, completion](RunScriptIntentResponse response) { completion(std::move(response)); };
        using H = typename std::decay_t<decltype(h)>::element_type;
        // std::get cannot fail here: the handler's type was chosen from this same intent.
        if constexpr (std::is_same_v<H, RunScriptIntentHandler>) h->handleRunScript(std::get<RunScriptIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, RunScriptWithArgumentsIntentHandler>)
            h->handleRunScriptWithArguments(std::get<RunScriptWithArgumentsIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, ParameterizedRunScriptIntentHandler>)
            h->handleParameterizedRunScript(std::get<ParameterizedRunScriptIntent>(intent), answer);
        else h->handleRunScriptInline(std::get<RunScriptInlineIntent>(intent), answer);
    }, object);
}

}  // namespace velmora::intents
