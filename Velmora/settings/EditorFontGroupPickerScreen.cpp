/*
 * Builds one row per family in the order of editorFontGroups(), so the index of a picked row is
 * also the index of its family.
 */
#include "Velmora/settings/EditorFontGroupPickerScreen.h"

#include "Velmora/settings/EditorFontLabel.h"
#include "Velmora/settings/EditorFontPickerScreen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

EditorFontGroupPickerScreen::EditorFontGroupPickerScreen()
    : ui::PickerScreen(localized(Localizable::editorSettingsFontGroupPickerTitle())) {
    std::vector<ui::TableCell*> cells;
    for (const auto& group : editorFontGroups()) {
        auto* cell = Gtk::make_managed<StaticDisclosureIndicatorCell>(ui::TableCellStyle::defaultStyle, "FontGroupCell");
        cell->textLabel().set_text(group.name);
        // The fixed 16 keeps the rows alike in size whatever editor font size the user has stored;
        // the preview below the list shows that one.
        setEditorFont(cell->textLabel(), group.regular, 16);
        cells.push_back(cell);
    }
    setRows(std::move(cells));
    appendBelowList(preview_);
}

void EditorFontGroupPickerScreen::didPick(std::size_t index) {
    // Every family opens its picker, even one of a single font.
    if (auto* stack = navigationStack()) stack->push(std::make_shared<EditorFontPickerScreen>(editorFontGroups()[index]));
}

}  // namespace velmora
