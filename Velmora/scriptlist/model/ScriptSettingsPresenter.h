#pragma once
// What the script settings screen shows for one script, without widgets: the rows in
// their sections and order, their titles and detail texts, which rows are shown, and
// the share-sheet inputs picker's rule for ticking and unticking a kind.

#include "VelmoraKit/core/ActionExtensionInput.h"
#include "VelmoraKit/storage/FileRepresentation.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class ScriptSettingsRow {
    rename, icon, siriShortcut, notifications, actionExtensionInputs, alwaysRunInApp, urlScheme,
    addToHomeScreen, addToLaunchCenterPro, duplicate, share, deleteScript,
};

struct ScriptSettingsRowState {
    ScriptSettingsRow row;
    std::string title;
    std::string detail;  // empty: no detail
    bool looksLikeButton = false;
    bool destructive = false;
    bool disclosure = false;
};

struct ScriptSettingsSection {
    std::vector<ScriptSettingsRowState> rows;
    std::string footer;
};

// What the screen knows of the services beside the script; a service this build does
// not have yet leaves its row out.
struct ScriptSettingsServices {
    // The number of scheduled notifications of each script name; none: no notifications yet.
    std::optional<std::vector<std::string>> scheduledNotificationScriptNames;
    // The invocation phrase of the script's voice shortcut; none with a manager: "Add to Siri".
    bool hasVoiceShortcuts = false;
    std::optional<std::string> voiceShortcutPhrase;
    bool canAddToHomeScreen = false;
    bool canOpenLaunchCenterPro = false;
};

class ScriptSettingsPresenter {
public:
    static std::vector<ScriptSettingsSection> sections(const FileRepresentation& script,
                                                       const ScriptSettingsServices& services);

    // The count of a detail: the number in decimal, or nothing for none.
    static std::string countText(std::size_t count);
    // The app's own link that runs the script by name; empty when none can be formed.
    static std::string runURL(const std::string& fileName);

    // Ticking adds the kind at the end unless present; unticking removes every entry of it.
    static std::vector<ActionExtensionInput> toggledInputs(std::vector<ActionExtensionInput> inputs,
                                                           ActionExtensionInput input, bool on);
};

}  // namespace velmora
