/*
 * Builds the rows of the tip jar: each constructor puts its labels, buttons or spinner together
 * once, and texts that vary are left for the caller to set through the public widgets. The product
 * row alone changes its look later, by switching its stack between the buy button and a spinner.
 * The text rows share one base constructor that fixes wrapping, alignment and whether a click on
 * the row counts.
 */
#include "Velmora/tipjar/TipJarCells.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

namespace {

void hideFromAssistiveTechnologies(Gtk::Widget& widget) {
    // The C call takes pairs of state and value and reads on until it meets -1, so the end mark
    // has to stay last.
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

}  // namespace

TipJarProductCell::TipJarProductCell() {
    set_activatable(false);
    set_selectable(false);
    add_css_class("tip-jar-row");

    titleLabel.add_css_class("tip-jar-product-title");
    titleLabel.set_xalign(0);
    titleLabel.set_single_line_mode(true);
    subtitleLabel.add_css_class("tip-jar-product-subtitle");
    subtitleLabel.set_xalign(0);
    subtitleLabel.set_wrap(true);
    subtitleLabel.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    titlesContainerView_.append(titleLabel);
    titlesContainerView_.append(subtitleLabel);
    titlesContainerView_.set_hexpand(true);
    titlesContainerView_.set_valign(Gtk::Align::CENTER);

    for (auto* button : {&buyButton, &sizingBuyButton}) {
        button->add_css_class("tip-jar-buy-button");
        button->set_valign(Gtk::Align::CENTER);
    }
    sizingBuyButton.set_can_focus(false);
    sizingBuyButton.set_can_target(false);
    hideFromAssistiveTechnologies(sizingBuyButton);
    activityIndicatorView.set_halign(Gtk::Align::CENTER);
    activityIndicatorView.set_valign(Gtk::Align::CENTER);
    ui::setAccessibleLabel(activityIndicatorView, localized(Localizable::tipJarPurchasingTitle()));

    // A homogeneous stack asks for the size of its largest page, shown or not. With a sizing page
    // 90 wide and a buy page 60 wide it asks for 90, and the swap to the spinner moves nothing.
    buttonStack_.set_hhomogeneous(true);
    buttonStack_.set_vhomogeneous(true);
    buttonStack_.set_valign(Gtk::Align::CENTER);
    buttonStack_.add(sizingBuyButton, "sizing");
    buttonStack_.add(activityIndicatorView, "activity");
    buttonStack_.add(buyButton, "buy");
    // A stack shows the first page added to it by itself, which here would be the sizing button.
    buttonStack_.set_visible_child(buyButton);

    content_.append(titlesContainerView_);
    content_.append(buttonStack_);
    content_.set_margin(12);
    set_child(content_);
}

void TipJarProductCell::setShowsActivityIndicator(bool shows) {
    if (shows == showsActivityIndicator_) return;
    showsActivityIndicator_ = shows;
    // Spinner and button are different types, so the cast gives both branches the common type
    // Gtk::Widget.
    buttonStack_.set_visible_child(shows ? static_cast<Gtk::Widget&>(activityIndicatorView) : buyButton);
    if (shows)
        activityIndicatorView.start();
    else
        activityIndicatorView.stop();
}

TipJarLoadingCell::TipJarLoadingCell() {
    set_activatable(false);
    set_selectable(false);
    add_css_class("tip-jar-row");
    activityIndicatorView.set_halign(Gtk::Align::CENTER);
    activityIndicatorView.set_valign(Gtk::Align::CENTER);
    activityIndicatorView.start();
    ui::setAccessibleLabel(activityIndicatorView, localized(Localizable::tipJarLoadingTitle()));
    set_size_request(-1, 64);
    set_child(activityIndicatorView);
}

// What is called selectable here sets activation only; list selection stays off, so a click is
// reported but leaves no lasting highlight.
TipJarTextCell::TipJarTextCell(bool centred, bool selectable) {
    set_activatable(selectable);
    set_selectable(false);
    add_css_class("tip-jar-row");
    textLabel.set_wrap(true);
    textLabel.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    textLabel.set_xalign(centred ? 0.5f : 0.0f);
    textLabel.set_justify(centred ? Gtk::Justification::CENTER : Gtk::Justification::LEFT);
    textLabel.set_margin(12);
    set_child(textLabel);
}

TipJarDescriptionCell::TipJarDescriptionCell() : TipJarTextCell(false, false) {
    textLabel.set_text(localized(Localizable::tipJarBriefDescription()));
}

TipJarConfettiCell::TipJarConfettiCell() : TipJarTextCell(true, true) {
    textLabel.set_text(localized(Localizable::tipJarShootConfettiTitle()));
    textLabel.add_css_class("accent-title");
}

}  // namespace velmora
