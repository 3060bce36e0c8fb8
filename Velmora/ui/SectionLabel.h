#pragma once
// The header or footer text of a section in the list screens (shortcuts, notifications,
// settings).

#include <gtkmm/label.h>

#include <string>

namespace velmora {

// A managed label: a header (`header` true) stands above its section, a footer below it.
inline Gtk::Label* sectionLabel(const std::string& text, bool header) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_xalign(0);
    label->set_wrap(true);
    label->set_margin_start(6);
    label->add_css_class("dim-label");
    if (header) {
        label->add_css_class("heading");
        label->set_margin_top(12);
    } else {
        label->add_css_class("caption");
        label->set_margin_bottom(6);
    }
    return label;
}

}  // namespace velmora
