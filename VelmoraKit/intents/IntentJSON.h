#pragma once
// Intents and responses as the intents executable reads and writes them:
// {"intent": "RunScriptInlineIntent", "script": …, "texts": […], "urls": […],
//  "parameter": [FILE…], "images": [FILE…], "files": [FILE…], "runInApp": false}
// → {"code": N, "answer": …, "errorMessage": …, "output": FILE}, absent members left out.
// A FILE is {"fileName", "typeIdentifier", "data": BASE64} or {"fileURL": "file:///…"}.
// The widget configuration intent is answered with the choices of its script setting:
// {"code": 4, "scriptFileOptions": [{"identifier", "display", "fileName"}…]}.
// Intents nest at most 64 levels of arrays and objects; "data" must be valid Base64.

#include "VelmoraKit/core/Intents.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::intents {

// The input is not a valid intent; `what()` is one line for the user.
class IntentJSONError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Intent intentFromJSON(const std::string& text);

// A spoken phrase to run the voice shortcut of: {"intent": "RunVoiceShortcut",
// "phrase": TEXT}. No intent of its own: the shortcut's stored intent is what runs.
struct VoiceShortcutRequest {
    std::string phrase;
};
using Request = std::variant<Intent, VoiceShortcutRequest>;
// An intent as intentFromJSON reads it, or a voice shortcut's phrase.
Request requestFromJSON(const std::string& text);

// A request requestFromJSON reads, with the members it reads besides "intent" and what
// each holds (TEXT, [TEXT…], FILE, [FILE…], true|false); for the usage text.
struct AcceptedIntent {
    struct Member {
        std::string name, holds;
    };
    std::string name;
    std::vector<Member> members;
};
const std::vector<AcceptedIntent>& acceptedIntents();
// For a run-script intent that names no script (a failure response with nothing to say):
// the member it needs, and the members given that it does not read, which may hold the
// name under another key. None when the intent names its script or runs none.
std::optional<std::string> missingScriptNote(const std::string& text);
nlohmann::json responseToJSON(const RunScriptIntentResponse& response);
nlohmann::json intentFileToJSON(const IntentFile& file);

}  // namespace velmora::intents
