#include "VelmoraKit/runcontexts/AlertBuilderModel.h"

#include <utility>

namespace velmora {

void AlertBuilderModel::addTextField(std::optional<std::string> placeholder, std::optional<std::string> text) {
    fields_.push_back({std::move(placeholder), std::move(text), false});
}

void AlertBuilderModel::addSecureTextField(std::optional<std::string> placeholder, std::optional<std::string> text) {
    // The given text stays: a script that asks to confirm or change a stored password
    // pre-fills it, masked like anything typed. A script's `undefined` arrives here as
    // no placeholder already, so the text "undefined" is a placeholder like any other.
    fields_.push_back({std::move(placeholder), std::move(text), true});
}

std::optional<std::string> AlertBuilderModel::valueForTextField(int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= lastValues_.size()) return std::nullopt;
    return lastValues_[static_cast<size_t>(index)];
}

int64_t AlertBuilderModel::answerIndex(const Presentation& presentation, size_t buttonIndex) {
    if (buttonIndex >= presentation.buttons.size()) return -1;
    if (presentation.buttons[buttonIndex].style == ActionStyle::cancel) return -1;
    // Ordinary and destructive buttons share one count; cancel buttons are not counted.
    int64_t counted = 0;
    for (size_t i = 0; i < buttonIndex; ++i)
        if (presentation.buttons[i].style != ActionStyle::cancel) ++counted;
    return counted;
}

void AlertBuilderModel::present(Style style, Completion completion) {
    if (pending_) {
        // A newer presentation replaces the shown one, which answers as cancelled.
        dismissShown();
        finish(-1, {});
    }
    Presentation presentation;
    presentation.style = style;
    presentation.title = title_;
    presentation.message = message_;
    presentation.buttons = actions_;
    bool hasCancel = false;
    for (const auto& action : actions_) hasCancel = hasCancel || action.style == ActionStyle::cancel;
    if (actions_.empty() || (style == Style::sheet && sheetsNeedCancel_ && !hasCancel))
        presentation.buttons.push_back({cancelTitle_, ActionStyle::cancel});
    if (style == Style::alert) presentation.fields = fields_;
    // A sheet shows no fields, so nothing of an earlier alert's fields stays readable.
    lastValues_.clear();
    pending_ = presentation;
    completion_ = std::move(completion);
    try {
        show(*pending_);
    } catch (...) {
        auto refused = std::move(completion_);
        completion_ = nullptr;
        pending_.reset();
        if (refused) refused(platform::Result<int64_t>::failure(std::current_exception()));
    }
}

void AlertBuilderModel::answer(size_t buttonIndex, std::vector<std::string> fieldValues) {
    if (!pending_) return;
    finish(answerIndex(*pending_, buttonIndex), std::move(fieldValues));
}

void AlertBuilderModel::cancel(std::vector<std::string> fieldValues) {
    if (!pending_) return;
    finish(-1, std::move(fieldValues));
}

void AlertBuilderModel::finish(int64_t index, std::vector<std::string> fieldValues) {
    if (pending_ && pending_->style == Style::alert) lastValues_ = std::move(fieldValues);
    pending_.reset();
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(platform::Result<int64_t>::success(index));
}

}  // namespace velmora
