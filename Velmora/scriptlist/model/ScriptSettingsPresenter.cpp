/*
 * Turns a script and a description of the available services into plain rows grouped in sections,
 * which a screen can then draw. sections appends the groups in a fixed order, leaves out those
 * whose service is absent, and takes its detail texts from countText and runURL. toggledInputs
 * stands apart from that path and works out the new list when one input kind is ticked or
 * unticked. All of these functions are static and keep no state, so rows must be asked for again
 * after a change.
 */
#include "Velmora/scriptlist/model/ScriptSettingsPresenter.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/notifications/URLSchemeCreator.h"

#include <algorithm>

namespace velmora {

std::string ScriptSettingsPresenter::countText(std::size_t count) {
    return count == 0 ? std::string() : std::to_string(count);
}

std::string ScriptSettingsPresenter::runURL(const std::string& fileName) {
    return URLSchemeCreator::urlForRunningScript(fileName);
}

std::vector<ActionExtensionInput> ScriptSettingsPresenter::toggledInputs(std::vector<ActionExtensionInput> inputs,
                                                                         ActionExtensionInput input, bool on) {
    if (on) {
        // Ticking a kind that is already in the list leaves the list as it was, so repeated ticks
        // do not add duplicates.
        if (std::find(inputs.begin(), inputs.end(), input) == inputs.end()) inputs.push_back(input);
    } else {
        // The remaining entries keep their order: unticking A in A, B, A leaves just B. Unticking
        // a kind that is not there changes nothing.
        inputs.erase(std::remove(inputs.begin(), inputs.end(), input), inputs.end());
    }
    return inputs;
}

std::vector<ScriptSettingsSection> ScriptSettingsPresenter::sections(const FileRepresentation& script,
                                                                     const ScriptSettingsServices& services) {
    using Row = ScriptSettingsRow;
    const auto variables = script.fileVariables();
    // Shown with a direction control written out; the notifications and the run link
    // name the file as it is, which must find it.
    const std::string name = script.shownName();
    const std::string fileName = shownFileName(script.fileName());
    std::vector<ScriptSettingsSection> result;

    // The braces fill title, detail, looksLikeButton, destructive and disclosure by position, so
    // the last true on the icon row is its disclosure. Reordering the three flags in the struct
    // would still compile but would change what the rows mean.
    result.push_back({{{Row::rename, localized(Localizable::scriptSettingsRenameTitle()), name},
                       {Row::icon, localized(Localizable::scriptSettingsIconTitle()), {}, false, false, true}},
                      {}});
    if (services.hasVoiceShortcuts) {
        ScriptSettingsRowState siri{Row::siriShortcut};
        // With a phrase the row shows it in quotes and leads on to a further page; without one it
        // is a button that offers to add it.
        if (services.voiceShortcutPhrase) {
            siri.title = localized(Localizable::scriptSettingsSiriShortcutTitle());
            siri.detail = "\"" + *services.voiceShortcutPhrase + "\"";
            siri.disclosure = true;
        } else {
            siri.title = localized(Localizable::scriptSettingsAddToSiriTitle());
            siri.looksLikeButton = true;
        }
        result.push_back({{siri}, localized(Localizable::scriptSettingsSiriShortcutFooter())});
    }
    // An unset list drops the whole section, while a list that is set but empty keeps the row and
    // shows no number.
    if (services.scheduledNotificationScriptNames) {
        const auto& names = *services.scheduledNotificationScriptNames;
        // Each matching entry counts as one, so if fileName is "A", the names "A", "B", "A" give
        // the detail "2".
        auto count = static_cast<std::size_t>(std::count(names.begin(), names.end(), fileName));
        result.push_back({{{Row::notifications, localized(Localizable::scriptSettingsNotificationsTitle()), countText(count),
                            false, false, true}},
                          localized(Localizable::scriptSettingsNotificationsFooter())});
    }
    // A script without variables counts as having no inputs: its row stays and has an empty
    // detail.
    const std::size_t inputs = variables ? variables->actionExtensionInputs().size() : 0;
    result.push_back({{{Row::actionExtensionInputs, localized(Localizable::scriptSettingsActionExtensionInputsTitle()),
                        countText(inputs), false, false, true}},
                      localized(Localizable::scriptSettingsActionExtensionInputsFooter())});
    result.push_back({{{Row::alwaysRunInApp, localized(Localizable::scriptSettingsAlwaysRunInAppTitle())}},
                      localized(Localizable::scriptSettingsAlwaysRunInAppFooter())});
    result.push_back({{{Row::urlScheme, localized(Localizable::scriptSettingsURLSchemeTitle()), runURL(fileName)}},
                      localized(Localizable::scriptSettingsURLSchemeFooter())});
    // This section is never empty, because duplicate and share are added whatever the services
    // say.
    ScriptSettingsSection actions;
    if (services.canAddToHomeScreen)
        actions.rows.push_back({Row::addToHomeScreen, localized(Localizable::scriptSettingsAddToHomeScreenTitle()), {}, true});
    // The launcher's row is there only while the launcher app can be opened.
    if (services.canOpenLaunchCenterPro)
        actions.rows.push_back(
            {Row::addToLaunchCenterPro, localized(Localizable::scriptSettingsAddToLaunchCenterProTitle()), {}, true});
    actions.rows.push_back({Row::duplicate, localized(Localizable::scriptSettingsDuplicateScriptTitle()), {}, true});
    actions.rows.push_back({Row::share, localized(Localizable::scriptSettingsShareTitle()), {}, true});
    result.push_back(actions);
    // This row sets destructive and not looksLikeButton, so code that tests only the button flag
    // will pass it by.
    result.push_back({{{Row::deleteScript, localized(Localizable::scriptSettingsDeleteScriptTitle()), {}, false, true}}, {}});
    return result;
}

}  // namespace velmora
