#include "Velmora/ui/StoredSwitch.h"

#include "Velmora/ui/AlertWindow.h"
#include "Velmora/ui/Presentation.h"
#include "VelmoraKit/localization/Localizable.h"

#include <memory>

namespace velmora::ui {

void presentSettingNotSaved(Gtk::Widget& where, const std::string& reason) {
    auto alert = AlertWindow::create(localized(Localizable::settingsFailedSavingSettingAlertTitle()),
                                     localizedFormat(Localizable::settingsFailedSavingSettingAlertMessageFormat(), {reason}));
    alert->addAction(localized(Localizable::appOKButtonTitle()), AlertWindow::Style::defaultAction, std::function<void()>());
    if (auto* window = dynamic_cast<Gtk::Window*>(where.get_root())) alert->present(topWindow(*window));
}

void settingNotSaved(Gtk::Widget& where, const std::string& reason, std::function<void()> showStored) {
    Glib::signal_idle().connect_once(sigc::track_obj(
        [&where, reason, showStored = std::move(showStored)] {
            if (showStored) showStored();
            presentSettingNotSaved(where, reason);
        },
        where));
}

void bindStoredSwitch(Gtk::Switch& control, std::function<bool()> stored,
                      std::function<std::optional<std::string>(bool)> store) {
    // Set while the switch is put back, so that is not taken for the user's move.
    auto restoring = std::make_shared<bool>(false);
    control.set_active(stored());
    control.property_active().signal_changed().connect([&control, restoring, stored, store] {
        if (*restoring) return;
        auto failure = store(control.get_active());
        if (!failure) return;
        // Put back once the switch has finished its own change: set from inside it, the
        // switch ends with what the user chose in its accessible state.
        *restoring = true;
        Glib::signal_idle().connect_once(sigc::track_obj(
            [&control, restoring, stored, failure = *failure] {
                control.set_active(stored());
                *restoring = false;
                presentSettingNotSaved(control, failure);
            },
            control));
    });
}

}  // namespace velmora::ui
