#pragma once
// The app icon style picker: five icons, the checkmark at the stored one. Picking one
// stores it, makes the launcher entry show that icon and gives every window of the app
// the icon, so the launcher and the window list show it.

#include "Velmora/settings/StaticSettingsCells.h"
#include "Velmora/settings/model/AppIconStyleChoice.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/SectionedTableView.h"

namespace velmora {

class ApplicationShortcutItems;

class AppIconStylePickerScreen : public ui::Screen {
public:
    AppIconStylePickerScreen();
    Gtk::Widget& view() override { return scroller_; }
    const std::vector<StaticCheckmarkCell*>& styleCells() const { return cells_; }
    void selectStyle(std::size_t index);

private:
    void refreshRows();

    SettingsStore settingsStore_;
    Gtk::ScrolledWindow scroller_;
    ui::SectionedTableView table_;
    std::vector<StaticCheckmarkCell*> cells_;
};

void showAppIconStylePicker(ui::NavigationStack& stack);

}  // namespace velmora
