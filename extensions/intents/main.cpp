// The intents extension: reads one intent as JSON (a file argument or standard input),
// runs it and prints the response as JSON. Log lines of the script go to standard error
// as they come. Exits 0 with a response, 1 with a failure response (codes 5, 6 and 101);
// input that is not a valid intent (empty input included), or a response that cannot be
// written, gets a one-line message and exit 2.
//
// A watchdog answers for a run that cannot: a script holding the main thread past the run's
// time-out gets the time-out response, one past the memory ceiling an error response.

#include "VelmoraKit/intents/IntentJSON.h"
#include "desktop/clipboard/ClipboardProgram.h"
#include "VelmoraKit/intents/VoiceShortcutsManager.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"
#include "VelmoraKit/runcontexts/IntentHandler.h"
#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/runcontexts/SiriScriptRunner.h"
#include "platform/FileDescriptor.h"
#include "platform/HeadlessWatchdog.h"
#include "platform/MainQueue.h"
#include "platform/ProgramOptions.h"
#include "platform/VoiceShortcutCenter.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace velmora;

namespace {

int refuse(const std::string& message) {
    std::fprintf(stderr, "velmora-intents: %s\n", message.c_str());
    return 2;
}

const char* const kShortUsage = "usage: velmora-intents [INTENT.json]   (or the intent on standard input)";

// The usage with every intent the reader accepts and its members, from the reader's own list.
std::string usageText() {
    std::string text = std::string(kShortUsage) +
                       "\n\nRuns one intent and prints the response as JSON on standard output; the script's log\n"
                       "lines go to standard error. An intent is a JSON object:\n\n";
    for (const auto& intent : intents::acceptedIntents()) {
        text += "  {\"intent\": \"" + intent.name + "\"";
        for (const auto& member : intent.members) text += ", \"" + member.name + "\": " + member.holds;
        text += "}\n";
    }
    text += "\nRunVoiceShortcut runs the script of the voice shortcut with that phrase, as the\n"
            "RunScriptWithArgumentsIntent of its script and arguments would; its phrase is needed.\n";
    text += "\nEvery member but \"intent\" and that \"phrase\" may be left out. A FILE is {\"fileName\": TEXT, \"typeIdentifier\": TEXT,\n"
            "\"data\": BASE64} or {\"fileURL\": \"file:///...\"}. Example:\n\n"
            "  echo '{\"intent\": \"RunScriptInlineIntent\", \"script\": \"return 1 + 1\"}' | velmora-intents\n\n"
            "The response is {\"code\": N, \"answer\": TEXT, \"errorMessage\": TEXT, \"output\": FILE}, members\n"
            "without a value left out. Codes: 0 unspecified, 1 ready, 2 continue in the app, 3 in progress,\n"
            "4 success, 5 failure, 6 failure that needs the app, 100 success with an answer,\n"
            "101 failure with a message.\n\n"
            "Exit status: 0 a response was printed, 1 a failure response (5, 6, 101) was printed,\n"
            "2 the input is no valid intent or the response could not be written.\n\n"
            "  -h, --help   show this text\n"
            "  --version    show the version\n";
    return text;
}

// The exit status of a printed response: callers tell a failed run by it.
int statusOf(const intents::RunScriptIntentResponse& response) {
    using Code = intents::IntentResponseCode;
    auto code = intents::runScriptResponseCode(response.code);
    bool failed = code == Code::failure || code == Code::failureRequiringAppLaunch || code == Code::failureWithMessage;
    return failed ? 1 : 0;
}

std::string responseLine(const intents::RunScriptIntentResponse& response) {
    return intents::responseToJSON(response).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// An ending of the watchdog that prints a prepared response (a failure: the run was stopped).
platform::HeadlessWatchdog::Ending answering(std::string line) {
    return [line = std::move(line)] {
        platform::HeadlessWatchdog::write(STDOUT_FILENO, line);
        return 1;
    };
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    if (argc == 2)
        if (auto status = platform::answerProgramOption(argv[1], "velmora-intents", usageText())) return *status;
    // Standard output carries the response alone: the library's diagnostics, written to
    // std::cout, go to standard error with the script's log lines.
    std::ostream responseOut(std::cout.rdbuf());
    std::cout.rdbuf(std::cerr.rdbuf());
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Test hooks only (shortened limits for the tests), never named in the usage text.
    auto overrides = platform::HeadlessWatchdog::takeTestOverrides(arguments);
    // "-" is standard input; any other option is none of this program's, not a file to read.
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0].size() > 1 && arguments[0][0] == '-'))
        return refuse(std::string(kShortUsage) + "\nTry 'velmora-intents --help' for the intents it accepts.");

    // No request that fits in the memory a run may use is larger than that memory; an
    // endless one (a device, a generator on a pipe) stops there.
    auto ceiling = overrides.memoryCeilingBytes.value_or(platform::HeadlessWatchdog::defaultMemoryCeilingBytes);
    std::string text;
    try {
        text = platform::readCommandInput(arguments.empty() ? "-" : arguments[0], ceiling);
    } catch (const platform::FileTooLargeError&) {
        return refuse("the intent is larger than the " + std::to_string(ceiling >> 20) + " MB a run may use");
    } catch (const std::filesystem::filesystem_error& error) {
        const std::string source = error.path1() == "-" ? "standard input" : error.path1().string();
        return refuse("cannot read " + source + ": " + error.code().message());
    }

    // Nothing given (an empty file, or a terminal's standard input ended at once): the
    // user needs the usage more than a JSON parser's complaint.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        std::fputs(usageText().c_str(), stderr);
        return 2;
    }

    installHeadlessScriptExecution(writeLogLineToStandardError);
    ClipboardProgramPasteboard::installWhereDisplayAvailable();

    // Prepared here: the watchdog's thread must not reach into localization or the engine.
    auto outOfMemory = responseLine(
        intents::RunScriptIntentResponse::failureWithMessage(platform::HeadlessWatchdog::outOfMemoryMessage(ceiling)));
    // The very response the run's own time-out gives a script that is still running.
    auto timedOut = responseLine(intents::RunScriptIntentResponse::failureWithMessage(IntentScriptRunnerError::timeout().description()));
    platform::HeadlessWatchdog watchdog(ceiling, answering(outOfMemory));

    std::optional<intents::RunScriptIntentResponse> response;
    try {
        auto request = intents::requestFromJSON(text);
        auto respond = [&](intents::RunScriptIntentResponse r) { response = std::move(r); };
        if (auto* voice = std::get_if<intents::VoiceShortcutRequest>(&request)) {
            // The phrase is looked up in the store the app writes when the user records it.
            if (auto shortcut = platform::VoiceShortcutCenter().voiceShortcutForPhrase(voice->phrase))
                intents::IntentHandler().handle(VoiceShortcutsManager::runScriptIntent(shortcut->intent), respond);
            else
                respond(intents::RunScriptIntentResponse::failureWithMessage(
                    localizedFormat(Localizable::voiceShortcutNotFoundFormat(), {voice->phrase})));
        } else {
            intents::IntentHandler().handle(std::get<intents::Intent>(request), respond);
        }
    } catch (const intents::IntentJSONError& error) {
        watchdog.claimAnswer();
        return refuse(error.what());
    } catch (const intents::UnsupportedIntentError& error) {
        watchdog.claimAnswer();
        return refuse(error.what());
    }
    // The run starts its time-out on the next turn of the loop, so the watchdog's ends after it.
    using namespace std::chrono;
    auto runTimeout = duration_cast<milliseconds>(duration<double>(SiriScriptRunner::timeoutSeconds));
    watchdog.armDeadline(overrides.deadline.value_or(runTimeout + platform::HeadlessWatchdog::grace), answering(timedOut));
    // The run answers within its time-out; this only bounds a broken runtime.
    while (!response) platform::MainQueue::runUntil([&] { return response.has_value(); }, 60000);

    watchdog.claimAnswer();
    responseOut << responseLine(*response) << std::flush;
    // A response lost to a full disk must not pass for one that was given.
    if (!responseOut) return refuse("cannot write the response to standard output");
    return statusOf(*response);
}
