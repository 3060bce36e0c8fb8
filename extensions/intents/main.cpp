// The intents extension: reads one intent as JSON (a file argument or standard input),
// runs it and prints the response as JSON. Log lines of the script go to standard error
// as they come. Input that is not a valid intent, or a response that cannot be written,
// gets a one-line message and exit 2.
//
// A watchdog answers for a run that cannot: a script holding the main thread past the run's
// time-out gets the time-out response, one past the memory ceiling an error response.

#include "VelmoraKit/intents/IntentJSON.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"
#include "VelmoraKit/runcontexts/IntentHandler.h"
#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/runcontexts/SiriScriptRunner.h"
#include "platform/FileDescriptor.h"
#include "platform/HeadlessWatchdog.h"
#include "platform/MainQueue.h"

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

std::string responseLine(const intents::RunScriptIntentResponse& response) {
    return intents::responseToJSON(response).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// An ending of the watchdog that prints a prepared response.
platform::HeadlessWatchdog::Ending answering(std::string line) {
    return [line = std::move(line)] {
        platform::HeadlessWatchdog::write(STDOUT_FILENO, line);
        return 0;
    };
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    // Standard output carries the response alone: the library's diagnostics, written to
    // std::cout, go to standard error with the script's log lines.
    std::ostream responseOut(std::cout.rdbuf());
    std::cout.rdbuf(std::cerr.rdbuf());
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Test hooks only (shortened limits for the tests), never named in the usage text.
    auto overrides = platform::HeadlessWatchdog::takeTestOverrides(arguments);
    if (arguments.size() > 1) return refuse("usage: velmora-intents [INTENT.json]");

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

    installHeadlessScriptExecution(writeLogLineToStandardError);

    // Prepared here: the watchdog's thread must not reach into localization or the engine.
    auto outOfMemory = responseLine(
        intents::RunScriptIntentResponse::failureWithMessage(platform::HeadlessWatchdog::outOfMemoryMessage(ceiling)));
    // The very response the run's own time-out gives a script that is still running.
    auto timedOut = responseLine(intents::RunScriptIntentResponse::failureWithMessage(IntentScriptRunnerError::timeout().description()));
    platform::HeadlessWatchdog watchdog(ceiling, answering(outOfMemory));

    std::optional<intents::RunScriptIntentResponse> response;
    try {
        intents::Intent intent = intents::intentFromJSON(text);
        intents::IntentHandler().handle(intent, [&](intents::RunScriptIntentResponse r) { response = std::move(r); });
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
    return 0;
}
