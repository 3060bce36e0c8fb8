#pragma once
// What an intent or widget run is made of: the script to run and its inputs.

#include "VelmoraKit/core/ScriptInputItem.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// Where the script of a run outside the app comes from.
struct IntentScriptSource {
    enum class Kind { file, code };
    Kind kind;
    std::string value;  // file name without extension, or the source itself

    static IntentScriptSource file(std::string fileName) { return {Kind::file, std::move(fileName)}; }
    static IntentScriptSource code(std::string source) { return {Kind::code, std::move(source)}; }
    // The file name, or "shortcut.js" for inline source.
    std::string fileName() const { return kind == Kind::file ? value : "shortcut.js"; }
    bool operator==(const IntentScriptSource&) const = default;
};

// One Shortcuts parameter value as a script receives it.
struct RunScriptIntentInputParameter {
    struct JSON { nlohmann::json value; };
    struct Text { std::string text; };
    struct FileURL { std::string path; };
    std::variant<JSON, Text, FileURL> value;
};

struct IntentScriptInputs {
    std::map<std::string, std::string> siriShortcutArguments;
    std::optional<std::vector<RunScriptIntentInputParameter>> shortcutParameters;
    std::optional<std::string> widgetParameter;
    std::vector<ScriptInputItem> inputItems;
};

}  // namespace velmora
