#pragma once
// A popover opened from a button stays inside the button's window: on the side of the
// button with room for it, slid sideways off the window's edges, and, for content that
// can scroll or wrap, no wider than the window. Called each time just before it opens,
// as the window may have been resized since.

#include <gtkmm/popover.h>

#include <functional>

namespace velmora::ui {

// `limitWidth`, when given, is told the widest the popover's child may be (its
// natural width otherwise) before the popover is measured.
void fitPopoverInWindow(Gtk::Popover& popover, Gtk::Widget& anchor, const std::function<void(int)>& limitWidth = {});

}  // namespace velmora::ui
