/*
 * Turns a stored shortcut or a picked script into editable form state, and that state back into
 * the intent to store.
 */
#include "Velmora/sirishortcuts/model/AddSiriShortcutForm.h"

namespace velmora {

AddSiriShortcutForm::AddSiriShortcutForm(const platform::VoiceShortcut& shortcut)
    : editedIdentifier_(shortcut.identifier), fileName_(shortcut.intent.fileName), phrase_(shortcut.invocationPhrase) {
    for (const auto& argument : shortcut.intent.arguments) arguments_.add({argument.key, argument.value});
}

AddSiriShortcutForm AddSiriShortcutForm::forScript(const std::string& fileName) {
    AddSiriShortcutForm form;
    form.pickScript(fileName);
    return form;
}

void AddSiriShortcutForm::pickScript(const std::string& fileName) {
    // Compares with the old file name, so it must run before the next line replaces it. With a.py
    // chosen, the phrase "a.py" becomes "b.py" when b.py is picked, while "Run it" stays.
    if (platform::trimmedPhrase(phrase_).empty() || (fileName_ && phrase_ == *fileName_)) phrase_ = fileName;
    fileName_ = fileName;
}

bool AddSiriShortcutForm::canSave() const { return fileName_ && !platform::trimmedPhrase(phrase_).empty(); }

std::optional<platform::ShortcutIntent> AddSiriShortcutForm::intent() const {
    if (!fileName_) return std::nullopt;
    platform::ShortcutIntent intent{*fileName_, {}};
    for (const auto& row : arguments_.pairs()) {
        const std::string key = row.key.value_or(""), value = row.value.value_or("");
        if (key.empty() && value.empty()) continue;
        // Key "k" without a value is stored with an absent value; a value without a key is stored
        // under an empty key.
        intent.arguments.push_back({key, value.empty() ? std::nullopt : std::optional<std::string>(value)});
    }
    return intent;
}

}  // namespace velmora
