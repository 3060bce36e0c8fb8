#pragma once
// The script screen's key commands: what each does, its title and its keys. The screen
// installs its shortcuts from this list and the app's shortcuts window shows it, so the
// two never disagree.

#include <string>
#include <vector>

namespace velmora {

enum class ScriptScreenKeyAction { run, openSettings, openDocumentation, toggleComment, indentOrComplete, done };

struct ScriptScreenKeyCommand {
    ScriptScreenKeyAction action;
    std::string title;
    // GTK shortcut trigger; alternatives separated by "|" (a keyboard that types "/" with
    // Shift+7 sends Ctrl+Shift+7 for Ctrl+/).
    std::string trigger;
    // The keys as a user presses them, as GTK accelerators separated by spaces.
    std::string accelerators;
};

std::vector<ScriptScreenKeyCommand> scriptScreenKeyCommands();
// The command of `action`; every action has one.
const ScriptScreenKeyCommand& scriptScreenKeyCommand(ScriptScreenKeyAction action);

}  // namespace velmora
