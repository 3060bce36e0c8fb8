/*
 * Lays out a settings line and wraps it for pressing. A line starts with its title, and details
 * and arrows are appended in call order; a button can then take the line as its child, and a list
 * row can take the button.
 */
#include "Velmora/ui/SettingsRow.h"

#include "Velmora/ui/PickScriptCell.h"
#include "Velmora/ui/Screen.h"

namespace velmora::ui {

SettingsRowLine::SettingsRowLine(const Glib::ustring& title, SettingsRowMargins margins)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8), title_(title) {
    set_margin_start(margins.horizontal);
    set_margin_end(margins.horizontal);
    set_margin_top(margins.vertical);
    set_margin_bottom(margins.vertical);
    title_.set_xalign(0);
    title_.set_hexpand(true);
    append(title_);
}

Gtk::Label& SettingsRowLine::appendDetail(const Glib::ustring& text) {
    auto* detail = Gtk::make_managed<Gtk::Label>(text);
    detail->add_css_class("dim-label");
    // Visibility is decided once, here: an owner that later fills or empties the detail must also
    // show or hide it.
    detail->set_visible(!text.empty());
    append(*detail);
    return *detail;
}

void SettingsRowLine::appendDisclosureIndicator() { append(*makeDisclosureIndicator()); }

SettingsRowButton::SettingsRowButton(SettingsRowLine& line) {
    add_css_class("flat");
    add_css_class("settings-row");
    set_child(line);
    set_hexpand(true);
    setAccessibleLabel(*this, line.titleLabel().get_text());
}

Gtk::ListBoxRow* settingsListRow(SettingsRowButton& button) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    // The press belongs to the button inside, so the row itself does not activate.
    row->set_activatable(false);
    row->set_child(button);
    return row;
}

}  // namespace velmora::ui
