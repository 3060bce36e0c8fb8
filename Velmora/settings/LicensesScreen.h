#pragma once
// Credits the code libraries, fonts and sounds the app ships: a row per item whose tap
// opens the item's project page, with a button that opens its licence, both in the
// in-app browser.

#include "Velmora/ui/StaticCells.h"
#include "Velmora/settings/model/LicenseGroups.h"
#include "Velmora/ui/SectionedTableView.h"
#include "Velmora/ui/Screen.h"

namespace velmora {

class LicensesScreen : public ui::Screen {
public:
    LicensesScreen();
    Gtk::Widget& view() override { return scroller_; }

    const std::vector<LicenseGroup>& licenseGroups() const { return licenseGroups_; }
    // The rows, section by section.
    const std::vector<std::vector<StaticButtonDetailCell*>>& cells() const { return cells_; }
    // What a tap on a page does; by default the in-app browser over this screen's window.
    std::function<void(const std::string& url)> openURL;

private:
    void show(const std::string& url);

    std::vector<LicenseGroup> licenseGroups_;
    std::vector<std::vector<StaticButtonDetailCell*>> cells_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 6};
};

}  // namespace velmora
