#pragma once
// A user activity: what the search provider and the widget host hand the app. Activities
// reach the app as a JSON file (`velmora --continue-activity=FILE.json`):
//
//   {"activityType": "...", "userInfo": {"kCSSearchableItemActivityIdentifier": "openscript-12"},
//    "webpageURL": "https://...", "interaction": {"intent": {<an intent as velmora-intents reads it>}}}
//
// Every member is optional.

#include "VelmoraKit/core/Intents.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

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

// "openscript-" + the decimal identifier.
std::string searchItemIdentifier(std::int64_t documentIdentifier);
// The identifier of a "openscript-N" text; none for any other text.
std::optional<std::int64_t> documentIdentifierOfSearchItem(const std::string& identifier);

}  // namespace velmora
