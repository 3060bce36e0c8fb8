#pragma once
// The intents that Siri, the Shortcuts app and widget configuration send, their
// responses and codes. On this desktop they arrive as JSON (see IntentJSON.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velmora::intents {

// A file an intent names that cannot be used; `what()` says why, for the user.
class IntentFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest file an intent may name by its URL. The file is read whole into memory
// (to parse it as a parameter or decode it as an image), so larger ones are refused.
inline constexpr std::size_t kMaxIntentFileSize = std::size_t(64) << 20;  // 64 MiB

// A file an intent carries: its bytes, or a place on disk, or both.
struct IntentFile {
    std::optional<std::string> fileName;
    std::optional<std::string> typeIdentifier;
    std::optional<std::vector<uint8_t>> data;
    std::optional<std::string> fileURL;  // absolute local path

    // The bytes: `data` when given, else the file's contents; empty when there is neither.
    // Only a regular file of at most kMaxIntentFileSize is read: anything else (a device,
    // a pipe, a folder, a missing file) throws IntentFileError.
    std::vector<uint8_t> contents() const;
};

struct RunScriptIntent {
    std::optional<std::string> fileName;
};

struct RunScriptWithArgumentsIntent {
    std::optional<std::string> fileName;
    std::optional<std::string> encodedArguments;
};

// The inputs the parameterized and the inline intent share.
struct RunScriptIntentInputs {
    std::optional<std::vector<IntentFile>> parameter;
    std::optional<std::vector<std::string>> texts;
    std::optional<std::vector<std::string>> urls;
    std::optional<std::vector<IntentFile>> images;
    std::optional<std::vector<IntentFile>> files;
    std::optional<bool> runInApp;
};

struct ParameterizedRunScriptIntent : RunScriptIntentInputs {
    std::optional<std::string> fileName;
};

struct RunScriptInlineIntent : RunScriptIntentInputs {
    std::optional<std::string> script;
};

struct ScriptFile {
    std::optional<std::string> identifier;
    std::string display;
    std::optional<std::string> fileName;
};

enum class WidgetInteractAction : int64_t { unknown = 0, openApp = 1, runScript = 2, openScript = 3, openURL = 4 };
std::optional<WidgetInteractAction> widgetInteractActionFromValue(int64_t value);

struct CreateFileBookmarkIntent {
    std::optional<std::string> name;
    std::optional<IntentFile> location;
};

struct RunScriptWidgetConfigurationIntent {
    std::optional<ScriptFile> scriptFile;
    int64_t interactAction = 0;
    std::optional<std::string> url;
    std::optional<std::string> parameter;
};

struct RefreshAllWidgetsIntent {};

using Intent = std::variant<RunScriptIntent, RunScriptWithArgumentsIntent, ParameterizedRunScriptIntent,
                            RunScriptInlineIntent, CreateFileBookmarkIntent, RunScriptWidgetConfigurationIntent,
                            RefreshAllWidgetsIntent>;

// The class name of an intent, as the intent definitions name it.
std::string intentClassName(const Intent& intent);

enum class IntentResponseCode : int64_t {
    unspecified = 0,
    ready = 1,
    continueInApp = 2,
    inProgress = 3,
    success = 4,
    failure = 5,
    failureRequiringAppLaunch = 6,
    successWithAnswer = 100,    // run-script responses only
    failureWithMessage = 101,   // run-script responses only
};
// The code of a run-script response (0 to 6, 100, 101); none for any other value.
std::optional<IntentResponseCode> runScriptResponseCode(int64_t value);
// The code of the other responses (0 to 6); none for any other value.
std::optional<IntentResponseCode> plainResponseCode(int64_t value);

// The response of the four run-script intents; `output` is set only for the
// parameterized and the inline intent. The other intents answer with a code alone,
// except the widget configuration, which answers with its script choices.
struct RunScriptIntentResponse {
    int64_t code = 0;
    std::optional<std::string> answer;
    std::optional<std::string> errorMessage;
    std::optional<IntentFile> output;
    std::optional<std::vector<ScriptFile>> scriptFileOptions;

    static RunScriptIntentResponse successWithAnswer(std::string answer);
    static RunScriptIntentResponse failureWithMessage(std::string errorMessage);
};
using RunScriptWithArgumentsIntentResponse = RunScriptIntentResponse;
using ParameterizedRunScriptIntentResponse = RunScriptIntentResponse;
using RunScriptInlineIntentResponse = RunScriptIntentResponse;

}  // namespace velmora::intents
