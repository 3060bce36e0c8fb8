#pragma once
// The three intents that run no script: the widget configuration's script choices,
// storing a file bookmark for Siri and Shortcuts runs, and reloading every script widget.
// Each operation calls its completion exactly once, before it returns.

#include "VelmoraKit/core/Intents.h"
#include "platform/PlatformImage.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
class FileRepresentation;
}

namespace velmora::intents {

// One choice of the widget's script setting.
struct ScriptFileOption {
    ScriptFile scriptFile;  // identifier, display text and file name: the script's file name
    std::optional<platform::PlatformImage> image;  // the script's icon, when it could be drawn
};

class RunScriptWidgetConfigurationIntentHandler {
public:
    using OptionsCompletion =
        std::function<void(std::optional<std::vector<ScriptFileOption>> options, std::optional<std::string> error)>;
    // The user's scripts in their order, from the preferred scripts folder.
    void provideScriptFileOptionsCollection(const RunScriptWidgetConfigurationIntent& intent, const OptionsCompletion& completion);
    // The same for a given folder.
    void provideScriptFileOptionsCollection(const std::filesystem::path& scriptsFolder, const OptionsCompletion& completion);
    // A 30-point icon with an 8-point corner radius at the screen's scale, drawn at scale 1.
    static ScriptFileOption makeScriptFile(const FileRepresentation& file, double screenScale = 1);
};

enum class ResolutionResult { success, unsupported };

class CreateFileBookmarkIntentHandler {
public:
    struct NameResolution {
        ResolutionResult result;
        std::string name;           // on success: exactly the intent's name
        int unsupportedReason = 0;  // 1 when there is no name
    };
    struct LocationResolution {
        ResolutionResult result;
        std::optional<IntentFile> location;
        int unsupportedReason = 0;  // 1 when there is no location with a file URL
    };

    void resolveName(const CreateFileBookmarkIntent& intent, const std::function<void(NameResolution)>& completion);
    void resolveLocation(const CreateFileBookmarkIntent& intent, const std::function<void(LocationResolution)>& completion);
    // Answers 4 (success) once the bookmark is stored for Siri runs, 5 (failure) otherwise.
    void handle(const CreateFileBookmarkIntent& intent, const std::function<void(int code)>& completion);
};

class RefreshAllWidgetsIntentHandler {
public:
    // Asks for a reload of every script widget and answers 4 (success) at once.
    void handle(const RefreshAllWidgetsIntent& intent, const std::function<void(int code)>& completion);
};

}  // namespace velmora::intents
