/*
 * Carries a share from command-line arguments to a script run through a chain of callbacks.
 * `share` checks the arguments and starts the extraction, whose result fills `inputs_` and opens
 * the picker. The chosen button calls `run`, which encodes the accepted inputs, and the coder's
 * success callback follows `pendingRoute_`. Problems found before `share` returns go into `error`;
 * later ones go through `fail`.
 */
#include "Velmora/shell/ShareCoordinator.h"
#include "VelmoraKit/localization/Localizable.h"

#include "Velmora/shell/model/ShareRequest.h"
#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/storage/FileVariables.h"

#include <algorithm>
#include <iostream>

namespace velmora {

namespace {

// The kinds as the script settings name them, in their order, joined by commas.
std::string sharedKindsText(const std::set<ActionExtensionInput>& kinds) {
    const std::pair<ActionExtensionInput, const Localizable*> names[] = {
        {ActionExtensionInput::plainText, &Localizable::actionExtensionInputsPickerPlainTextInputTitle()},
        {ActionExtensionInput::image, &Localizable::actionExtensionInputsPickerImagesInputTitle()},
        {ActionExtensionInput::url, &Localizable::actionExtensionInputsPickerURLsInputTitle()},
        {ActionExtensionInput::fileURL, &Localizable::actionExtensionInputsPickerFileURLsInputTitle()},
    };
    std::string text;
    // The array sets the order, not the set: URL and plain text shared together read as the plain
    // text title, a comma, then the URL title. The separator is added only once `text` holds
    // something.
    for (const auto& [kind, name] : names)
        if (kinds.count(kind)) text += (text.empty() ? "" : ", ") + localized(*name);
    return text;
}

}  // namespace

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
    // A weak pointer keeps the extraction from prolonging the coordinator's life; if it is gone
    // when the callback comes, the result is dropped.
    std::weak_ptr<ShareCoordinator> weak = weak_from_this();
    extractShareInputs(items.items, [weak](std::optional<std::vector<ScriptInputItem>> inputs, std::string message) {
        auto self = weak.lock();
        if (!self) return;
        if (!inputs) return self->fail(message);
        self->inputs_ = std::move(*inputs);
        self->presentPicker();
    });
    // True means only that the extraction was started; a later failure is shown to the user
    // instead of returned.
    return true;
}

void ShareCoordinator::run(const std::vector<ActionExtensionInput>& kinds, const std::string& route) {
    // A pick made while an encoding is under way is ignored, so that encoding keeps its coder and
    // its route.
    if (coder_ && coder_->isCoding()) return;
    // The script gets what it takes: a picture it takes as an image, as a file, or both.
    pendingRoute_ = route;
    // The route and the delegate are set before `encode`, because the success callback reads the
    // one and arrives through the other.
    coder_ = ScriptInputItemCoder::create();
    coder_->delegate = shared_from_this();
    if (!coder_->encode(inputsAcceptedBy(inputs_, kinds))) fail(localized(Localizable::shareStoringFailed()));
}

void ShareCoordinator::scriptInputItemCoderDidEncode(ScriptInputItemCoder&) {
    if (host_.route) host_.route(pendingRoute_);
}

void ShareCoordinator::scriptInputItemCoderFailedEncoding(ScriptInputItemCoder&, const ScriptInputItemCoderError& error) {
    fail(localizedFormat(Localizable::shareStoringFailedFormat(), {error.description}));
}

void ShareCoordinator::fail(const std::string& message) {
    std::cerr << "velmora: " << message << '\n';
    // The message reaches stderr even when there is no window to show an alert over.
    if (auto* window = host_.window ? host_.window() : nullptr) {
        auto alert = ui::AlertWindow::create(localized(Localizable::shareFailedAlertTitle()), message);
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel);
        alert->present(ui::topWindow(*window));
    }
}

void ShareCoordinator::fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList&) {
    // Only the first list after a wait opens the picker. The flag is cleared before
    // `presentPicker`, which tests it when deciding whether to register again.
    if (!waitsForScripts_) return;
    waitsForScripts_ = false;
    watcher.removeObserver(this);
    presentPicker();
}

void ShareCoordinator::presentPicker() {
    auto* window = host_.window ? host_.window() : nullptr;
    if (!window || !host_.scripts) return;
    if (!host_.scripts->hasPublishedFirstList()) {
        // A second share during the wait does not register twice: one picker shows, for the inputs
        // held by then.
        if (!waitsForScripts_) host_.scripts->addObserver(shared_from_this());
        waitsForScripts_ = true;
        return;
    }
    const auto shared = inputKinds(inputs_);
    auto alert = ui::AlertWindow::create(localized(Localizable::actionExtensionScriptListTitle()), localized(Localizable::sharePickScriptMessage()));
    std::weak_ptr<ShareCoordinator> weak = weak_from_this();
    bool offered = false;
    for (const auto& script : host_.scripts->fileRepresentations()) {
        auto variables = script->fileVariables();
        auto kinds = variables ? variables->actionExtensionInputs() : std::vector<ActionExtensionInput>{};
        // `none_of` is true for an empty range, so a script with no variables or no declared kinds
        // is skipped too. With an image shared, a script taking URLs and images is offered, one
        // taking only URLs is not.
        if (std::none_of(kinds.begin(), kinds.end(), [&](auto kind) { return shared.count(kind) > 0; })) continue;
        auto route = "velmora://action-extension/run?documentIdentifier=" + std::to_string(script->documentIdentifier());
        // `kinds` and `route` are captured by value, as they are locals of this loop pass and the
        // button is pressed later.
        alert->addAction(script->shownName(), ui::AlertWindow::Style::defaultAction, [weak, kinds, route] {
            if (auto self = weak.lock()) self->run(kinds, route);
        });
        offered = true;
    }
    if (!offered) {
        // Nothing to choose from: the alert says which kinds no script takes, and where
        // a script is told to take them.
        alert = ui::AlertWindow::create(localized(Localizable::actionExtensionScriptListTitle()),
                                        localizedFormat(Localizable::shareNoScriptTakesFormat(), {sharedKindsText(shared)}));
        alert->addAction(localized(Localizable::appOKButtonTitle()), ui::AlertWindow::Style::cancel);
    } else {
        alert->addAction(localized(Localizable::appCancelButtonTitle()), ui::AlertWindow::Style::cancel);
    }
    alert->present(ui::topWindow(*window));
}

}  // namespace velmora
