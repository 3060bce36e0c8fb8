#pragma once
// What a user activity (UserActivity.h) asks the app to do: open a script, run one, or
// open a URL. Decoding never fails loudly: an unusable activity asks for nothing.

#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/core/ScriptInputItem.h"
#include "desktop/services/UserActivity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ContinueUserActivityAction {
    enum class Kind { openScriptWithDocumentIdentifier, openScriptFromWidget, runScriptFromSiriShortcut, runScriptFromWidget, openURL };
    struct WidgetArguments {
        std::string fileName;
        std::optional<std::string> widgetParameter;
    };
    struct SiriShortcutArguments {
        IntentScriptSource source;
        std::map<std::string, std::string> siriShortcutArguments;
        std::optional<std::vector<RunScriptIntentInputParameter>> shortcutParameters;
        std::vector<ScriptInputItem> inputItems;
    };

    Kind kind;
    std::int64_t documentIdentifier = 0;
    WidgetArguments widget;
    std::optional<SiriShortcutArguments> siri;
    std::string url;

    // None when the activity asks for nothing the app does.
    static std::optional<ContinueUserActivityAction> from(const UserActivity& activity);
};

}  // namespace velmora
