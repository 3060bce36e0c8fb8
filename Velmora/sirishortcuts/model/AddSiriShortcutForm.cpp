#include "Velmora/sirishortcuts/model/AddSiriShortcutForm.h"

namespace velmora {

AddSiriShortcutForm::AddSiriShortcutForm(const platform::VoiceShortcut& shortcut)
    : editedIdentifier_(shortcut.identifier), fileName_(shortcut.intent.fileName), phrase_(shortcut.invocationPhrase) {
    for (const auto& argument : shortcut.intent.arguments) arguments_.push_back({argument.key, argument.value.value_or("")});
}

AddSiriShortcutForm AddSiriShortcutForm::forScript(const std::string& fileName) {
    AddSiriShortcutForm form;
    form.pickScript(fileName);
    return form;
}

void AddSiriShortcutForm::pickScript(const std::string& fileName) {
    if (platform::trimmedPhrase(phrase_).empty() || (fileName_ && phrase_ == *fileName_)) phrase_ = fileName;
    fileName_ = fileName;
}

void AddSiriShortcutForm::setArgument(std::size_t row, const std::optional<std::string>& key,
                                      const std::optional<std::string>& value) {
    if (row >= arguments_.size()) return;
    arguments_[row] = {key.value_or(""), value.value_or("")};
}

void AddSiriShortcutForm::removeArgument(std::size_t row) {
    if (row < arguments_.size()) arguments_.erase(arguments_.begin() + static_cast<std::ptrdiff_t>(row));
}

bool AddSiriShortcutForm::canSave() const { return fileName_ && !platform::trimmedPhrase(phrase_).empty(); }

std::optional<platform::ShortcutIntent> AddSiriShortcutForm::intent() const {
    if (!fileName_) return std::nullopt;
    platform::ShortcutIntent intent{*fileName_, {}};
    for (const auto& row : arguments_) {
        if (row.key.empty() && row.value.empty()) continue;
        intent.arguments.push_back({row.key, row.value.empty() ? std::nullopt : std::optional<std::string>(row.value)});
    }
    return intent;
}

}  // namespace velmora
