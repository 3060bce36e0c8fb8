#pragma once
// The documentation's settings popover: open in a new window, share a link (pages
// only), and the switch that shows deprecated interfaces. The switch writes the
// setting itself (every open documentation screen follows it); the two actions go to
// the delegate, which closes the popover and acts.

#include "Velmora/documentation/model/DocumentationSettingsModel.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include <gtkmm.h>

#include <memory>

namespace velmora {

class DocumentationSettingsScreen;

class DocumentationSettingsScreenDelegate {
public:
    virtual ~DocumentationSettingsScreenDelegate() = default;
    virtual void documentationSettingsScreen(DocumentationSettingsScreen& settings,
                                                     DocumentationSettingsModel::ButtonCell button) = 0;
};

class DocumentationSettingsScreen {
public:
    DocumentationSettingsScreen(bool allowSharing, bool allowOpeningInNewWindow);

    Gtk::Widget& view() { return box_; }
    const DocumentationSettingsModel& model() const { return model_; }
    // Held weakly: a tap after the delegate is gone does nothing.
    std::weak_ptr<DocumentationSettingsScreenDelegate> delegate;
    Gtk::Switch& deprecatedAPIsSwitch() { return switch_; }

private:
    void select(DocumentationSettingsModel::ButtonCell button);

    DocumentationSettingsModel model_;
    SettingsStore settingsStore_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL, 6};
    Gtk::Switch switch_;
};

// A "more" button whose popover shows a fresh settings screen each time it opens.
class DocumentationMoreButton : public Gtk::MenuButton {
public:
    DocumentationMoreButton();
    // Made each time the popover opens; the popover closes before an action runs.
    std::function<std::unique_ptr<DocumentationSettingsScreen>()> makeSettings;
    DocumentationSettingsScreen* settings() { return settings_.get(); }
    // Closes the popover, then runs `then` once it is gone.
    void closeThen(std::function<void()> then);

private:
    Gtk::Popover popover_;
    std::unique_ptr<DocumentationSettingsScreen> settings_;
};

}  // namespace velmora
