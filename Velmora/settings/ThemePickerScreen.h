#pragma once
// The theme picker: follow the desktop, always light or always dark. It only stores the
// choice; every window of every Velmora process follows the setting by itself. Under
// "System" it says what the desktop's appearance is now, and the rows follow the
// desktop's changes while the picker shows.

#include "Velmora/settings/StaticSettingsCells.h"
#include "Velmora/settings/model/ThemeChoice.h"
#include "desktop/windows/WindowAppearance.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/SectionedTableView.h"

#include <memory>

namespace velmora {

class ThemePickerScreen : public ui::Screen {
public:
    ThemePickerScreen();
    ~ThemePickerScreen() override;
    Gtk::Widget& view() override { return scroller_; }
    const std::vector<StaticCheckmarkCell*>& themeCells() const { return cells_; }
    void selectTheme(std::size_t index);
    void reloadData();
    void viewDidAppear() override { reloadData(); }

private:
    SettingsStore settingsStore_;
    Gtk::ScrolledWindow scroller_;
    ui::SectionedTableView table_;
    std::vector<StaticCheckmarkCell*> cells_;
    sigc::connection appearanceConnection_;
    windows::DesktopAppearanceObservation desktopAppearance_;
};

void showThemePicker(ui::NavigationStack& stack);

}  // namespace velmora
