#pragma once
// The rows of the tip jar. They hold no model: the screen fills them for every row it
// shows. A product row carries the title, the description and a rounded buy button
// whose width is that of a hidden sizing button (every row gets the same sizing text,
// so the buttons line up); during a purchase a spinner takes the button's place.

#include <gtkmm.h>

namespace velmora {

class TipJarProductCell : public Gtk::ListBoxRow {
public:
    TipJarProductCell();
    Gtk::Label titleLabel;
    Gtk::Label subtitleLabel;
    Gtk::Button buyButton;
    Gtk::Button sizingBuyButton;
    Gtk::Spinner activityIndicatorView;

    bool showsActivityIndicator() const { return showsActivityIndicator_; }
    // Hides the buy button and spins in its place for true; the reverse for false.
    void setShowsActivityIndicator(bool shows);

private:
    bool showsActivityIndicator_ = false;
    Gtk::Box content_{Gtk::Orientation::HORIZONTAL, 15};
    Gtk::Box titlesContainerView_{Gtk::Orientation::VERTICAL, 2};
    // Homogeneous: as wide as its widest page, the sizing button, which never shows.
    Gtk::Stack buttonStack_;
};

class TipJarLoadingCell : public Gtk::ListBoxRow {
public:
    TipJarLoadingCell();
    Gtk::Spinner activityIndicatorView;
};

// A row of one wrapping text: the description, the sum of the tips, the confetti row
// (the only one that can be selected) and the error.
class TipJarTextCell : public Gtk::ListBoxRow {
public:
    Gtk::Label textLabel;

protected:
    TipJarTextCell(bool centred, bool selectable);
};

class TipJarDescriptionCell : public TipJarTextCell {
public:
    TipJarDescriptionCell();
};

class TipJarTotalAmountCell : public TipJarTextCell {
public:
    TipJarTotalAmountCell() : TipJarTextCell(true, false) {}
};

class TipJarConfettiCell : public TipJarTextCell {
public:
    TipJarConfettiCell();
};

class TipJarErrorCell : public TipJarTextCell {
public:
    TipJarErrorCell() : TipJarTextCell(false, false) {}
};

}  // namespace velmora
