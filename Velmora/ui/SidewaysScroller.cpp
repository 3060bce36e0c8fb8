/*
 * Lets a page keep scrolling while the pointer is over a row that scrolls sideways. A
 * capture-phase controller on the row sees each scroll first, leaves sideways motion to the row
 * and applies vertical motion to the nearest enclosing scrolled window.
 */
#include "Velmora/ui/SidewaysScroller.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerscroll.h>

#include <algorithm>
#include <cmath>

namespace velmora::ui {

// On a page 1000 pixels high one notch moves 100 pixels, as 1000 to the power 2/3 is 100; a
// touchpad delta of 12 moves 12. A negative page size counts as 0, since a fractional power of it
// would be NaN.
double pageScrollDistance(double delta, bool inWheelNotches, double pageSize) {
    // The step GTK's scrolled window takes for one notch.
    return inWheelNotches ? delta * std::pow(std::max(pageSize, 0.0), 2.0 / 3.0) : delta;
}

void passVerticalScrollToPage(Gtk::ScrolledWindow& row) {
    auto controller = Gtk::EventControllerScroll::create();
    controller->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    // Before the row's own handling, which would keep the motion.
    controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // A plain pointer, because a RefPtr held by the controller's own handler would keep the
    // controller alive for good.
    auto* scroller = controller.get();
    controller->signal_scroll().connect(
        [&row, scroller](double dx, double dy) {
            const auto state = scroller->get_current_event_state();
            // With Shift the wheel turns the row, as everywhere in GTK.
            if ((state & Gdk::ModifierType::SHIFT_MASK) == Gdk::ModifierType::SHIFT_MASK || dy == 0 || std::abs(dx) > std::abs(dy))
                return false;
            // The search starts at the parent: get_ancestor also tests the widget it is called on
            // and would find the row itself.
            auto* above = row.get_parent() ? row.get_parent()->get_ancestor(GTK_TYPE_SCROLLED_WINDOW) : nullptr;
            auto* page = dynamic_cast<Gtk::ScrolledWindow*>(above);
            if (!page) return false;
            auto adjustment = page->get_vadjustment();
            const bool notches = gtk_event_controller_scroll_get_unit(scroller->gobj()) == GDK_SCROLL_UNIT_WHEEL;
            const double last = adjustment->get_upper() - adjustment->get_page_size();
            const double to = adjustment->get_value() + pageScrollDistance(dy, notches, adjustment->get_page_size());
            // When the content is shorter than the page, `last` falls below the lower bound (0 to
            // 300 with a page of 500 gives -200). The inner max then pins the page to its start
            // and keeps the clamp's bounds in order.
            adjustment->set_value(std::clamp(to, adjustment->get_lower(), std::max(adjustment->get_lower(), last)));
            return true;
        },
        false);
    row.add_controller(controller);
}

}  // namespace velmora::ui
