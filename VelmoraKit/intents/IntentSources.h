#pragma once
// Turns each run-script intent into the pieces of a run: its script, whether it continues
// in the app, its named arguments, its Shortcuts parameters and its input items.

#include "VelmoraKit/core/Intents.h"
#include "VelmoraKit/core/IntentRunTypes.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::intents {

struct RunScriptIntentArgument {
    std::string key;
    std::optional<std::string> value;
    bool operator==(const RunScriptIntentArgument&) const = default;
};

// Compact JSON array of {"key", "value"} objects; none for an empty list.
std::optional<std::string> encodeArguments(const std::vector<RunScriptIntentArgument>& arguments);
// Any malformed text gives an empty list; `problem`, when given, then receives what was
// wrong with it ("it is not JSON", "its element 2 has no text \"key\"").
std::vector<RunScriptIntentArgument> decodeArguments(const std::optional<std::string>& encoded,
                                                     std::string* problem = nullptr);
// Later keys win; an argument without a value removes its key.
std::map<std::string, std::string> dictionaryArguments(const std::vector<RunScriptIntentArgument>& arguments);

// The folders input files land in.
std::filesystem::path shortcutInputDirectory();    // <app group>/Documents/ShortcutInput
std::filesystem::path copiedParameterDirectory();  // <tmp>/RunScriptIntent

// Operations every run-script intent offers, whatever its kind.
class BaseRunScriptIntent {
public:
    explicit BaseRunScriptIntent(const Intent& intent);  // one of the four run-script intents

    std::optional<IntentScriptSource> source() const;
    bool openApp() const;
    std::vector<RunScriptIntentArgument> decodedArguments() const;
    std::map<std::string, std::string> dictionaryArguments() const;
    // A line for standard error when the intent's encoded arguments do not decode (the
    // run then has no arguments), naming the value and its form; none when they decode.
    std::optional<std::string> argumentsWarning() const;
    // Both throw IntentFileError for a file that cannot be read and JSONNestingError for a
    // JSON parameter nested too deeply.
    std::optional<std::vector<RunScriptIntentInputParameter>> prepareInputParameters(bool copyFile) const;
    std::vector<ScriptInputItem> prepareInputItems() const;

private:
    const Intent& intent_;
    const RunScriptIntentInputs* inputs() const;
};

// One parameter file converted; none when it is dropped. Throws as prepareInputParameters.
std::optional<RunScriptIntentInputParameter> convertParameterFile(const IntentFile& file, bool copyFile);

}  // namespace velmora::intents
