/*
 * Shows a short note over an overlay's content and hides it again by a timeout, which show()
 * restarts on each call.
 */
#include "Velmora/ui/Toast.h"

namespace velmora::ui {

Toast::Toast(Gtk::Overlay& overlay) {
    label_.add_css_class("toast");
    label_.set_wrap(true);
    label_.set_max_width_chars(40);
    revealer_.set_child(label_);
    revealer_.set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    revealer_.set_reveal_child(false);
    revealer_.set_halign(Gtk::Align::CENTER);
    revealer_.set_valign(Gtk::Align::END);
    revealer_.set_margin_bottom(24);
    // The content under the note keeps its clicks.
    revealer_.set_can_target(false);
    // A hidden note is not read out.
    revealer_.set_visible(false);
    overlay.add_overlay(revealer_);
}

// The timeout's lambda holds `this`, so it must not outlive the note.
Toast::~Toast() { hiding_.disconnect(); }

void Toast::show(const Glib::ustring& text) {
    label_.set_text(text);
    revealer_.set_visible(true);
    revealer_.set_reveal_child(true);
    // Without this, a note shown again after 2000 ms would vanish 500 ms later, on the first
    // call's timeout.
    hiding_.disconnect();
    hiding_ = Glib::signal_timeout().connect(
        [this] {
            revealer_.set_reveal_child(false);
            revealer_.set_visible(false);
            return false;
        },
        kShownMilliseconds);
}

}  // namespace velmora::ui
