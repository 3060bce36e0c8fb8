#pragma once
// What the add and edit shortcut screen holds while the user fills it in: the script,
// the phrase and the argument rows, and whether it can be saved. A row whose key and
// value are both empty is left out of the saved shortcut; an empty value is an absent
// one, as an argument cell reports it.

#include "platform/VoiceShortcutCenter.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AddSiriShortcutForm {
public:
    struct ArgumentRow {
        std::string key, value;
        bool operator==(const ArgumentRow&) const = default;
    };

    AddSiriShortcutForm() = default;
    // Editing a stored shortcut: its script, phrase and arguments.
    explicit AddSiriShortcutForm(const platform::VoiceShortcut& shortcut);
    // Adding one for a script chosen before (its phrase starts as the script's name).
    static AddSiriShortcutForm forScript(const std::string& fileName);

    bool isEditing() const { return editedIdentifier_.has_value(); }
    const std::optional<std::string>& editedIdentifier() const { return editedIdentifier_; }

    const std::optional<std::string>& fileName() const { return fileName_; }
    // Picking a script whose name the phrase still is (or no phrase yet) makes the phrase
    // follow the new name; a phrase the user typed stays.
    void pickScript(const std::string& fileName);

    const std::string& phrase() const { return phrase_; }
    void setPhrase(std::string phrase) { phrase_ = std::move(phrase); }

    const std::vector<ArgumentRow>& arguments() const { return arguments_; }
    void addArgument() { arguments_.push_back({}); }
    // As an argument cell reports an edit: absent texts are empty.
    void setArgument(std::size_t row, const std::optional<std::string>& key, const std::optional<std::string>& value);
    void removeArgument(std::size_t row);

    // A script is chosen and the phrase has more than white space.
    bool canSave() const;
    // The intent to store; only when a script is chosen.
    std::optional<platform::ShortcutIntent> intent() const;

private:
    std::optional<std::string> editedIdentifier_;
    std::optional<std::string> fileName_;
    std::string phrase_;
    std::vector<ArgumentRow> arguments_;
};

}  // namespace velmora
