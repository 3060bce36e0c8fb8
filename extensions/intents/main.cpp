// The intents extension: reads one intent as JSON (a file argument or standard input),
// runs it and prints the response as JSON. Log lines of the script go to standard error
// as they come, worded as velmora-run-script words them. Exits 0 with a response, 1 with a failure response (codes 5, 6 and 101);
// input that is not a valid intent (empty input included), or a response that cannot be
// written, gets a one-line message and exit 2.
//
// A watchdog answers for a run that cannot: a script holding the main thread past the run's
// time-out gets the time-out response, one past the memory ceiling an error response.
//
// Where a display is available, what the run hands over to a screen opens as it does after
// a voice run: a result the script presented opens in velmora-intents-ui, and a
// "continue in the app" answer (code 2) opens the app, which runs the intent there
// (`velmora --continue-activity`). `--no-windows` keeps every run headless, for scripts
// and tests: the presented result stays stored for velmora-intents-ui.

#include "VelmoraKit/intents/IntentJSON.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/intents/VoiceShortcutsManager.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"
#include "VelmoraKit/runcontexts/IntentHandler.h"
#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/runcontexts/SiriScriptRunner.h"
#include "desktop/clipboard/ClipboardProgram.h"
#include "platform/FileDescriptor.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "platform/HeadlessWatchdog.h"
#include "platform/MainQueue.h"
#include "platform/ProgramOptions.h"
#include "platform/SiblingProgram.h"
#include "platform/VoiceShortcutCenter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;

