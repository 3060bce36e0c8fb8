#include "Velmora/settings/EditorFontPickerScreen.h"

#include "Velmora/settings/EditorFontLabel.h"
#include "Velmora/ui/TableDataSource.h"


#include <algorithm>

namespace velmora {

EditorFontPickerScreen::EditorFontPickerScreen(EditorFontGroup fontGroup)
    : ui::Screen(fontGroup.name), fontGroup_(std::move(fontGroup)) {
    for (std::size_t i = 0; i < fontGroup_.fonts.size(); ++i) {
        auto* cell = Gtk::make_managed<StaticCheckmarkCell>(ui::TableCellStyle::defaultStyle, "FontCell");
        cells_.push_back(cell);
    }
    table_.setSections({{cells_.begin(), cells_.end()}});
    table_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        auto found = std::find(cells_.begin(), cells_.end(), row);
        if (found != cells_.end()) selectFont(std::size_t(found - cells_.begin()));
    });
    reloadData();
    content_.append(table_);
    content_.append(preview_);
    content_.set_margin(12);
    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    ui::setAccessibleLabel(table_, title());
}

void EditorFontPickerScreen::reloadData() {
    const auto rows = editorFontRows(fontGroup_, settingsStore_.editorFont());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        cells_[i]->textLabel().set_text(rows[i].title);
        setEditorFont(cells_[i]->textLabel(), rows[i].font, 16);
        cells_[i]->setShowsCheckmark(rows[i].showsCheckmark);
    }
}

void EditorFontPickerScreen::selectFont(std::size_t index) {
    if (index >= fontGroup_.fonts.size()) return;
    settingsStore_.setEditorFont(fontGroup_.fonts[index]);
    reloadData();
}

}  // namespace velmora
