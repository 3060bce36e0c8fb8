#include "Velmora/shell/ShareCoordinator.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/shell/model/ShareRequest.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/storage/FileVariables.h"

#include <iostream>

namespace velmora {

bool ShareCoordinator::share(const std::vector<std::string>& arguments, const std::string& cwd, std::string& error) {
    if (arguments.empty()) {
        error = "--share needs files or URLs";
        return false;
    }
    auto items = shareItemsFromArguments(arguments, cwd);
    if (items.error) {
        error = *items.error;
        return false;
    }
    if (coder_ && coder_->isCoding()) {
        error = "Another share is being prepared.";
        return false;
    }
    std::weak_ptr<ShareCoordinator> weak = weak_from_this();
    extractShareInputs(items.items, [weak](std::optional<std::vector<ScriptInputItem>> inputs, std::string message) {
        auto self = weak.lock();
        if (!self) return;
        if (!inputs) return self->fail(message);
        self->sharedKinds_.clear();
        for (const auto& input : *inputs) {
            if (std::holds_alternative<ScriptInputItem::FileURL>(input.value)) self->sharedKinds_.insert(ActionExtensionInput::fileURL);
            else if (std::holds_alternative<ScriptInputItem::URL>(input.value)) self->sharedKinds_.insert(ActionExtensionInput::url);
            else if (std::holds_alternative<ScriptInputItem::PlainText>(input.value)) self->sharedKinds_.insert(ActionExtensionInput::plainText);
            else self->sharedKinds_.insert(ActionExtensionInput::image);
        }
        self->coder_ = ScriptInputItemCoder::create();
        self->coder_->delegate = self;
        if (!self->coder_->encode(std::move(*inputs))) self->fail(localized(Localizable::shareStoringFailed()));
    });
    return true;
}

void ShareCoordinator::scriptInputItemCoderDidEncode(ScriptInputItemCoder&) { presentPicker(); }

void ShareCoordinator::scriptInputItemCoderFailedEncoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& error) {
    fail(localizedFormat(Localizable::shareStoringFailedFormat(), {error.description}));
}

void ShareCoordinator::fail(const std::string& message) {
    std::cerr << "velmora: " << message << '\n';
    if (auto* window = host_.window ? host_.window() : nullptr) {
        auto alert = ui::AlertWindow::create(localized(Localizable::shareFailedAlertTitle()), message);
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel);
        alert->present(ui::topWindow(*window));
    }
}

void ShareCoordinator::presentPicker() {
    auto* window = host_.window ? host_.window() : nullptr;
    if (!window) return;
    auto alert = ui::AlertWindow::create(localized(Localizable::actionExtensionScriptListTitle()), localized(Localizable::sharePickScriptMessage()));
    for (const auto& script : host_.scripts()) {
        auto variables = script->fileVariables();
        bool takes = false;
        for (auto kind : variables ? variables->actionExtensionInputs() : std::vector<ActionExtensionInput>{})
            if (sharedKinds_.count(kind)) takes = true;
        if (!takes) continue;
        auto identifier = script->documentIdentifier();
        alert->addAction(script->fileName(), ui::AlertWindow::Style::defaultAction, [route = host_.route, identifier] {
            route("velmora://action-extension/run?documentIdentifier=" + std::to_string(identifier));
        });
    }
    alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel);
    alert->present(ui::topWindow(*window));
}

}  // namespace velmora
