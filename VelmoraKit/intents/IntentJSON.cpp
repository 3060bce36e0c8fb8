/*
 * Translates between JSON text and the intent types. A request is parsed under the nesting limit,
 * its "intent" member selects the type, and small readers fetch the members, treating null like an
 * absent member and throwing IntentJSONError on a wrong type. Responses take the opposite way and
 * leave out what is not set. A table of accepted intents and their members describes the same
 * format and also feeds the note about a request that names no script.
 */
#include "VelmoraKit/intents/IntentJSON.h"

#include "VelmoraKit/core/FileURL.h"
#include "VelmoraKit/intents/BoundedJSON.h"
#include "platform/GRef.h"

#include <glib.h>

#include <algorithm>

namespace velmora::intents {
using json = nlohmann::json;

namespace {

// Marked as not returning, so functions that must give a value may end with it.
[[noreturn]] void fail(const std::string& message) { throw IntentJSONError(message); }

std::optional<std::string> optionalString(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) fail(std::string("\"") + key + "\" must be a string.");
    return it->get<std::string>();
}

// An empty array gives an empty list, which stays distinct from none; one element that is not a
// string refuses the whole list.
std::optional<std::vector<std::string>> optionalStrings(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) fail(std::string("\"") + key + "\" must be an array of strings.");
    std::vector<std::string> strings;
    for (const auto& element : *it) {
        if (!element.is_string()) fail(std::string("\"") + key + "\" must be an array of strings.");
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

// Standard Base64 with its padding; line breaks and other white space between the
// characters are allowed, anything else makes the text invalid.
std::optional<std::vector<uint8_t>> decodeBase64(const std::string& text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (!g_ascii_isspace(c)) compact.push_back(c);
    // Counted without white space: "TWE=" passes and "TWE" does not. An empty text passes and
    // decodes to no bytes.
    if (compact.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        char c = compact[i];
        if (c == '=') {
            // Padding only closes the text, at most two characters of it.
            if (compact.size() - i > 2) return std::nullopt;
            ++padding;
            continue;
        }
        // Once padding has begun nothing but padding may follow, so "TQ=A" is refused.
        if (padding > 0 || !(g_ascii_isalnum(c) || c == '+' || c == '/')) return std::nullopt;
    }
    gsize length = 0;
    // GLib's decoder skips characters it does not know instead of reporting them, so the checks
    // above are what makes bad text fail.
    GCharPtr bytes(reinterpret_cast<char*>(g_base64_decode(compact.c_str(), &length)));
    return std::vector<uint8_t>(bytes.get(), bytes.get() + length);
}

// Reads one file, which needs its content, a file URL or both; when both are given, both are kept.
// The key serves only to word the errors.
IntentFile fileFromJSON(const json& object, const char* key) {
    std::string where = std::string("An entry of \"") + key + "\"";
    if (!object.is_object()) fail(where + " must be an object.");
    IntentFile file;
    file.fileName = optionalString(object, "fileName");
    file.typeIdentifier = optionalString(object, "typeIdentifier");
    if (auto data = optionalString(object, "data")) {
        file.data = decodeBase64(*data);
        // Tests whether decoding succeeded, not whether there are bytes: an empty "data" string is
        // a valid empty file.
        if (!file.data) fail(where + " has \"data\" that is not valid Base64.");
    }
    if (auto url = optionalString(object, "fileURL")) {
        auto path = localPathOfFileURL(*url);
        if (!path) fail(where + " has a \"fileURL\" that is not a file URL of this machine.");
        file.fileURL = std::move(*path);
    }
    if (!file.data && !file.fileURL) fail(where + " needs \"data\" or \"fileURL\".");
    return file;
}

std::optional<std::vector<IntentFile>> optionalFiles(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) fail(std::string("\"") + key + "\" must be an array of files.");
    std::vector<IntentFile> files;
    for (const auto& element : *it) files.push_back(fileFromJSON(element, key));
    return files;
}

// Fills the part that two intents share, through their common base. An absent or null "runInApp"
// leaves that field as it was constructed.
void readInputs(const json& object, RunScriptIntentInputs& inputs) {
    inputs.parameter = optionalFiles(object, "parameter");
    inputs.texts = optionalStrings(object, "texts");
    inputs.urls = optionalStrings(object, "urls");
    inputs.images = optionalFiles(object, "images");
    inputs.files = optionalFiles(object, "files");
    auto runInApp = object.find("runInApp");
    if (runInApp != object.end() && !runInApp->is_null()) {
        if (!runInApp->is_boolean()) fail("\"runInApp\" must be true or false.");
        inputs.runInApp = runInApp->get<bool>();
    }
}

}  // namespace

