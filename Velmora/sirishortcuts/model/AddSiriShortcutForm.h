#pragma once
// What the add and edit shortcut screen holds while the user fills it in: the script,
// the phrase and the argument rows, and whether it can be saved. A row whose key and
// value are both empty is left out of the saved shortcut; an empty value is an absent
// one, as an argument cell reports it, and an absent key an empty one.

#include "Velmora/ui/model/KeyValueList.h"
#include "platform/VoiceShortcutCenter.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AddSiriShortcutForm {
public:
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

    const KeyValueList& arguments() const { return arguments_; }
    // Whether the rows changed.
    bool editArguments(const KeyValueEdit& edit) { return arguments_.apply(edit); }

    // A script is chosen and the phrase has more than white space.
    bool canSave() const;
    // The intent to store; only when a script is chosen.
    std::optional<platform::ShortcutIntent> intent() const;

private:
    std::optional<std::string> editedIdentifier_;
    std::optional<std::string> fileName_;
    std::string phrase_;
    KeyValueList arguments_;
};

}  // namespace velmora
