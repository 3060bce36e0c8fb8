#pragma once
// The row with which the screens that add a Siri shortcut or a notification let the user
// pick the script: one title on one line and a disclosure indicator. The screen sets the
// title (`pickScriptTitle` gives the texts) and opens the script list when the row is
// activated.

#include "Velmora/ui/TextStyleLabel.h"

#include <gtkmm.h>

namespace velmora {

class PickScriptCell : public Gtk::ListBoxRow {
public:
    PickScriptCell();

    TextStyleLabel& titleLabel() { return titleLabel_; }
    Gtk::Image& disclosureIndicator() { return *disclosure_; }

private:
    void setupView();
    void setupLayout();

    Gtk::Box content_{Gtk::Orientation::HORIZONTAL};
    TextStyleLabel titleLabel_;
    Gtk::Image* disclosure_ = nullptr;
};

// The disclosure indicator of a row that opens another list: a chevron a screen
// reader passes over, as the row's title already says what it does.
Gtk::Image* makeDisclosureIndicator();

}  // namespace velmora
