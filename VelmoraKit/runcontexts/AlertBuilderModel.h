#pragma once
// The state of a script's alert and the rules of its answer, apart from any screen:
// which buttons a presentation shows (with the cancel button it adds), which text
// fields, and which index each button answers. A screen subclass shows a
// Presentation and reports the user's choice through answer()/cancel().
//
// Every presentation answers its completion exactly once: by the button chosen, or
// -1 when the user dismisses it another way (Escape, closing the window) or when a
// newer presentation of the same alert replaces it.

#include "VelmoraKit/runtime/ExecutorHooksAlertBuilder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AlertBuilderModel : public ExecutorHooksAlertBuilder {
public:
    enum class ActionStyle { normal, destructive, cancel };
    enum class Style { alert, sheet };
    struct Action {
        std::string title;
        ActionStyle style;
        bool operator==(const Action&) const = default;
    };
    struct TextField {
        std::optional<std::string> placeholder, text;
        bool isSecure = false;
        bool operator==(const TextField&) const = default;
    };
    // What one presentation shows.
    struct Presentation {
        Style style = Style::alert;
        std::optional<std::string> title, message;
        std::vector<Action> buttons;    // the script's, then the added cancel button if any
        std::vector<TextField> fields;  // none for sheets
    };

    // `cancelTitle`: the title of the cancel button added to an alert without
    // buttons. `sheetsNeedCancel`: sheets without a cancel action get one too (where
    // a sheet shows as a popover that cannot otherwise be dismissed).
    explicit AlertBuilderModel(std::string cancelTitle, bool sheetsNeedCancel = false)
        : cancelTitle_(std::move(cancelTitle)), sheetsNeedCancel_(sheetsNeedCancel) {}

    std::optional<std::string> title() const override { return title_; }
    void setTitle(std::optional<std::string> title) override { title_ = std::move(title); }
    std::optional<std::string> message() const override { return message_; }
    void setMessage(std::optional<std::string> message) override { message_ = std::move(message); }
    void addAction(const std::string& title) override { actions_.push_back({title, ActionStyle::normal}); }
    void addDestructiveAction(const std::string& title) override { actions_.push_back({title, ActionStyle::destructive}); }
    void addCancelAction(const std::string& title) override { actions_.push_back({title, ActionStyle::cancel}); }
    void addTextField(std::optional<std::string> placeholder, std::optional<std::string> text) override;
    void addSecureTextField(std::optional<std::string> placeholder, std::optional<std::string> text) override;
    void presentAlert(Completion completion) override { present(Style::alert, std::move(completion)); }
    void presentSheet(Completion completion) override { present(Style::sheet, std::move(completion)); }
    std::optional<std::string> valueForTextField(int64_t index) const override;

    // The presentation that waits for its answer, if any.
    const std::optional<Presentation>& pending() const { return pending_; }
    // The index the button at `buttonIndex` of a presentation answers.
    static int64_t answerIndex(const Presentation& presentation, size_t buttonIndex);

    // The user chose the button at `buttonIndex` of the pending presentation, with
    // these texts in its fields. Does nothing when nothing is pending.
    void answer(size_t buttonIndex, std::vector<std::string> fieldValues = {});
    // The user dismissed the pending presentation without a button.
    void cancel(std::vector<std::string> fieldValues = {});

protected:
    // Shows `presentation`; the screen answers later. A throw refuses the presentation
    // (its completion gets the error).
    virtual void show(const Presentation& presentation) = 0;
    // The screen of a replaced presentation should go away.
    virtual void dismissShown() {}

private:
    void present(Style style, Completion completion);
    void finish(int64_t index, std::vector<std::string> fieldValues);

    std::string cancelTitle_;
    bool sheetsNeedCancel_;
    std::optional<std::string> title_, message_;
    std::vector<Action> actions_;
    std::vector<TextField> fields_;
    std::optional<Presentation> pending_;
    Completion completion_;
    std::vector<std::string> lastValues_;  // the field texts of the last answered alert
};

}  // namespace velmora
