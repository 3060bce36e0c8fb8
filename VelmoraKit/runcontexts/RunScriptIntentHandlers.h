#pragma once
// The handlers of the four run-script intents: check the intent, mark the script as
// recently used, run it through Siri and turn the outcome into the intent's response.

#include "VelmoraKit/core/Intents.h"
#include "VelmoraKit/runcontexts/SiriScriptRunner.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// What the handlers record outside the run; empty members use the app group's stores.
struct RunScriptIntentEnvironment {
    std::function<void(const std::string& fileName)> makeFileNameRecent;
    std::function<void()> countSuccessfulRun;
    std::shared_ptr<IntentScriptLocator> locator;  // none: the scripts folder
};
void setRunScriptIntentEnvironment(RunScriptIntentEnvironment environment);
const RunScriptIntentEnvironment& runScriptIntentEnvironment();

class BaseRunScriptIntentHandler : public SiriScriptRunnerDelegate,
                                   public std::enable_shared_from_this<BaseRunScriptIntentHandler> {
public:
    struct Response {
        enum class Kind { failureWithMessage, success, successWithAnswer, continueInApp, failure };
        Kind kind;
        std::string text;  // the message or the answer
        std::optional<nlohmann::json> shortcutOutput;
    };
    using Completion = std::function<void(intents::RunScriptIntentResponse)>;

    static std::shared_ptr<BaseRunScriptIntentHandler> create();

    // One of the four run-script intents. The completion is called at most once, on the main thread.
    void handle(const intents::Intent& intent, Completion completion);

    // The responses of the run-script and run-with-arguments intents (no output).
    static intents::RunScriptIntentResponse makeResponse(const Response& response);
    // The responses of the parameterized and inline intents, with the output as a file.
    static intents::RunScriptIntentResponse makeResponseWithOutput(const Response& response);

    void siriScriptRunnerDidFinish(const std::optional<std::string>& textToSpeak) override;
    void siriScriptRunnerDidFail(const SiriScriptRunnerFailure& failure) override;
    void siriScriptRunnerDidContinueInApp() override;
    void siriScriptRunnerDidSetShortcutOutput(const nlohmann::json& output) override;

    std::shared_ptr<SiriScriptRunner> runner;

private:
    BaseRunScriptIntentHandler() = default;
    void answer(Response response);
    void countSuccessfulRun();

    std::function<void(Response)> intentCompletion_;
    std::optional<nlohmann::json> shortcutOutput_;
    // The name the intent gave, for the message when no script has it.
    std::string scriptName_;
};

// Resolution of the parameterized and inline intents' parameters.
struct IntentResolution {
    enum class Kind { success, notRequired, needsValue, unsupported };
    Kind kind;
    std::string value;  // the resolved text or URL, where there is one
    int64_t reason = 0;
};

struct IntentFileResolution {
    IntentResolution::Kind kind;
    std::optional<intents::IntentFile> file;  // on success
};

// The inputs the parameterized and the inline intent share resolve alike: each value
// given resolves as itself, in order; a missing parameter is not required, missing
// lists resolve as empty lists and a missing run-in-app choice as false.
class RunScriptIntentInputsResolving {
public:
    std::vector<IntentFileResolution> resolveParameter(const intents::RunScriptIntentInputs& intent) const;
    std::vector<IntentFileResolution> resolveFiles(const intents::RunScriptIntentInputs& intent) const;
    std::vector<IntentFileResolution> resolveImages(const intents::RunScriptIntentInputs& intent) const;
    std::vector<IntentResolution> resolveUrls(const intents::RunScriptIntentInputs& intent) const;
    std::vector<IntentResolution> resolveTexts(const intents::RunScriptIntentInputs& intent) const;
    bool resolveRunInApp(const intents::RunScriptIntentInputs& intent) const { return intent.runInApp.value_or(false); }

    // The inputs as resolution leaves them: what the handler is then asked to run with.
    intents::RunScriptIntentInputs resolvedInputs(const intents::RunScriptIntentInputs& intent) const;
};

class RunScriptIntentHandler {
public:
    void handleRunScript(const intents::RunScriptIntent& intent, BaseRunScriptIntentHandler::Completion completion);
    std::shared_ptr<BaseRunScriptIntentHandler> baseHandler = BaseRunScriptIntentHandler::create();
};

class RunScriptWithArgumentsIntentHandler {
public:
    void handleRunScriptWithArguments(const intents::RunScriptWithArgumentsIntent& intent,
                                      BaseRunScriptIntentHandler::Completion completion);
    std::shared_ptr<BaseRunScriptIntentHandler> baseHandler = BaseRunScriptIntentHandler::create();
};

class ParameterizedRunScriptIntentHandler : public RunScriptIntentInputsResolving {
public:
    void handleParameterizedRunScript(const intents::ParameterizedRunScriptIntent& intent,
                                      BaseRunScriptIntentHandler::Completion completion);
    // A name resolves whether or not a script of that name exists: a wrong name fails
    // when the script is run.
    IntentResolution resolveFileName(const intents::ParameterizedRunScriptIntent& intent) const;
    // The names of the scripts (without extension) in the scripts folder, in the user's
    // order, read afresh on every call; throws when the folder cannot be listed.
    std::vector<std::string> provideFileNameOptions() const;
    std::shared_ptr<BaseRunScriptIntentHandler> baseHandler = BaseRunScriptIntentHandler::create();
};

class RunScriptInlineIntentHandler : public RunScriptIntentInputsResolving {
public:
    void handleRunScriptInline(const intents::RunScriptInlineIntent& intent, BaseRunScriptIntentHandler::Completion completion);
    IntentResolution resolveScript(const intents::RunScriptInlineIntent& intent) const;
    std::shared_ptr<BaseRunScriptIntentHandler> baseHandler = BaseRunScriptIntentHandler::create();
};

}  // namespace velmora
