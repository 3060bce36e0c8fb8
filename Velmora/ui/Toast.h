#pragma once
// A short note over the bottom of a screen that goes by itself: the feedback of an
// action that changes nothing on screen (a copy). The note is a plain label, so a screen
// reader finds it by its text while it shows.

#include <gtkmm.h>

namespace velmora::ui {

class Toast {
public:
    static constexpr unsigned kShownMilliseconds = 2500;

    // Adds the note, hidden, over the content of `overlay`.
    explicit Toast(Gtk::Overlay& overlay);
    ~Toast();
    Toast(const Toast&) = delete;
    Toast& operator=(const Toast&) = delete;

    // Shows `text`; a note shown again stays its full time from now.
    void show(const Glib::ustring& text);
    bool isShown() const { return revealer_.get_reveal_child(); }
    Glib::ustring text() const { return label_.get_text(); }

private:
    Gtk::Revealer revealer_;
    Gtk::Label label_;
    sigc::connection hiding_;
};

}  // namespace velmora::ui
