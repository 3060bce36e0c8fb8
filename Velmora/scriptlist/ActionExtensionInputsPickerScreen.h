#pragma once
// The share-sheet inputs picker a script's settings open: which kinds of items the script
// takes from the share sheet, one check each. A change takes effect at once through the
// settings coordinator.

#include "Velmora/scriptlist/model/ScriptSettingsCoordinator.h"
#include "Velmora/ui/Screen.h"

#include <gtkmm.h>

#include <utility>
#include <vector>

namespace velmora {

class ActionExtensionInputsPickerScreen : public ui::Screen, public ScriptSettingsCoordinatorObserver {
public:
    explicit ActionExtensionInputsPickerScreen(std::shared_ptr<ScriptSettingsCoordinator> coordinator);
    ~ActionExtensionInputsPickerScreen() override;
    Gtk::Widget& view() override { return root_; }
    void viewDidAppear() override;
    void scriptSettingsCoordinatorDidUpdate(ScriptSettingsCoordinator&, const FileRepresentationPtr&) override;

private:
    void setChecks();

    std::shared_ptr<ScriptSettingsCoordinator> coordinator_;
    bool registered_ = false;
    bool updating_ = false;
    Gtk::Box root_{Gtk::Orientation::VERTICAL, 6};
    std::vector<std::pair<ActionExtensionInput, Gtk::CheckButton*>> checks_;
};

}  // namespace velmora
