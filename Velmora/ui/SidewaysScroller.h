#pragma once
// A row that scrolls sideways inside a page that scrolls up and down (a gallery section, a
// strip of screenshots). GTK's scrolled window takes every wheel turn over it, also the
// up-and-down ones it cannot use, so a page made mostly of such rows would not move under
// the wheel. Here the row keeps sideways motion (a tilt, a touchpad's sideways swipe, or
// the wheel with Shift) and hands up-and-down motion to the page around it.

#include <gtkmm/scrolledwindow.h>

namespace velmora::ui {

void passVerticalScrollToPage(Gtk::ScrolledWindow& row);

// How far a page moves for an up-and-down scroll of `delta`: wheel notches move it by
// GTK's own step for a page of `pageSize`, a touchpad's motion by as many pixels.
double pageScrollDistance(double delta, bool inWheelNotches, double pageSize);

}  // namespace velmora::ui
