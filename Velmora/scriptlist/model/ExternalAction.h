#pragma once
// One request from outside to the scripts tab.

#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/core/ScriptInputItem.h"
#include "platform/UserNotificationCenter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One request to the script list. It names the script by document identifier or by
// file name; the list carries it out once it shows that script.
struct ExternalAction {
    enum class Kind { runScriptFromActionExtension, runScriptWithDocumentIdentifier, openScriptWithDocumentIdentifier,
                      openScriptWithFileName, runScriptWithFileName };
    Kind kind;
    std::int64_t documentIdentifier = 0;
    std::string fileName;
    bool openSettings = false;
    std::optional<std::string> widgetParameter;
    std::map<std::string, std::string> queryParameters;
    bool runsFromHomeScreen = false;
    bool openEditor = false;
    // What a Siri shortcut or Shortcuts action that continues in the app gives the
    // script it runs by name, as it gives inline code.
    std::map<std::string, std::string> siriShortcutArguments;
    std::optional<std::vector<RunScriptIntentInputParameter>> shortcutParameters;
    std::vector<ScriptInputItem> inputItems;
    // The delivered notification whose click opened the run link; the run reads it.
    std::optional<platform::DeliveredNotification> openedNotification;
};

}  // namespace velmora
