#include "desktop/services/UserActivity.h"

#include "VelmoraKit/intents/IntentJSON.h"
#include "VelmoraKit/releasenotes/SemanticVersion.h"
#include "platform/BoundedJSON.h"

#include <stdexcept>

namespace velmora {

using namespace intents;

namespace {

std::optional<std::string> optionalString(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// The widget's configuration as the widget host writes it: the chosen script, the
// interaction choice, the URL and the parameter.
RunScriptWidgetConfigurationIntent widgetConfigurationFromJSON(const nlohmann::json& object) {
    RunScriptWidgetConfigurationIntent intent;
    if (auto file = object.find("scriptFile"); file != object.end() && file->is_object()) {
        ScriptFile scriptFile;
        scriptFile.identifier = optionalString(*file, "identifier");
        scriptFile.display = optionalString(*file, "display").value_or("");
        scriptFile.fileName = optionalString(*file, "fileName");
        intent.scriptFile = scriptFile;
    }
    if (auto action = object.find("interactAction"); action != object.end() && action->is_number_integer())
        intent.interactAction = action->get<std::int64_t>();
    intent.url = optionalString(object, "url");
    intent.parameter = optionalString(object, "parameter");
    return intent;
}

}  // namespace

std::string searchItemIdentifier(std::int64_t documentIdentifier) {
    return kSearchItemIdentifierPrefix + std::to_string(documentIdentifier);
}

std::optional<std::int64_t> documentIdentifierOfSearchItem(const std::string& identifier) {
    // Exactly two pieces at "-": "openscript" and a decimal integer.
    auto dash = identifier.find('-');
    if (dash == std::string::npos || identifier.substr(0, dash) != "openscript") return std::nullopt;
    std::string rest = identifier.substr(dash + 1);
    if (rest.find('-') != std::string::npos) {
        // A sign is a piece of its own only when it is "-": "openscript--3" splits in three.
        return std::nullopt;
    }
    return parseBase10Integer(rest);
}

UserActivity UserActivity::fromJSON(const std::string& text) {
    // Activity files come from outside; copying a value nested a hundred thousand levels
    // deep overflowed the stack and ended the app.
    nlohmann::json json = platform::parseBoundedJSON(text);
    if (json.is_discarded() || !json.is_object())
        throw std::runtime_error("The activity is not a JSON object of at most " + std::to_string(platform::maxJSONNesting) +
                                 " levels.");
    UserActivity activity;
    if (auto it = json.find("activityType"); it != json.end() && it->is_string()) activity.activityType = *it;
    if (auto it = json.find("userInfo"); it != json.end() && it->is_object()) activity.userInfo = *it;
    if (auto it = json.find("webpageURL"); it != json.end() && it->is_string()) activity.webpageURL = it->get<std::string>();
    if (auto it = json.find("interaction"); it != json.end() && it->is_object()) {
        if (auto intent = it->find("intent"); intent != it->end() && intent->is_object()) {
            // Not `value("intent", "")`: a name that is not a text threw the JSON library's
            // own type error; the intent decoder below explains a missing or odd name.
            if (optionalString(*intent, "intent") == "RunScriptWidgetConfigurationIntent")
                activity.intent = widgetConfigurationFromJSON(*intent);
            else
                activity.intent = intents::intentFromJSON(intent->dump());
        }
    }
    return activity;
}

nlohmann::json UserActivity::toJSON() const {
    nlohmann::json json = nlohmann::json::object();
    json["activityType"] = activityType;
    if (!userInfo.is_null()) json["userInfo"] = userInfo;
    if (webpageURL) json["webpageURL"] = *webpageURL;
    return json;
}

}  // namespace velmora
