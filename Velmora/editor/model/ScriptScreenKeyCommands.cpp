/*
 * Holds the script screen's commands in one table and finds a command by its action.
 */
#include "Velmora/editor/model/ScriptScreenKeyCommands.h"

#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>

namespace velmora {

// Titles are localized on each call. Tab has an empty trigger but still lists its key in
// accelerators, so it can be shown without being installed as a shortcut.
std::vector<ScriptScreenKeyCommand> scriptScreenKeyCommands() {
    return {
        {ScriptScreenKeyAction::run, localized(Localizable::scriptRunKeyCommandTitle()), "<Control>r", "<Control>r"},
        {ScriptScreenKeyAction::openSettings, localized(Localizable::scriptOpenScriptSettingsKeyCommandTitle()),
         "<Control>comma", "<Control>comma"},
        {ScriptScreenKeyAction::openDocumentation, localized(Localizable::scriptOpenDocumentationKeyCommandTitle()),
         "<Control>d", "<Control>d"},
        {ScriptScreenKeyAction::toggleComment, localized(Localizable::scriptToggleCommentKeyCommandTitle()),
         "<Control><Shift>7|<Control>slash", "<Control>slash"},
        // Tab is the code view's own key: it indents, or takes the first suggestion.
        {ScriptScreenKeyAction::indentOrComplete, localized(Localizable::scriptIndentAndAutoCompletionKeyCommandTitle()),
         "", "Tab"},
        {ScriptScreenKeyAction::done, localized(Localizable::appDoneButtonTitle()), "Escape", "Escape"},
    };
}

const ScriptScreenKeyCommand& scriptScreenKeyCommand(ScriptScreenKeyAction action) {
    // Built on first use and kept, which keeps the returned reference valid; the titles stay as
    // they were localized then.
    static const std::vector<ScriptScreenKeyCommand> commands = scriptScreenKeyCommands();
    // The result is dereferenced without a check for the end, so a new action needs an entry in
    // the table.
    return *std::find_if(commands.begin(), commands.end(), [action](const auto& c) { return c.action == action; });
}

}  // namespace velmora