namespace {

json parseRequest(const std::string& text) {
    std::optional<json> parsed;
    try {
        parsed = parseBoundedJSON(text);
    } catch (const JSONNestingError& error) {
        // Rewrapped so that callers meet the same error type for too deep nesting as for other bad
        // requests.
        fail(std::string("The intent is not accepted: ") + error.what());
    }
    if (!parsed) fail("The intent is not valid JSON.");
    if (!parsed->is_object()) fail("The intent must be a JSON object.");
    // The move is spelled out because the value sits inside an optional and would otherwise be
    // copied in full.
    return std::move(*parsed);
}

// Only the members an intent knows are looked up; others are passed over without an error. Names
// are compared exactly, including case.
Intent intentFromObject(const json& object) {
    auto name = optionalString(object, "intent");
    if (!name) fail("The intent has no \"intent\" member naming its type.");
    if (*name == "RunScriptIntent") return RunScriptIntent{optionalString(object, "fileName")};
    if (*name == "RunScriptWithArgumentsIntent")
        return RunScriptWithArgumentsIntent{optionalString(object, "fileName"), optionalString(object, "encodedArguments")};
    if (*name == "ParameterizedRunScriptIntent") {
        ParameterizedRunScriptIntent intent;
        readInputs(object, intent);
        intent.fileName = optionalString(object, "fileName");
        return intent;
    }
    if (*name == "RunScriptInlineIntent") {
        RunScriptInlineIntent intent;
        readInputs(object, intent);
        intent.script = optionalString(object, "script");
        return intent;
    }
    if (*name == "CreateFileBookmarkIntent") {
        CreateFileBookmarkIntent intent;
        intent.name = optionalString(object, "name");
        auto location = object.find("location");
        // Unlike "parameter" or "files", this is a single object and not an array.
        if (location != object.end() && !location->is_null()) intent.location = fileFromJSON(*location, "location");
        return intent;
    }
    if (*name == "RunScriptWidgetConfigurationIntent") return RunScriptWidgetConfigurationIntent{};
    if (*name == "RefreshAllWidgetsIntent") return RefreshAllWidgetsIntent{};
    fail("Intent has unsupported type: " + *name);
}

}  // namespace

Intent intentFromJSON(const std::string& text) { return intentFromObject(parseRequest(text)); }

// Accepts everything intentFromJSON() does and also RunVoiceShortcut, which is no intent type of
// its own: intentFromJSON() refuses it as unsupported.
Request requestFromJSON(const std::string& text) {
    const json object = parseRequest(text);
    // A missing "intent" compares unequal here and is then reported by intentFromObject().
    if (optionalString(object, "intent") == std::optional<std::string>("RunVoiceShortcut")) {
        auto phrase = optionalString(object, "phrase");
        if (!phrase) fail("RunVoiceShortcut needs a \"phrase\".");
        return VoiceShortcutRequest{*phrase};
    }
    return intentFromObject(object);
}

