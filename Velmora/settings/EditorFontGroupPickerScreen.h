#pragma once
// The editor's five font families, each name drawn in its family's regular face, above
// the live preview. Picking a family opens its font picker; this screen writes nothing.

#include "Velmora/settings/StaticSettingsCells.h"
#include "Velmora/settings/EditorPreviewSection.h"
#include "Velmora/settings/model/EditorFontCatalog.h"
#include "Velmora/ui/NavigationStack.h"
#include "Velmora/ui/SectionedTableView.h"

namespace velmora {

class EditorFontGroupPickerScreen : public ui::Screen {
public:
    EditorFontGroupPickerScreen();
    Gtk::Widget& view() override { return scroller_; }
    const std::vector<StaticDisclosureIndicatorCell*>& groupCells() const { return cells_; }
    EditorPreviewCell& previewCell() { return preview_.cell(); }
    // What selecting the group's row does.
    void selectGroup(std::size_t index);

private:
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    ui::SectionedTableView table_;
    std::vector<StaticDisclosureIndicatorCell*> cells_;
    EditorPreviewSection preview_;
};

}  // namespace velmora
