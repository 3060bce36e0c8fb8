/*
 * Finds an activated row's place in the list and passes it through the same bounds check as a
 * direct call to pick, before the subclass's didPick runs.
 */
#include "Velmora/ui/PickerScreen.h"

namespace velmora::ui {

PickerScreen::PickerScreen(Glib::ustring title) : Screen(std::move(title)) {
    table_.signal_row_activated().connect([this](Gtk::ListBoxRow* activated) {
        // Searches rows_ at activation time, so rows set after construction are found; a row not
        // among them picks nothing.
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i] == activated) return pick(i);
    });
    ui::setAccessibleLabel(table_, this->title());
    content_.append(table_);
    content_.set_margin(12);
    scroller_.set_child(content_);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
}

void PickerScreen::setRows(std::vector<TableCell*> rows) {
    rows_ = std::move(rows);
    table_.setSections({rows_});
}

void PickerScreen::appendBelowList(Gtk::Widget& widget) { content_.append(widget); }

void PickerScreen::pick(std::size_t index) {
    if (index < rows_.size()) didPick(index);
}

}  // namespace velmora::ui
