#include "Velmora/ui/SteadyLineLabel.h"

namespace velmora::ui {

SteadyLineLabel::SteadyLineLabel() : Glib::ObjectBase("VelmoraSteadyLineLabel") {
    set_single_line_mode(true);
    // Drawn from the bottom of the line: the glyphs of a taller face stand on the same
    // baseline, their face's extra height above the line.
    set_yalign(1);
}

void SteadyLineLabel::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                    int& minimumBaseline, int& naturalBaseline) const {
    Gtk::Label::measure_vfunc(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation != Gtk::Orientation::VERTICAL) return;
    // A line of the label's own font, measured on letters it draws itself.
    auto line = const_cast<SteadyLineLabel*>(this)->create_pango_layout("Hg");
    int width = 0, height = 0;
    line->get_pixel_size(width, height);
    minimum = natural = height;
    minimumBaseline = naturalBaseline = PANGO_PIXELS(line->get_baseline());
}

}  // namespace velmora::ui
