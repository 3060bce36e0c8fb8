/*
 * Shows the fonts of one family, where row i stands for fontGroup_.fonts[i], and stores the one
 * picked. The cells are made once and reloadData() fills them in place, so a pick changes no rows.
 */
#include "Velmora/settings/EditorFontPickerScreen.h"

#include "Velmora/settings/EditorFontLabel.h"
#include "Velmora/ui/StoredSwitch.h"

namespace velmora {

// The base class is initialised first, so the name is read before the group is moved from.
EditorFontPickerScreen::EditorFontPickerScreen(EditorFontGroup fontGroup)
    : ui::PickerScreen(fontGroup.name), fontGroup_(std::move(fontGroup)) {
    std::vector<ui::TableCell*> cells;
    for (std::size_t i = 0; i < fontGroup_.fonts.size(); ++i)
        cells.push_back(Gtk::make_managed<StaticCheckmarkCell>(ui::TableCellStyle::defaultStyle, "FontCell"));
    setRows(std::move(cells));
    // Needs the rows set just above, as it looks each cell up by index.
    reloadData();
    appendBelowList(preview_);
}

void EditorFontPickerScreen::reloadData() {
    const auto choices = editorFontRows(fontGroup_, settingsStore_.editorFont());
    for (std::size_t i = 0; i < choices.size(); ++i) {
        auto& cell = row<StaticCheckmarkCell>(i);
        cell.textLabel().set_text(choices[i].title);
        setEditorFont(cell.textLabel(), choices[i].font, 16);
        cell.setShowsCheckmark(choices[i].showsCheckmark);
    }
}

void EditorFontPickerScreen::didPick(std::size_t index) {
    // The checkmark stays with the stored font when the choice cannot be written.
    if (auto failure = settingsStore_.failureOf(settingsStore_.setEditorFont(fontGroup_.fonts[index])))
        ui::settingNotSaved(preview_, *failure, nullptr);
    reloadData();
}

}  // namespace velmora
