/*
 * Builds a shortcut row and the loading view out of GTK widgets. The row's constructor lays out a
 * fixed frame, an icon beside a column with the phrase above the arguments, and the caller then
 * fills in icon and title through their accessors. The argument box starts hidden, so adding lines
 * and showing the box are two separate calls.
 */
#include "Velmora/sirishortcuts/SiriShortcutListCell.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

namespace {

// One argument line: the key takes 40 % of the width, the value the rest, 10 points
// apart at the boundary.
Gtk::Widget* argumentLine(const platform::ShortcutArgument& argument) {
    auto* line = Gtk::make_managed<Gtk::Grid>();
    // Equal columns turn the spans below into shares: the key covers 2 of 5 columns (40 %), the
    // value 3 of 5.
    line->set_column_homogeneous(true);
    auto* key = Gtk::make_managed<Gtk::Label>();
    auto* value = Gtk::make_managed<Gtk::Label>();
    ui::setLabelText(*key, argument.key);
    // An absent value still gets a label, so the last three columns exist and the key keeps its 40
    // % share.
    ui::setLabelText(*value, argument.value.value_or(""));
    for (auto* label : {key, value}) {
        label->set_xalign(0);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->add_css_class("dim-label");
    }
    key->set_margin_end(5);
    value->set_margin_start(5);
    line->attach(*key, 0, 0, 2, 1);
    line->attach(*value, 2, 0, 3, 1);
    return line;
}

}  // namespace

SiriShortcutListCell::SiriShortcutListCell() {
    content_.set_margin_start(12);
    content_.set_margin_end(12);
    content_.set_margin_top(8);
    content_.set_margin_bottom(8);
    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::END);
    arguments_.set_margin_start(2);
    arguments_.set_margin_end(2);
    arguments_.set_visible(false);
    texts_.append(title_);
    texts_.append(arguments_);
    // Without arguments the phrase sits in the middle of the row beside the icon.
    texts_.set_valign(Gtk::Align::CENTER);
    texts_.set_hexpand(true);
    content_.append(icon_);
    content_.append(texts_);
    set_child(content_);
    set_activatable(true);
}

void SiriShortcutListCell::setShowsArguments(bool shows) {
    if (arguments_.get_visible() != shows) arguments_.set_visible(shows);
}

void SiriShortcutListCell::setArguments(const std::vector<platform::ShortcutArgument>& arguments) {
    // Appends without clearing what is there, so a second call on the same cell would put its
    // lines below the first ones.
    for (const auto& argument : arguments) arguments_.append(*argumentLine(argument));
}

SiriShortcutListLoadingView::SiriShortcutListLoadingView() : Gtk::Box(Gtk::Orientation::VERTICAL) {
    spinner_.set_halign(Gtk::Align::CENTER);
    spinner_.set_valign(Gtk::Align::CENTER);
    spinner_.set_vexpand(true);
    spinner_.set_hexpand(true);
    spinner_.start();
    ui::setAccessibleLabel(spinner_, localized(Localizable::siriShortcutListLoadingTitle()));
    append(spinner_);
}

}  // namespace velmora
