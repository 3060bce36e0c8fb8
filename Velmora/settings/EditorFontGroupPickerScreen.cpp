#include "Velmora/settings/EditorFontGroupPickerScreen.h"

#include "Velmora/settings/EditorFontLabel.h"
#include "Velmora/settings/EditorFontPickerScreen.h"
#include "Velmora/ui/TableDataSource.h"
#include "VelmoraKit/localization/Localizable.h"

#include <algorithm>

namespace velmora {

EditorFontGroupPickerScreen::EditorFontGroupPickerScreen()
    : ui::Screen(localized(Localizable::editorSettingsFontGroupPickerTitle())) {
    for (const auto& group : editorFontGroups()) {
        auto* cell = Gtk::make_managed<StaticDisclosureIndicatorCell>(ui::TableCellStyle::defaultStyle, "FontGroupCell");
        cell->textLabel().set_text(group.name);
        setEditorFont(cell->textLabel(), group.regular, 16);
        cells_.push_back(cell);
    }
    table_.setSections({{cells_.begin(), cells_.end()}});
    table_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
        auto found = std::find(cells_.begin(), cells_.end(), row);
        if (found != cells_.end()) selectGroup(std::size_t(found - cells_.begin()));
    });
    content_.append(table_);
    content_.append(preview_);
    content_.set_margin(12);
    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    ui::setAccessibleLabel(table_, title());
}

void EditorFontGroupPickerScreen::selectGroup(std::size_t index) {
    const auto& groups = editorFontGroups();
    if (index >= groups.size()) return;
    // Every family opens its picker, even one of a single font.
    if (auto* stack = navigationStack()) stack->push(std::make_shared<EditorFontPickerScreen>(groups[index]));
}

}  // namespace velmora
