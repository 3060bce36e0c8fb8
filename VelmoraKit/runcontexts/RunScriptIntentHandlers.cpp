/*
 * Runs a script for an intent and turns the outcome into one response. The intent handlers pass
 * their intent to a shared base handler, whose handle checks it, stores the completion, notes the
 * script as recently used, prepares the inputs and queues a runner on the main queue. The runner
 * then reports back through the delegate methods, which end in answer; an output set on the way is
 * kept until the run finishes. The resolving methods near the end settle the intent's parameters
 * separately from the run. An environment can replace the locator and the two record keepers, and
 * is read when a request is handled.
 */
#include "VelmoraKit/runcontexts/RunScriptIntentHandlers.h"

#include "VelmoraKit/intents/BoundedJSON.h"
#include "VelmoraKit/intents/IntentFileResolver.h"
#include "VelmoraKit/intents/IntentSources.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/RunRecords.h"
#include "VelmoraKit/runcontexts/ScriptNameOptions.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/MainQueue.h"

#include <climits>
#include <cstdio>

namespace velmora {
using intents::RunScriptIntentResponse;
using Code = intents::IntentResponseCode;

namespace {
// A local static is built at first use, so the environment exists, with its default values, even
// when nobody has set one.
RunScriptIntentEnvironment& environmentStorage() {
    static RunScriptIntentEnvironment environment;
    return environment;
}

// Whether a name given by the intent can be the name of a script file at all. The name is
// recorded among the recently used ones, which every process of the app reads; one no
// file can have (a path, or longer than a file name may be) would only bloat that record,
// up to the size of the whole request.
bool couldNameAScript(const std::string& name) {
    // A std::string can hold a zero byte, which would cut the name short once it is passed on as a
    // C string.
    if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return false;
    // The limit is in bytes and applies to the file name the locator makes, not to the bare name,
    // so whatever the locator adds counts too.
    return ScriptDocumentLocator::fileNameForScriptDocument(name).size() <= NAME_MAX;
}
// Names what was looked for; a name given with the extension says that names have none,
// the usual reason such a name is not found.
std::string scriptNotFoundMessage(const std::string& name) {
    std::string message = localizedFormat(Localizable::siriIntentScriptNamedNotFoundFailureErrorMessageFormat(), {name});
    constexpr std::string_view extension = ".js";
    // The name must be longer than the extension, so a bare ".js" gets no hint with an empty name
    // in it. "Weather.js" has 10 characters, and the hint names the first 10 - 3 = 7, "Weather".
    if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        message += " " + localizedFormat(Localizable::siriIntentScriptNameWithExtensionHintFormat(),
                                         {name.substr(0, name.size() - extension.size())});
    return message;
}
}  // namespace

// Replaces the whole environment, not single entries. There is no lock, and handle works on a
// reference to it, so set it before requests come in.
void setRunScriptIntentEnvironment(RunScriptIntentEnvironment environment) { environmentStorage() = std::move(environment); }
const RunScriptIntentEnvironment& runScriptIntentEnvironment() { return environmentStorage(); }

// Handlers have to be owned by a shared_ptr, because handle calls shared_from_this.
std::shared_ptr<BaseRunScriptIntentHandler> BaseRunScriptIntentHandler::create() {
    return std::shared_ptr<BaseRunScriptIntentHandler>(new BaseRunScriptIntentHandler());
}

// Only the failure with a message and the success with an answer carry text; for the other kinds
// any text in the response is left out. A shortcut output is not looked at here.
RunScriptIntentResponse BaseRunScriptIntentHandler::makeResponse(const Response& response) {
    RunScriptIntentResponse result;
    switch (response.kind) {
    case Response::Kind::failureWithMessage:
        result.code = static_cast<int64_t>(Code::failureWithMessage);
        result.errorMessage = response.text;
        break;
    case Response::Kind::success: result.code = static_cast<int64_t>(Code::success); break;
    case Response::Kind::successWithAnswer:
        result.code = static_cast<int64_t>(Code::successWithAnswer);
        result.answer = response.text;
        break;
    case Response::Kind::continueInApp: result.code = static_cast<int64_t>(Code::continueInApp); break;
    case Response::Kind::failure: result.code = static_cast<int64_t>(Code::failure); break;
    }
    return result;
}

RunScriptIntentResponse BaseRunScriptIntentHandler::makeResponseWithOutput(const Response& response) {
    RunScriptIntentResponse result = makeResponse(response);
    // An output set before a script failed or moved to the app is not sent along.
    bool succeeded = response.kind == Response::Kind::success || response.kind == Response::Kind::successWithAnswer;
    if (!succeeded || !response.shortcutOutput) return result;
    auto resolved = intents::IntentFileResolver::resolve(*response.shortcutOutput);
    auto* file = std::get_if<intents::IntentFileResolver::ResolvedFile>(&resolved);
    if (!file) return result;  // an output that cannot be a file is dropped; the run still succeeded
    using Kind = intents::IntentFileResolver::ResolvedFile::Kind;
    // Text and JSON travel as data under a fixed name and type. A file is passed by its path
    // alone, with the other fields left absent, and a null result leaves the response without
    // output.
    switch (file->kind) {
    case Kind::text: result.output = intents::IntentFile{"output.txt", "public.plain-text", file->data, std::nullopt}; break;
    case Kind::json: result.output = intents::IntentFile{"output.json", "public.json", file->data, std::nullopt}; break;
    case Kind::file: result.output = intents::IntentFile{std::nullopt, std::nullopt, std::nullopt, file->path}; break;
    case Kind::null: break;
    }
    return result;
}

void BaseRunScriptIntentHandler::handle(const intents::Intent& intent, Completion completion) {
    // The type of the intent decides whether the response may carry an output; the other intents
    // get a response without one even if the script set it.
    bool withOutput = std::holds_alternative<intents::ParameterizedRunScriptIntent>(intent) ||
                      std::holds_alternative<intents::RunScriptInlineIntent>(intent);
    // Captures by value, since the lambda is stored in intentCompletion_ and called after this
    // method has returned.
    auto respond = [withOutput, completion](const Response& response) {
        completion(withOutput ? makeResponseWithOutput(response) : makeResponse(response));
    };
    intents::BaseRunScriptIntent runScript(intent);
    auto source = runScript.source();
    // The two early answers go straight to the caller, before anything is stored, recorded as
    // recent or counted.
    if (!source) return respond(Response{Response::Kind::failure, {}, {}});
    if (runScript.openApp()) return respond(Response{Response::Kind::continueInApp, {}, {}});

    // From here on the response has to go through answer, which makes sure that it is given once.
    intentCompletion_ = respond;
    // Kept for the message of a script that is not found, so it is stored even when the name could
    // not be a file name.
    if (source->kind == IntentScriptSource::Kind::file) scriptName_ = source->value;
    const auto& environment = runScriptIntentEnvironment();
    if (source->kind == IntentScriptSource::Kind::file && couldNameAScript(source->value)) {
        // A function in the environment takes the place of the shared record; the two are not both
        // called.
        if (environment.makeFileNameRecent) environment.makeFileNameRecent(source->value);
        else RunRecords::makeFileNameRecent(source->value);
    }

    IntentScriptInputs inputs;
    // Arguments that do not decode are no arguments; whoever sent them is told why.
    if (auto warning = runScript.argumentsWarning()) std::fprintf(stderr, "%s\n", warning->c_str());
    inputs.siriShortcutArguments = runScript.dictionaryArguments();
    // Preparing the inputs can fail on a file or on JSON nested too deeply. Both become a message
    // for the user, and the return inside the handler means no runner is made.
    try {
        inputs.shortcutParameters = runScript.prepareInputParameters(false);
        inputs.inputItems = runScript.prepareInputItems();
    } catch (const intents::IntentFileError& error) {
        return answer(Response{Response::Kind::failureWithMessage, error.what(), {}});
    } catch (const intents::JSONNestingError& error) {
        return answer(Response{Response::Kind::failureWithMessage, std::string("A parameter is not accepted: ") + error.what(), {}});
    }

    runner = SiriScriptRunner::create(*source, std::move(inputs), environment.locator);
    // The handler owns the runner, so the runner gets only a weak reference back; a strong one
    // would keep both alive for good.
    runner->delegate = std::weak_ptr<SiriScriptRunnerDelegate>(shared_from_this());
    std::weak_ptr<SiriScriptRunner> weakRunner = runner;
    // The run is queued instead of called directly. The block holds the runner weakly, so if it
    // has been released by the time the block comes up, nothing runs; otherwise the lock keeps it
    // alive during the call to run.
    platform::MainQueue::async([weakRunner] {
        if (auto r = weakRunner.lock()) r->runner->run();
    });
}

void BaseRunScriptIntentHandler::answer(Response response) {
    // Empties the member before calling, so a second report from the runner finds no completion
    // and is ignored, and a completion that starts a new request does not have its own completion
    // wiped afterwards.
    auto completion = std::exchange(intentCompletion_, nullptr);
    if (completion) completion(response);
}

void BaseRunScriptIntentHandler::countSuccessfulRun() {
    if (const auto& count = runScriptIntentEnvironment().countSuccessfulRun) count();
    else RunRecords::countSuccessfulRun();
}

// Only stores the output; it is sent when the run finishes, and a later output replaces an earlier
// one.
void BaseRunScriptIntentHandler::siriScriptRunnerDidSetShortcutOutput(const nlohmann::json& output) { shortcutOutput_ = output; }

void BaseRunScriptIntentHandler::siriScriptRunnerDidFinish(const std::optional<std::string>& textToSpeak) {
    countSuccessfulRun();
    // The presence of the text decides, not its content: an empty text still gives a success with
    // an answer. With "Done" the response has that code and "Done" as its answer.
    if (textToSpeak) answer(Response{Response::Kind::successWithAnswer, *textToSpeak, shortcutOutput_});
    else answer(Response{Response::Kind::success, {}, shortcutOutput_});
}

void BaseRunScriptIntentHandler::siriScriptRunnerDidContinueInApp() {
    // A script that moves to the app counts as a successful run, unlike an intent that asked for
    // the app from the start, which handle answers without counting.
    countSuccessfulRun();
    answer(Response{Response::Kind::continueInApp, {}, {}});
}

void BaseRunScriptIntentHandler::siriScriptRunnerDidFail(const SiriScriptRunnerFailure& failure) {
    auto* error = std::get_if<IntentScriptRunnerError>(&failure.error);
    // An error of another type has no text meant for the user, so it becomes a plain failure.
    if (!error) return answer(Response{Response::Kind::failure, {}, {}});
    switch (error->kind()) {
    case IntentScriptRunnerError::Kind::javaScriptError:
        return answer(Response{Response::Kind::failureWithMessage, error->description(), {}});
    case IntentScriptRunnerError::Kind::timeout:
        // "Finished without output" only when it did finish; a script still running when
        // time ran out (whatever it delivered) is told it timed out.
        if (!error->scriptFinished()) return answer(Response{Response::Kind::failureWithMessage, error->description(), {}});
        return answer(Response{Response::Kind::failureWithMessage,
                               localized(Localizable::siriIntentTimeoutWithoutOutputFailureErrorMessage()), {}});
    case IntentScriptRunnerError::Kind::scriptNotFound:
        // The message is built from the name stored by handle.
        return answer(Response{Response::Kind::failureWithMessage, scriptNotFoundMessage(scriptName_), {}});
    case IntentScriptRunnerError::Kind::cannotOpenScript:
        // A plain failure is sent when there is no message, so the user is not shown an empty one.
        if (!error->message().empty()) return answer(Response{Response::Kind::failureWithMessage, error->message(), {}});
        return answer(Response{Response::Kind::failure, {}, {}});
    }
}

// Passing the intent on turns it into the variant that handle takes. Its type there means that the
// response carries no output, which also holds for the intent with arguments below.
void RunScriptIntentHandler::handleRunScript(const intents::RunScriptIntent& intent, BaseRunScriptIntentHandler::Completion completion) {
    baseHandler->handle(intent, std::move(completion));
}

void RunScriptWithArgumentsIntentHandler::handleRunScriptWithArguments(const intents::RunScriptWithArgumentsIntent& intent,
                                                                       BaseRunScriptIntentHandler::Completion completion) {
    baseHandler->handle(intent, std::move(completion));
}

// Unlike the two handlers above, this one can return the script's output, since handle recognises
// the type of its intent.
void ParameterizedRunScriptIntentHandler::handleParameterizedRunScript(const intents::ParameterizedRunScriptIntent& intent,
                                                                       BaseRunScriptIntentHandler::Completion completion) {
    baseHandler->handle(intent, std::move(completion));
}

// Only an absent name is turned down; whether a script of that name exists is not checked here and
// comes out when it is run.
IntentResolution ParameterizedRunScriptIntentHandler::resolveFileName(const intents::ParameterizedRunScriptIntent& intent) const {
    if (!intent.fileName) return {IntentResolution::Kind::unsupported, {}, 1};
    return {IntentResolution::Kind::success, *intent.fileName, 0};
}

namespace {
// An absent list and an empty one both give no results, so a caller that must tell them apart has
// to look at the intent itself.
std::vector<IntentFileResolution> eachFile(const std::optional<std::vector<intents::IntentFile>>& files) {
    std::vector<IntentFileResolution> results;
    for (const auto& file : files.value_or(std::vector<intents::IntentFile>{}))
        results.push_back({IntentResolution::Kind::success, file});
    return results;
}

std::vector<IntentResolution> eachText(const std::optional<std::vector<std::string>>& texts) {
    std::vector<IntentResolution> results;
    for (const auto& text : texts.value_or(std::vector<std::string>{})) results.push_back({IntentResolution::Kind::success, text, 0});
    return results;
}

// Keeps the files that were accepted, in order, and creates the list with the first one. Without
// any the result is absent, not an empty list: a single "not required" entry gives nullopt.
std::optional<std::vector<intents::IntentFile>> resolvedFiles(const std::vector<IntentFileResolution>& results) {
    std::optional<std::vector<intents::IntentFile>> files;
    for (const auto& result : results) {
        if (result.kind != IntentResolution::Kind::success || !result.file) continue;
        if (!files) files.emplace();
        files->push_back(*result.file);
    }
    return files;
}

// Works as resolvedFiles does, but an empty text counts as a value and is kept.
std::optional<std::vector<std::string>> resolvedTexts(const std::vector<IntentResolution>& results) {
    std::optional<std::vector<std::string>> texts;
    for (const auto& result : results) {
        if (result.kind != IntentResolution::Kind::success) continue;
        if (!texts) texts.emplace();
        texts->push_back(result.value);
    }
    return texts;
}
}  // namespace

std::vector<IntentFileResolution> RunScriptIntentInputsResolving::resolveParameter(const intents::RunScriptIntentInputs& intent) const {
    // An absent parameter gets an explicit "not required" entry, while the other lists simply give
    // no results.
    if (!intent.parameter) return {{IntentResolution::Kind::notRequired, std::nullopt}};
    return eachFile(intent.parameter);
}

std::vector<IntentFileResolution> RunScriptIntentInputsResolving::resolveFiles(const intents::RunScriptIntentInputs& intent) const {
    return eachFile(intent.files);
}

std::vector<IntentFileResolution> RunScriptIntentInputsResolving::resolveImages(const intents::RunScriptIntentInputs& intent) const {
    return eachFile(intent.images);
}

std::vector<IntentResolution> RunScriptIntentInputsResolving::resolveUrls(const intents::RunScriptIntentInputs& intent) const {
    return eachText(intent.urls);
}

std::vector<IntentResolution> RunScriptIntentInputsResolving::resolveTexts(const intents::RunScriptIntentInputs& intent) const {
    return eachText(intent.texts);
}

// Sends each input through its own resolve method and gathers the accepted values into a new set,
// leaving the intent as it was.
intents::RunScriptIntentInputs RunScriptIntentInputsResolving::resolvedInputs(const intents::RunScriptIntentInputs& intent) const {
    intents::RunScriptIntentInputs resolved;
    resolved.parameter = resolvedFiles(resolveParameter(intent));
    // A parameter given as an empty list stays an empty list; only "not required" leaves it absent.
    if (!resolved.parameter && intent.parameter) resolved.parameter.emplace();
    // For these four lists an empty list comes out absent, since only the parameter is restored
    // above.
    resolved.files = resolvedFiles(resolveFiles(intent));
    resolved.images = resolvedFiles(resolveImages(intent));
    resolved.urls = resolvedTexts(resolveUrls(intent));
    resolved.texts = resolvedTexts(resolveTexts(intent));
    resolved.runInApp = resolveRunInApp(intent);
    return resolved;
}

std::vector<std::string> ParameterizedRunScriptIntentHandler::provideFileNameOptions() const {
    return scriptFileNameOptions();
}

void RunScriptInlineIntentHandler::handleRunScriptInline(const intents::RunScriptInlineIntent& intent,
                                                         BaseRunScriptIntentHandler::Completion completion) {
    // The response to an inline script can carry its output too. Its source is not a file, so
    // handle records no recent name for it.
    baseHandler->handle(intent, std::move(completion));
}

IntentResolution RunScriptInlineIntentHandler::resolveScript(const intents::RunScriptInlineIntent& intent) const {
    // A missing script is reported as a value still needed, where resolveFileName calls a missing
    // name unsupported. An empty script is present and so is accepted.
    if (!intent.script) return {IntentResolution::Kind::needsValue, {}, 0};
    return {IntentResolution::Kind::success, *intent.script, 0};
}

}  // namespace velmora