// Built on first use and then shared. The names must stay in step with those the readers above
// look up, since missingScriptNote() calls any member not listed here unread.
const std::vector<AcceptedIntent>& acceptedIntents() {
    static const std::vector<AcceptedIntent> intents = [] {
        const std::vector<AcceptedIntent::Member> inputs = {
            {"parameter", "[FILE…]"}, {"texts", "[TEXT…]"}, {"urls", "[TEXT…]"},
            {"images", "[FILE…]"},    {"files", "[FILE…]"}, {"runInApp", "true|false"},
        };
        // Takes the intent's own members by value and appends the six shared inputs, so
        // ParameterizedRunScriptIntent lists seven, "fileName" first.
        auto with = [&](std::vector<AcceptedIntent::Member> members) {
            members.insert(members.end(), inputs.begin(), inputs.end());
            return members;
        };
        return std::vector<AcceptedIntent>{
            {"RunScriptIntent", {{"fileName", "TEXT"}}},
            {"RunScriptWithArgumentsIntent", {{"fileName", "TEXT"}, {"encodedArguments", "TEXT"}}},
            {"ParameterizedRunScriptIntent", with({{"fileName", "TEXT"}})},
            {"RunScriptInlineIntent", with({{"script", "TEXT"}})},
            {"CreateFileBookmarkIntent", {{"name", "TEXT"}, {"location", "FILE"}}},
            {"RunScriptWidgetConfigurationIntent", {}},
            {"RefreshAllWidgetsIntent", {}},
            {"RunVoiceShortcut", {{"phrase", "TEXT"}}},
        };
    }();
    return intents;
}

// Explains a request that parses but lacks its script. For RunScriptIntent with only a "name"
// member, the note asks for "fileName" and adds that "name" is not read. Text that is no
// acceptable JSON object throws, as it does for the other readers.
std::optional<std::string> missingScriptNote(const std::string& text) {
    const json object = parseRequest(text);
    const auto name = optionalString(object, "intent");
    if (!name) return std::nullopt;
    const auto& accepted = acceptedIntents();
    const auto intent = std::find_if(accepted.begin(), accepted.end(), [&](const auto& a) { return a.name == *name; });
    if (intent == accepted.end()) return std::nullopt;
    const bool inline_ = *name == "RunScriptInlineIntent";
    const std::string member = inline_ ? "script" : "fileName";
    // Intents that take no script, such as RefreshAllWidgetsIntent, get no note.
    const bool takesScript = std::any_of(intent->members.begin(), intent->members.end(), [&](const auto& m) { return m.name == member; });
    if (!takesScript) return std::nullopt;
    // Null counts as missing, but any other value counts as given, even an empty string or one of
    // the wrong type.
    if (auto given = object.find(member); given != object.end() && !given->is_null()) return std::nullopt;
    std::string note = *name + " names no script: it needs \"" + member + "\", " +
                       (inline_ ? "the script's source." : "the script's name without \".js\".");
    std::string unread;
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        if (key == "intent" ||
            std::any_of(intent->members.begin(), intent->members.end(), [&](const auto& m) { return m.name == key; }))
            continue;
        unread += (unread.empty() ? "" : ", ") + ("\"" + key + "\"");
    }
    if (!unread.empty()) note += " It does not read " + unread + ".";
    return note;
}

json intentFileToJSON(const IntentFile& file) {
    json object = json::object();
    if (file.fileURL) {
        // GLib gives null for a path that is not absolute; the member is then written as an empty
        // string.
        GCharPtr uri(g_filename_to_uri(file.fileURL->c_str(), nullptr, nullptr));
        object["fileURL"] = uri ? uri.get() : "";
    }
    if (file.fileName) object["fileName"] = *file.fileName;
    if (file.typeIdentifier) object["typeIdentifier"] = *file.typeIdentifier;
    if (file.data) {
        GCharPtr base64(g_base64_encode(file.data->data(), file.data->size()));
        object["data"] = base64.get();
    }
    return object;
}

// Only "code" is always present; a reader must expect each other member to be absent, not null.
json responseToJSON(const RunScriptIntentResponse& response) {
    json object = json::object();
    object["code"] = response.code;
    if (response.answer) object["answer"] = *response.answer;
    if (response.errorMessage) object["errorMessage"] = *response.errorMessage;
    if (response.output) object["output"] = intentFileToJSON(*response.output);
    if (response.scriptFileOptions) {
        json options = json::array();
        // An empty list of options is still written, as [], so it differs from no list at all.
        for (const auto& option : *response.scriptFileOptions) {
            json entry = {{"display", option.display}};
            if (option.identifier) entry["identifier"] = *option.identifier;
            if (option.fileName) entry["fileName"] = *option.fileName;
            options.push_back(std::move(entry));
        }
        object["scriptFileOptions"] = std::move(options);
    }
    return object;
}

}  // namespace velmora::intents
