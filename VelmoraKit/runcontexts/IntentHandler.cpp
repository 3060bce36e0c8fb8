/*
 * Routes an intent to the handler for its type and brings the handlers' different replies into one
 * RunScriptIntentResponse. IntentHandler::handle gets a new object from handler and visits it,
 * calling it directly or through a helper that first resolves parameters or converts the reply.
 * The type of the handler object decides which alternative is read from the intent, so the two
 * must match. Response code 5 is the failure answer of the helpers.
 */
#include "VelmoraKit/runcontexts/IntentHandler.h"

namespace velmora::intents {

IntentHandlerObject IntentHandler::handler(const Intent& intent) {
    if (std::holds_alternative<RunScriptIntent>(intent)) return std::make_shared<RunScriptIntentHandler>();
    if (std::holds_alternative<RunScriptWithArgumentsIntent>(intent)) return std::make_shared<RunScriptWithArgumentsIntentHandler>();
    if (std::holds_alternative<ParameterizedRunScriptIntent>(intent)) return std::make_shared<ParameterizedRunScriptIntentHandler>();
    if (std::holds_alternative<RunScriptInlineIntent>(intent)) return std::make_shared<RunScriptInlineIntentHandler>();
    if (std::holds_alternative<CreateFileBookmarkIntent>(intent)) return std::make_shared<CreateFileBookmarkIntentHandler>();
    if (std::holds_alternative<RunScriptWidgetConfigurationIntent>(intent))
        return std::make_shared<RunScriptWidgetConfigurationIntentHandler>();
    if (std::holds_alternative<RefreshAllWidgetsIntent>(intent)) return std::make_shared<RefreshAllWidgetsIntentHandler>();
    // Thrown before handle has called anything, so the completion gets no answer and the caller
    // has to catch this.
    throw UnsupportedIntentError(intentClassName(intent));
}

namespace {
// The platform asks for the bookmark only once both parameters resolved; an intent that
// does not resolve is answered as a failure without storing anything.
void handleBookmark(CreateFileBookmarkIntentHandler& handler, const CreateFileBookmarkIntent& intent,
                    const std::function<void(RunScriptIntentResponse)>& answer) {
    // The callbacks write to this local by reference, so both resolve calls must answer before
    // they return. Success followed by failure leaves it false, and a later success cannot set it
    // back to true.
    bool resolved = true;
    handler.resolveName(intent, [&](auto r) { resolved = resolved && r.result == ResolutionResult::success; });
    handler.resolveLocation(intent, [&](auto r) { resolved = resolved && r.result == ResolutionResult::success; });
    if (!resolved) {
        answer(RunScriptIntentResponse{5});
        return;
    }
    // The callback refers to the caller's answer by reference, so it must run before this function
    // returns.
    handler.handle(intent, [&](int code) { answer(RunScriptIntentResponse{code}); });
}
// The platform resolves each parameter before it asks for the run, and runs the intent
// as resolution left it; a script that does not resolve is answered as a failure.
void handleParameterized(ParameterizedRunScriptIntentHandler& handler, const ParameterizedRunScriptIntent& intent,
                         const std::function<void(RunScriptIntentResponse)>& answer) {
    auto fileName = handler.resolveFileName(intent);
    if (fileName.kind != IntentResolution::Kind::success) return answer(RunScriptIntentResponse{5});
    // Filled as a new intent because the given one is const. The cast assigns just the shared base
    // part from resolvedInputs; the script's name is then set from its own resolution.
    ParameterizedRunScriptIntent resolved;
    static_cast<RunScriptIntentInputs&>(resolved) = handler.resolvedInputs(intent);
    resolved.fileName = fileName.value;
    handler.handleParameterizedRunScript(resolved, answer);
}

// Follows the same steps as handleParameterized, with the resolved script in place of the file
// name.
void handleInline(RunScriptInlineIntentHandler& handler, const RunScriptInlineIntent& intent,
                  const std::function<void(RunScriptIntentResponse)>& answer) {
    auto script = handler.resolveScript(intent);
    if (script.kind != IntentResolution::Kind::success) return answer(RunScriptIntentResponse{5});
    RunScriptInlineIntent resolved;
    static_cast<RunScriptIntentInputs&>(resolved) = handler.resolvedInputs(intent);
    resolved.script = script.value;
    handler.handleRunScriptInline(resolved, answer);
}

// A configuration intent is not run: what the widget's settings need of it are the
// choices of its script setting.
void handleWidgetConfiguration(RunScriptWidgetConfigurationIntentHandler& handler,
                               const RunScriptWidgetConfigurationIntent& intent,
                               const std::function<void(RunScriptIntentResponse)>& answer) {
    // The callback captures by reference, so the options have to arrive before this function
    // returns.
    handler.provideScriptFileOptionsCollection(intent, [&](auto options, auto error) {
        if (!options) return answer(RunScriptIntentResponse{5, std::nullopt, error, std::nullopt});
        RunScriptIntentResponse response{4};
        // Creates the list even when there are no options, so a reader can tell an empty choice
        // from an absent one, as in the failure above.
        response.scriptFileOptions.emplace();
        for (const auto& option : *options) response.scriptFileOptions->push_back(option.scriptFile);
        answer(std::move(response));
    });
}
}  // namespace

// handler is virtual, so a subclass can supply its own object, but it has to be of the kind that
// fits the intent; otherwise std::get below throws std::bad_variant_access.
void IntentHandler::handle(const Intent& intent, std::function<void(RunScriptIntentResponse)> completion) {
    auto object = handler(intent);
    // The completion keeps the handler alive until it has answered.
    std::visit([&](auto& h) {
        // A second owner, copied into answer: the local variant ends with this function, while a
        // script run may answer later.
        auto keep = h;
        auto answer = [keep, completion](RunScriptIntentResponse response) { completion(std::move(response)); };
        using H = typename std::decay_t<decltype(h)>::element_type;
        // H is known at compile time for each alternative, so a branch compiles only for its own
        // handler type. The last branch takes what remains, the refresh handler, whose bare code
        // is wrapped in a response.
        if constexpr (std::is_same_v<H, RunScriptIntentHandler>) h->handleRunScript(std::get<RunScriptIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, RunScriptWithArgumentsIntentHandler>)
            h->handleRunScriptWithArguments(std::get<RunScriptWithArgumentsIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, ParameterizedRunScriptIntentHandler>)
            handleParameterized(*h, std::get<ParameterizedRunScriptIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, RunScriptInlineIntentHandler>)
            handleInline(*h, std::get<RunScriptInlineIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, CreateFileBookmarkIntentHandler>)
            handleBookmark(*h, std::get<CreateFileBookmarkIntent>(intent), answer);
        else if constexpr (std::is_same_v<H, RunScriptWidgetConfigurationIntentHandler>)
            handleWidgetConfiguration(*h, std::get<RunScriptWidgetConfigurationIntent>(intent), answer);
        else h->handle(std::get<RefreshAllWidgetsIntent>(intent), [answer](int code) { answer(RunScriptIntentResponse{code}); });
    }, object);
}

}  // namespace velmora::intents
