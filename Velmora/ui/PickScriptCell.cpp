#include "Velmora/ui/PickScriptCell.h"

namespace velmora {

Gtk::Image* makeDisclosureIndicator() {
    // The role can only be given when the widget is made.
    auto* image = Glib::wrap(GTK_IMAGE(g_object_new(GTK_TYPE_IMAGE, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION,
                                                    "icon-name", "go-next-symbolic", nullptr)));
    image->add_css_class("dim-label");
    image->add_css_class("disclosure-indicator");
    return Gtk::manage(image);
}

PickScriptCell::PickScriptCell() : titleLabel_(pickScriptTitleStyle()) {
    setupView();
    setupLayout();
}

void PickScriptCell::setupView() {
    set_name(pickScriptReuseIdentifier);
    set_activatable(true);
    content_.append(titleLabel_);
    disclosure_ = makeDisclosureIndicator();
    content_.append(*disclosure_);
    set_child(content_);
}

void PickScriptCell::setupLayout() {
    // Within the row's margins, the title takes the width the indicator leaves and sits
    // in the middle of the row's height.
    content_.set_margin_start(16);
    content_.set_margin_end(12);
    content_.set_margin_top(11);
    content_.set_margin_bottom(11);
    content_.set_spacing(8);
    titleLabel_.set_hexpand(true);
    titleLabel_.set_valign(Gtk::Align::CENTER);
    disclosure_->set_valign(Gtk::Align::CENTER);
}

}  // namespace velmora
