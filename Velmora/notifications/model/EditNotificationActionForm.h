#pragma once
// What the action editor holds and decides, without widgets: the button's title, its URL
// taken apart into a base URL and an ordered list of query parameters (each a name, the
// pair's key, and a value), the destructive flag, when Save is enabled, what a typed or pasted question
// mark in the base URL does, and the URL composed again on save.

#include "Velmora/notifications/model/AddNotificationForm.h"
#include "Velmora/ui/model/KeyValueList.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

class EditNotificationActionForm {
public:
    // None: a new action.
    explicit EditNotificationActionForm(const std::optional<NotificationFormAction>& action = std::nullopt);

    bool isEditing() const { return isEditing_; }
    // Editing an action, or adding one.
    std::string screenTitle() const;
    const std::optional<std::string>& actionTitle() const { return title_; }
    const std::optional<std::string>& actionBaseURL() const { return baseURL_; }
    // The base URL as its field shows it: escapes decoded, empty when they cannot be.
    std::string baseURLFieldText() const;
    const KeyValueList& queryParameters() const { return parameters_; }
    bool isDestructive() const { return isDestructive_; }
    bool canSave() const;

    void setTitle(const std::string& text) { title_ = text; }
    void setBaseURL(const std::string& text) { baseURL_ = text; }
    void setDestructive(bool on) { isDestructive_ = on; }
    // Whether the parameters changed.
    bool editQueryParameters(const KeyValueEdit& edit) { return parameters_.apply(edit); }

    enum class BaseURLChange { allow, addParameter, takeApartPaste };
    // What a change of the base URL field by `replacement` does: a typed "?" becomes a
    // new parameter, a pasted text with one is taken apart, anything else is typed.
    static BaseURLChange baseURLChange(const std::string& replacement);
    // Appends the text before the first "?" to the base URL and adds the pairs after it.
    void insertPastedURLText(const std::string& text);

    // None when the base URL is missing or the URL cannot be formed.
    std::optional<std::string> composedURL() const;
    enum class SaveFailure { invalidURL, missingURLScheme };
    std::variant<NotificationFormAction, SaveFailure> save() const;
    // What the user is told when Save finds the URL wanting.
    static NotificationEditorAlert saveFailureAlert(SaveFailure failure);

private:
    bool isEditing_ = false;
    std::optional<std::string> title_, baseURL_;
    KeyValueList parameters_;
    bool isDestructive_ = false;
};

}  // namespace velmora
