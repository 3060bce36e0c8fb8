/*
 * Measures a popover's contents against the anchor's place in the window, then sets the side the
 * popover opens on and its sideways offset. The width is settled first, as the height, and with it
 * the choice of side, depends on it.
 */
#include "Velmora/ui/PopoverInWindow.h"

#include "Velmora/ui/model/PopoverFit.h"

#include <gtkmm/window.h>

#include <cmath>

namespace velmora::ui {

namespace {

int naturalWidth(Gtk::Widget& widget) {
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

int naturalHeight(Gtk::Widget& widget, int width) {
    int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
    widget.measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

}  // namespace

void fitPopoverInWindow(Gtk::Popover& popover, Gtk::Widget& anchor, const std::function<void(int)>& limitWidth) {
    auto* window = dynamic_cast<Gtk::Widget*>(anchor.get_root());
    // The popover's visible frame (its contents with their padding and border): a closed
    // popover measures nothing itself, its contents do.
    Gtk::Widget* frame = popover.get_first_child();
    Gtk::Widget* child = popover.get_child();
    // A window without a size yet gives nothing to fit into, so the popover keeps its position and
    // offset.
    if (!window || window->get_width() <= 0 || !frame || !child) return;
    const double windowWidth = window->get_width(), windowHeight = window->get_height();
    double x = 0, top = 0, bottom = 0, unused = 0;
    if (!anchor.translate_coordinates(*window, anchor.get_width() / 2.0, 0, x, top) ||
        !anchor.translate_coordinates(*window, 0, anchor.get_height(), unused, bottom))
        return;
    if (limitWidth) {
        // Starts from -1 so that a limit set at an earlier opening does not hold down the width
        // measured next.
        limitWidth(-1);
        const int chrome = std::max(0, naturalWidth(*frame) - naturalWidth(*child));
        const double fitted = PopoverFit::fit(naturalWidth(*frame), 0, x, top, bottom, windowWidth, windowHeight).width;
        // The limit is for the child alone, so the frame's share comes off: a frame of 320 around
        // a child of 300 leaves 20, and a fitted width of 280 gives the child 260.
        limitWidth(std::max(0, int(fitted) - chrome));
    }
    const int width = naturalWidth(*frame);
    const PopoverFit fit = PopoverFit::fit(width, naturalHeight(*frame, width), x, top, bottom, windowWidth, windowHeight);
    popover.set_position(fit.above ? Gtk::PositionType::TOP : Gtk::PositionType::BOTTOM);
    popover.set_offset(int(std::lround(fit.shift)), 0);
}

}  // namespace velmora::ui
