#include "Velmora/notifications/EditableNotificationListCell.h"

#include "Velmora/ui/PickScriptCell.h"

namespace velmora {

namespace {

void styleLine(Gtk::Label& label, bool bold, bool secondary, bool wraps) {
    label.set_xalign(0);
    if (wraps) {
        label.set_wrap(true);
        label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    } else {
        label.set_ellipsize(Pango::EllipsizeMode::END);
    }
    if (bold) label.add_css_class("heading");
    if (secondary) {
        label.add_css_class("dim-label");
        label.add_css_class("caption");
    }
}

}  // namespace

void showLine(Gtk::Label& label, const std::optional<std::string>& text) {
    // An empty text takes no line: a notification a script gave an empty title starts
    // with its body, not with a blank line (nor an unnamed label for a screen reader).
    label.set_text(text.value_or(""));
    label.set_visible(text && !text->empty());
}

std::string firstShownText(std::initializer_list<std::optional<std::string>> texts) {
    for (const auto& text : texts)
        if (text && !text->empty()) return *text;
    return {};
}

EditableNotificationListCell::EditableNotificationListCell() {
    content_.set_margin_start(12);
    content_.set_margin_end(12);
    content_.set_margin_top(8);
    content_.set_margin_bottom(8);
    styleLine(title_, true, false, true);
    styleLine(subtitle_, true, false, true);
    styleLine(body_, false, false, true);
    styleLine(nextEventDate_, false, true, false);
    styleLine(frequency_, false, true, true);
    for (auto* label : {&title_, &subtitle_, &body_, &nextEventDate_, &frequency_}) texts_.append(*label);
    // Beside the icon, the lines sit in the middle; a tall row keeps the icon at its top.
    texts_.set_valign(Gtk::Align::CENTER);
    texts_.set_hexpand(true);
    icon_.set_valign(Gtk::Align::START);
    content_.append(icon_);
    content_.append(texts_);
    disclosure_ = makeDisclosureIndicator();
    content_.append(*disclosure_);
    set_child(content_);
    set_activatable(true);
}

}  // namespace velmora
