#pragma once
// The theme picker: follow the desktop, always light or always dark. It only stores the
// choice; every window of every Velmora process follows the setting by itself. Under
// "System" it says what the desktop's appearance is now, and the rows follow the
// desktop's changes while the picker shows.

#include "Velmora/ui/Style.h"
#include "Velmora/ui/StaticCells.h"
#include "Velmora/settings/model/ThemeChoice.h"
#include "desktop/windows/WindowAppearance.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/PickerScreen.h"

#include <memory>

namespace velmora {

class ThemePickerScreen : public ui::PickerScreen {
public:
    ThemePickerScreen();
    ~ThemePickerScreen() override;
    void reloadData();
    void viewDidAppear() override { reloadData(); }

private:
    void didPick(std::size_t index) override;

    SettingsStore settingsStore_;
    ui::AppearanceObservation appearance_;
    windows::DesktopAppearanceObservation desktopAppearance_;
};

void showThemePicker(ui::NavigationStack& stack);

}  // namespace velmora
