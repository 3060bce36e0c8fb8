#pragma once
// The one entry through which every intent reaches its handler.

#include "VelmoraKit/core/Intents.h"
#include "VelmoraKit/runcontexts/WidgetIntentHandlers.h"
#include "VelmoraKit/runcontexts/RunScriptIntentHandlers.h"

#include <memory>
#include <stdexcept>
#include <variant>

namespace velmora::intents {

// An intent this process has no handler for. A clear error rather than a stop: the
// intent comes from outside.
class UnsupportedIntentError : public std::runtime_error {
public:
    explicit UnsupportedIntentError(const std::string& className)
        : std::runtime_error("Intent has unsupported type: " + className) {}
};

using IntentHandlerObject =
    std::variant<std::shared_ptr<RunScriptIntentHandler>, std::shared_ptr<RunScriptWithArgumentsIntentHandler>,
                 std::shared_ptr<ParameterizedRunScriptIntentHandler>, std::shared_ptr<RunScriptInlineIntentHandler>,
                 std::shared_ptr<CreateFileBookmarkIntentHandler>, std::shared_ptr<RunScriptWidgetConfigurationIntentHandler>,
                 std::shared_ptr<RefreshAllWidgetsIntentHandler>>;

class IntentHandler {
public:
    virtual ~IntentHandler() = default;
    // A new handler object on every call. Throws UnsupportedIntentError.
    virtual IntentHandlerObject handler(const Intent& intent);

    // Hands an intent to a new handler; the completion gets its one response (for the
    // bookmark and refresh intents only its code; for the widget configuration its script
    // choices).
    void handle(const Intent& intent, std::function<void(RunScriptIntentResponse)> completion);
};

}  // namespace velmora::intents
