#pragma once
// A label of one line that asks for the height of a line of its own font, whatever
// fallback faces its characters take, and draws its glyphs on that font's baseline. Left
// to itself a label grows by the line of the tallest face it uses: a name in Chinese
// draws in a CJK face whose line is three pixels taller, and a tile showing it would
// stand apart from the tiles beside it. What such a face adds goes above the line.

#include <gtkmm/label.h>

namespace velmora::ui {

class SteadyLineLabel : public Gtk::Label {
public:
    SteadyLineLabel();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
};

}  // namespace velmora::ui
