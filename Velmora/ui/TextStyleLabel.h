#pragma once
// A label set in one of the shared views' text styles: weight and size (following the
// user's text size), lines, alignment and colour. A style that shrinks to fit draws its
// text smaller, down to half, when the label gets less width than the text needs,
// instead of cutting it off; below that it is cut off at the label's edge.

#include "Velmora/ui/model/ListCellViews.h"

#include <gtkmm.h>

namespace velmora {

class TextStyleLabel : public Gtk::Label {
public:
    explicit TextStyleLabel(const TextStyle& style);

    const TextStyle& style() const { return style_; }
    // How much smaller the text is drawn at the label's current width (1: not at all).
    double drawnScale() const;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    int naturalWidth() const;
    TextStyle style_;
};

// Sets a label's font, lines, alignment and colour from a style.
void applyTextStyle(Gtk::Label& label, const TextStyle& style);

}  // namespace velmora