namespace {

int refuse(const std::string& message) {
    std::fprintf(stderr, "velmora-intents: %s\n", message.c_str());
    return 2;
}

const char* const kShortUsage = "usage: velmora-intents [--no-windows] [INTENT.json]   (or the intent on standard input)";

// The usage with every intent the reader accepts and its members, from the reader's own list.
std::string usageText() {
    std::string text = std::string(kShortUsage) +
                       "\n\nRuns one intent and prints the response as JSON on standard output; the script's log\n"
                       "lines go to standard error, warnings (a deprecated member's use among them) and errors\n"
                       "marked \"warning: \" and \"error: \". An intent is a JSON object:\n\n";
    for (const auto& intent : intents::acceptedIntents()) {
        text += "  {\"intent\": \"" + intent.name + "\"";
        for (const auto& member : intent.members) text += ", \"" + member.name + "\": " + member.holds;
        text += "}\n";
    }
    text += "\nRunVoiceShortcut runs the script of the voice shortcut with that phrase, as the\n"
            "RunScriptWithArgumentsIntent of its script and arguments would; its phrase is needed.\n";
    text += "\nThe \"encodedArguments\" of RunScriptWithArgumentsIntent is TEXT holding a JSON array of\n"
            "{\"key\": TEXT, \"value\": TEXT} objects (a \"value\" left out or null removes its key); the\n"
            "script reads them as args.siriShortcutArguments. Text of another form (plain text, a JSON\n"
            "object, Base64) gives no arguments, with a warning on standard error. Example:\n\n"
            "  {\"intent\": \"RunScriptWithArgumentsIntent\", \"fileName\": \"Weather\",\n"
            "   \"encodedArguments\": \"[{\\\"key\\\": \\\"city\\\", \\\"value\\\": \\\"Oslo\\\"}]\"}\n";
    text += "\nEvery member but \"intent\" and that \"phrase\" may be left out. A FILE is {\"fileName\": TEXT, \"typeIdentifier\": TEXT,\n"
            "\"data\": BASE64} or {\"fileURL\": \"file:///...\"}. Example:\n\n"
            "  echo '{\"intent\": \"RunScriptInlineIntent\", \"script\": \"return 1 + 1\"}' | velmora-intents\n\n"
            "The response is {\"code\": N, \"answer\": TEXT, \"errorMessage\": TEXT, \"output\": FILE}, members\n"
            "without a value left out. Only RunScriptInlineIntent and ParameterizedRunScriptIntent answer\n"
            "with an output (what the script returned or set); the other intents carry none.\n"
            "Codes: 0 unspecified, 1 ready, 2 continue in the app, 3 in progress, 4 success,\n"
            "5 failure, 6 failure that needs the app, 100 success with an answer,\n"
            "101 failure with a message.\n\n"
            "Exit status: 0 a response was printed, 1 a failure response (5, 6, 101) was printed,\n"
            "2 the input is no valid intent or the response could not be written.\n\n"
            "With a display, a result the script presented opens in velmora-intents-ui, and code 2\n"
            "opens the app, which runs the intent there.\n\n"
            "  --no-windows  open nothing: the presented result stays for velmora-intents-ui\n"
            "  -h, --help    show this text\n"
            "  --version     show the version\n";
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

// Tells whether the run stored a presented result: the file is replaced whole (renamed
// into place) by every run that stores one.
struct StoredResult {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};

    static StoredResult now() {
        StoredResult result;
        struct stat info {};
        if (::stat(intents::SiriUISpecificationManager::fileLocation().c_str(), &info) != 0) return result;
        result.exists = true;
        result.device = info.st_dev;
        result.inode = info.st_ino;
        result.modified = info.st_mtim;
        return result;
    }
    bool replaces(const StoredResult& before) const {
        return exists && (!before.exists || device != before.device || inode != before.inode ||
                          modified.tv_sec != before.modified.tv_sec || modified.tv_nsec != before.modified.tv_nsec);
    }
};

// The intent the app continues: the one given. A voice shortcut's (the intent its
// script and arguments stand for) is set where the shortcut is found.
nlohmann::json continuedIntent(const intents::Request& request, const std::string& text) {
    if (std::holds_alternative<intents::Intent>(request)) return nlohmann::json::parse(text);
    return nullptr;
}

// Opens the app on the intent it continues, as the platform does with the run's user
// activity: written to a file of this user's runtime folder that the app reads at once.
void continueInApp(const nlohmann::json& intent) {
    if (intent.is_null()) return;
    nlohmann::json activity = {{"activityType", intent.value("intent", "")}, {"interaction", {{"intent", intent}}}};
    auto folder = std::filesystem::path(g_get_user_runtime_dir()) / "velmora";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string path = (folder / "intent-activity-XXXXXX").string();
    int fd = g_mkstemp(path.data());
    if (fd < 0) {
        std::fprintf(stderr, "velmora-intents: cannot hand the run to the app: %s\n", g_strerror(errno));
        return;
    }
    const std::string text = activity.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) {
        std::fprintf(stderr, "velmora-intents: cannot hand the run to the app: the activity could not be written\n");
        return;
    }
    platform::spawnSiblingProgram("velmora", {"--continue-activity=" + path}, true);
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
    bool opensWindows = ClipboardProgramPasteboard::displayAvailable();
    if (auto option = std::find(arguments.begin(), arguments.end(), "--no-windows"); option != arguments.end()) {
        opensWindows = false;
        arguments.erase(option);
    }
    // "-" is standard input; any other option is none of this program's, not a file to read.
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments[0].size() > 1 && arguments[0][0] == '-'))
        return refuse(std::string(kShortUsage) + "\nTry 'velmora-intents --help' for the intents it accepts.");

    // No request that fits in the memory a run may use is larger than that memory; an
    // endless one (a device, a generator on a pipe) stops there.
    auto ceiling = overrides.memoryCeilingBytes.value_or(kRunMemoryBytes);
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
        intents::RunScriptIntentResponse::failureWithMessage(outOfMemoryMessage(ceiling)));
    // The very response the run's own time-out gives a script that is still running.
    auto timedOut = responseLine(intents::RunScriptIntentResponse::failureWithMessage(IntentScriptRunnerError::timeout().description()));
    platform::HeadlessWatchdog watchdog(ceiling, answering(outOfMemory));

    std::optional<intents::RunScriptIntentResponse> response;
    const auto storedBefore = StoredResult::now();
    nlohmann::json continued;
    try {
        auto request = intents::requestFromJSON(text);
        continued = continuedIntent(request, text);
        auto respond = [&](intents::RunScriptIntentResponse r) { response = std::move(r); };
        if (auto* voice = std::get_if<intents::VoiceShortcutRequest>(&request)) {
            // The phrase is looked up in the store the app writes when the user records it;
            // a store that cannot be read says so, not that no shortcut has the phrase.
            std::optional<platform::VoiceShortcut> shortcut;
            std::optional<std::string> unreadable;
            try {
                shortcut = platform::VoiceShortcutCenter().voiceShortcutForPhrase(voice->phrase);
            } catch (const platform::VoiceShortcutCenterError& error) {
                unreadable = error.what();
            }
            if (unreadable)
                respond(intents::RunScriptIntentResponse::failureWithMessage(*unreadable));
            else if (shortcut) {
                auto intent = VoiceShortcutsManager::runScriptIntent(shortcut->intent);
                const auto& withArguments = std::get<intents::RunScriptWithArgumentsIntent>(intent);
                continued = {{"intent", "RunScriptWithArgumentsIntent"}};
                if (withArguments.fileName) continued["fileName"] = *withArguments.fileName;
                if (withArguments.encodedArguments) continued["encodedArguments"] = *withArguments.encodedArguments;
                intents::IntentHandler().handle(intent, respond);
            } else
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
    watchdog.armDeadline(overrides.deadline.value_or(runTimeout + kHeadlessAnswerGrace), answering(timedOut));
    // The run answers within its time-out; this only bounds a broken runtime.
    while (!response) platform::MainQueue::runUntil([&] { return response.has_value(); }, 60000);

    watchdog.claimAnswer();
    responseOut << responseLine(*response) << std::flush;
    // A bare failure says nothing in the response: the caller learns here what was missing.
    if (response->code == static_cast<int64_t>(intents::IntentResponseCode::failure))
        if (auto note = intents::missingScriptNote(text)) std::fprintf(stderr, "velmora-intents: %s\n", note->c_str());
    // A response lost to a full disk must not pass for one that was given.
    if (!responseOut) return refuse("cannot write the response to standard output");
    if (opensWindows) {
        if (response->code == static_cast<int64_t>(intents::IntentResponseCode::continueInApp))
            continueInApp(continued);
        else if (StoredResult::now().replaces(storedBefore))
            platform::spawnSiblingProgram("velmora-intents-ui", {}, true);
    }
    return statusOf(*response);
}
