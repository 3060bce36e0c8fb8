/*
 * Shared building blocks for editor pages: one function styles and names a list the caller already
 * has, the other makes a row to append to such a list.
 */
#include "Velmora/notifications/NotificationEditorRows.h"

#include "Velmora/ui/Screen.h"

namespace velmora {

void prepareNotificationEditorList(Gtk::ListBox& list, const std::string& name, bool editorTextSize) {
    list.add_css_class("boxed-list");
    if (editorTextSize) list.add_css_class("notification-editor-rows");
    list.set_selection_mode(Gtk::SelectionMode::NONE);
    ui::setAccessibleLabel(list, name);
}

// The row, its box and its label are managed, so the container they are put in owns them. The
// switch stays the caller's and must not have a parent yet.
Gtk::ListBoxRow* makeSwitchRow(const std::string& title, Gtk::Switch& toggle) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_activatable(false);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_margin_start(12);
    line->set_margin_end(12);
    line->set_margin_top(8);
    line->set_margin_bottom(8);
    auto* label = Gtk::make_managed<Gtk::Label>(title);
    label->set_xalign(0);
    // The label takes the spare width, which pushes the switch to the end.
    label->set_hexpand(true);
    toggle.set_valign(Gtk::Align::CENTER);
    ui::setAccessibleLabel(toggle, title);
    line->append(*label);
    line->append(toggle);
    row->set_child(*line);
    return row;
}

}  // namespace velmora
