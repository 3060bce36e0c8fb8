// The intents extension: reads one intent as JSON (a file argument or standard input),
// runs it and prints the response as JSON. Log lines of the script go to standard error
// as they come. Input that is not a valid intent gets a one-line message and exit 2.

#include "VelmoraKit/runcontexts/IntentHandler.h"
#include "VelmoraKit/intents/IntentJSON.h"
#include "VelmoraKit/runcontexts/HeadlessScriptExecution.h"
#include "platform/MainQueue.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>

using namespace velmora;

namespace {

int refuse(const std::string& message) {
    std::fprintf(stderr, "velmora-intents: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    platform::MainQueue::markMainThread();
    // Standard output carries the response alone: the library's diagnostics, written to
    // std::cout, go to standard error with the script's log lines.
    std::ostream responseOut(std::cout.rdbuf());
    std::cout.rdbuf(std::cerr.rdbuf());
    if (argc > 2) return refuse("usage: velmora-intents [INTENT.json]");

    std::string text;
    if (argc == 2 && std::string(argv[1]) != "-") {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) return refuse(std::string("cannot read ") + argv[1]);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    }

    installHeadlessScriptExecution([](const std::string& line) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
    });

    std::optional<intents::RunScriptIntentResponse> response;
    try {
        intents::Intent intent = intents::intentFromJSON(text);
        intents::IntentHandler().handle(intent, [&](intents::RunScriptIntentResponse r) { response = std::move(r); });
    } catch (const intents::IntentJSONError& error) {
        return refuse(error.what());
    } catch (const intents::UnsupportedIntentError& error) {
        return refuse(error.what());
    }
    // The run answers within its time-out; this only bounds a broken runtime.
    while (!response) platform::MainQueue::runUntil([&] { return response.has_value(); }, 60000);

    responseOut << intents::responseToJSON(*response).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << std::endl;
    return 0;
}
