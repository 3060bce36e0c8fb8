#include "Velmora/notifications/TextFieldCell.h"

#include "Velmora/ui/Screen.h"

namespace velmora {

TextFieldCell::TextFieldCell() {
    content_.set_margin_start(12);
    content_.set_margin_end(12);
    content_.set_margin_top(4);
    content_.set_margin_bottom(4);
    title_.set_xalign(0);
    title_.set_single_line_mode(true);
    // The caption is in one size wherever the cell is used (the notification editor and
    // the action editor alike), whatever size the list gives its other rows.
    title_.add_css_class("text-field-caption");
    field_.set_hexpand(true);
    field_.set_alignment(1.0f);
    // Framed: an empty field shows where to type before it has the focus.
    field_.set_has_frame(true);
    field_.set_activates_default(false);
    // The field keeps what was typed; Enter only ends editing there.
    field_.signal_activate().connect([this] { grab_focus(); });
    field_.signal_changed().connect([this] {
        if (settingText_ || !didChangeText) return;
        didChangeText(*this, field_.get_text());
    });
    g_signal_connect(gtk_editable_get_delegate(GTK_EDITABLE(field_.gobj())), "insert-text", G_CALLBACK(&TextFieldCell::insertText),
                     this);
    content_.append(title_);
    content_.append(field_);
    set_child(content_);
    set_activatable(false);
}

void TextFieldCell::insertText(GtkEditable* editable, const char* text, int length, int* position, TextFieldCell* self) {
    if (self->settingText_ || !self->shouldChangeText) return;
    const std::string replacement = length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(length));
    if (!self->shouldChangeText(*self, position ? *position : 0, replacement))
        g_signal_stop_emission_by_name(editable, "insert-text");
}

void TextFieldCell::setTitle(const std::string& title) {
    title_.set_text(title);
    ui::setAccessibleLabel(field_, title);
}

void TextFieldCell::setText(const std::string& text) {
    settingText_ = true;
    field_.set_text(text);
    settingText_ = false;
}

void TextFieldCell::setPlaceholder(const std::optional<std::string>& placeholder) {
    if (!placeholder || placeholder == placeholder_) return;
    placeholder_ = placeholder;
    field_.set_placeholder_text(*placeholder);
}

}  // namespace velmora
