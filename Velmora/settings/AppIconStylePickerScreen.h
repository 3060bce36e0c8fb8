#pragma once
// The app icon style picker: five icons, the checkmark at the stored one. Picking one
// stores it, makes the launcher entry show that icon and gives every window of the app
// the icon, so the launcher and the window list show it.

#include "Velmora/ui/StaticCells.h"
#include "Velmora/settings/model/AppIconStyleChoice.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/PickerScreen.h"

namespace velmora {

class ApplicationShortcutItems;

class AppIconStylePickerScreen : public ui::PickerScreen {
public:
    AppIconStylePickerScreen();

private:
    void refreshRows();
    void didPick(std::size_t index) override;

    SettingsStore settingsStore_;
};

void showAppIconStylePicker(ui::NavigationStack& stack);

}  // namespace velmora
