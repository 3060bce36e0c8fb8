#pragma once
// A user activity and what it asks the app to do. Activities reach the app as a JSON
// file (`velmora --continue-activity=FILE.json`), written by the search provider and
// the widget host:
//
//   {"activityType": "...", "userInfo": {"kCSSearchableItemActivityIdentifier": "openscript-12"},
//    "webpageURL": "https://...", "interaction": {"intent": {<an intent as velmora-intents reads it>}}}
//
// Every member is optional. Decoding never fails loudly: an unusable activity asks for
// nothing.

#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/core/Intents.h"
#include "VelmoraKit/core/ScriptInputItem.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

inline constexpr const char* kSearchableItemActivityIdentifier = "kCSSearchableItemActivityIdentifier";
inline constexpr const char* kSearchItemIdentifierPrefix = "openscript-";

struct UserActivity {
    std::string activityType;
    nlohmann::json userInfo;              // an object, or null when there is none
    std::optional<std::string> webpageURL;
    std::optional<intents::Intent> intent;         // the intent of its interaction

    // Throws std::runtime_error for a text that is not a JSON object or whose intent
    // does not decode.
    static UserActivity fromJSON(const std::string& text);
    nlohmann::json toJSON() const;
};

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

// "openscript-" + the decimal identifier.
std::string searchItemIdentifier(std::int64_t documentIdentifier);
// The identifier of a "openscript-N" text; none for any other text.
std::optional<std::int64_t> documentIdentifierOfSearchItem(const std::string& identifier);

}  // namespace velmora
