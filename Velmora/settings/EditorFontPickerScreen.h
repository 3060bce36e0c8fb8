#pragma once
// The fonts of one family, each name drawn in its own face, with a checkmark at the
// editor font, above the live preview. Choosing a font stores it at once; the screen
// stays, and the checkmark and the preview move to the new font.

#include "Velmora/settings/StaticSettingsCells.h"
#include "Velmora/settings/EditorPreviewSection.h"
#include "Velmora/settings/model/EditorFontCatalog.h"
#include "Velmora/ui/Screen.h"
#include "Velmora/ui/SectionedTableView.h"
#include "VelmoraKit/settings/SettingsStore.h"

namespace velmora {

class EditorFontPickerScreen : public ui::Screen {
public:
    explicit EditorFontPickerScreen(EditorFontGroup fontGroup);
    Gtk::Widget& view() override { return scroller_; }
    const std::vector<StaticCheckmarkCell*>& fontCells() const { return cells_; }
    EditorPreviewCell& previewCell() { return preview_.cell(); }
    void selectFont(std::size_t index);

private:
    void reloadData();

    SettingsStore settingsStore_;
    EditorFontGroup fontGroup_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL, 0};
    ui::SectionedTableView table_;
    std::vector<StaticCheckmarkCell*> cells_;
    EditorPreviewSection preview_;
};

}  // namespace velmora
