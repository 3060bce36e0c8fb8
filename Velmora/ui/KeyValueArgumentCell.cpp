#include "Velmora/ui/KeyValueArgumentCell.h"

#include "Velmora/ui/Screen.h"

namespace velmora {

namespace {

void setUpField(Gtk::Entry& field) {
    // Keys and values are names and codes, not prose: nothing is corrected or capitalized.
    field.set_input_hints(Gtk::InputHints::NO_SPELLCHECK | Gtk::InputHints::LOWERCASE);
    field.set_input_purpose(Gtk::InputPurpose::FREE_FORM);
    field.set_has_frame(false);
    field.set_hexpand(true);
}

std::optional<std::string> textOf(const Gtk::Entry& field) {
    std::string text = field.get_text();
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

}  // namespace

KeyValueArgumentCell::KeyValueArgumentCell() {
    setUpField(key_);
    setUpField(value_);
    // Five equal columns: the key two of them, the value three.
    container_.set_column_homogeneous(true);
    container_.set_hexpand(true);
    valueBox_.append(separator_);
    valueBox_.append(value_);
    container_.attach(key_, 0, 0, 2, 1);
    container_.attach(valueBox_, 2, 0, 3, 1);
    remove_.set_icon_name("list-remove-symbolic");
    remove_.add_css_class("flat");
    remove_.signal_clicked().connect([this] {
        if (didRemove) didRemove(*this);
    });
    row_.append(container_);
    row_.append(remove_);
    row_.set_margin_start(12);
    row_.set_margin_end(6);
    row_.set_margin_top(4);
    row_.set_margin_bottom(4);
    set_child(row_);
    set_activatable(false);
    set_selectable(false);
    for (auto* field : {&key_, &value_}) {
        field->signal_changed().connect([this] { textFieldValueChanged(); });
        // Return ends the editing of the field and moves focus nowhere.
        field->signal_activate().connect([this] { grab_focus(); });
    }
}

void KeyValueArgumentCell::setKeyPlaceholder(const std::optional<std::string>& placeholder) {
    if (placeholder == keyPlaceholder_) return;
    keyPlaceholder_ = placeholder;
    if (!placeholder) return;
    key_.set_placeholder_text(*placeholder);
    ui::setAccessibleLabel(key_, *placeholder);
}

void KeyValueArgumentCell::setValuePlaceholder(const std::optional<std::string>& placeholder) {
    if (placeholder == valuePlaceholder_) return;
    valuePlaceholder_ = placeholder;
    if (!placeholder) return;
    value_.set_placeholder_text(*placeholder);
    ui::setAccessibleLabel(value_, *placeholder);
}

void KeyValueArgumentCell::setRemoveTitle(const std::string& title) { ui::labelIconButton(remove_, title); }

void KeyValueArgumentCell::setTexts(const std::string& key, const std::string& value) {
    // GTK tells of text set from code as of typing; only the user's edits are reports.
    settingText_ = true;
    key_.set_text(key);
    value_.set_text(value);
    settingText_ = false;
}

void KeyValueArgumentCell::textFieldValueChanged() {
    if (!settingText_ && didChange) didChange(*this, textOf(key_), textOf(value_));
}

}  // namespace velmora
