/*
 * Shows one check per kind of input and keeps the checks in step with the script's stored file
 * variables. A toggle writes the changed list through the coordinator, and the coordinator's
 * update comes back through setChecks, which copies the stored list into the checks. While it does
 * so updating_ is set, so that its own changes are not taken for the user's. The screen registers
 * as an observer when it first appears and is removed again in the destructor.
 */
#include "Velmora/scriptlist/ActionExtensionInputsPickerScreen.h"

#include "Velmora/scriptlist/model/ScriptSettingsPresenter.h"
#include "Velmora/ui/Screen.h"
#include "Velmora/ui/SectionLabel.h"
#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>
#include <utility>

namespace velmora {

ActionExtensionInputsPickerScreen::ActionExtensionInputsPickerScreen(std::shared_ptr<ScriptSettingsCoordinator> coordinator)
    : ui::Screen(localized(Localizable::actionExtensionInputsPickerTitle())), coordinator_(std::move(coordinator)) {
    auto* list = Gtk::make_managed<Gtk::ListBox>();
    list->add_css_class("boxed-list");
    list->set_selection_mode(Gtk::SelectionMode::NONE);
    ui::setAccessibleLabel(*list, localized(Localizable::actionExtensionInputsPickerTitle()));
    const std::pair<ActionExtensionInput, const Localizable*> rows[] = {
        {ActionExtensionInput::plainText, &Localizable::actionExtensionInputsPickerPlainTextInputTitle()},
        {ActionExtensionInput::image, &Localizable::actionExtensionInputsPickerImagesInputTitle()},
        {ActionExtensionInput::url, &Localizable::actionExtensionInputsPickerURLsInputTitle()},
        {ActionExtensionInput::fileURL, &Localizable::actionExtensionInputsPickerFileURLsInputTitle()},
    };
    for (const auto& [input, title] : rows) {
        auto* check = Gtk::make_managed<Gtk::CheckButton>(localized(*title));
        // Its box is only drawn: the check box says whether it is on.
        for (auto* part = check->get_first_child(); part; part = part->get_next_sibling())
            if (!dynamic_cast<Gtk::Label*>(part)) ui::hideFromScreenReaders(*part);
        check->set_margin_start(10);
        check->set_margin_top(6);
        check->set_margin_bottom(6);
        // The handler outlives the local rows array, so it captures its own copy of the kind.
        const auto kind = input;
        check->signal_toggled().connect([this, kind, check] {
            if (updating_) return;
            const bool on = check->get_active();
            coordinator_->updateFileVariables([kind, on](FileVariables& v) {
                v.setActionExtensionInputs(ScriptSettingsPresenter::toggledInputs(v.actionExtensionInputs(), kind, on));
            });
        });
        checks_.push_back({input, check});
        list->append(*check);
    }
    root_.set_margin_start(16);
    root_.set_margin_end(16);
    root_.set_margin_top(12);
    root_.append(*list);
    root_.append(*sectionLabel(localized(Localizable::actionExtensionInputsPickerFooter()), false));
    setChecks();
}

ActionExtensionInputsPickerScreen::~ActionExtensionInputsPickerScreen() { coordinator_->removeObserver(this); }

void ActionExtensionInputsPickerScreen::viewDidAppear() {
    // Registering needs shared_from_this, which does not work yet in the constructor. The exchange
    // lets a screen that appears again register just once. The pointer passed on shares ownership
    // with the screen but points at its observer base.
    if (!std::exchange(registered_, true))
        coordinator_->addObserver(std::shared_ptr<ScriptSettingsCoordinatorObserver>(shared_from_this(), this));
}

void ActionExtensionInputsPickerScreen::setChecks() {
    // Without file variables the list of inputs is empty and every check is cleared.
    auto variables = coordinator_->fileRepresentation()->fileVariables();
    const auto inputs = variables ? variables->actionExtensionInputs() : std::vector<ActionExtensionInput>{};
    // set_active emits toggled at once when the state changes. Without the flag, filling the
    // checks would write half-updated lists back to the script.
    updating_ = true;
    for (auto& [input, check] : checks_)
        check->set_active(std::find(inputs.begin(), inputs.end(), input) != inputs.end());
    updating_ = false;
}

void ActionExtensionInputsPickerScreen::scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator&,
                                                                           const FileRepresentationPtr&) {
    setChecks();
}

}  // namespace velmora
