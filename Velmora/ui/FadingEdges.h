#pragma once
// A frame whose one child (a sideways-scrolling row) fades out towards its left and right
// edges instead of being cut sharply there. The fade is a mask over what the child draws,
// so it works on any background, and it stays at the frame's edges while the row scrolls.

#include "platform/GRef.h"

#include <gtkmm/widget.h>

namespace velmora::ui {

class FadingEdges {
public:
    FadingEdges(double leadingLength, double trailingLength);
    ~FadingEdges();
    FadingEdges(const FadingEdges&) = delete;
    FadingEdges& operator=(const FadingEdges&) = delete;

    Gtk::Widget& widget() { return *widget_; }
    void setChild(Gtk::Widget& child);

    double leadingLength() const;
    double trailingLength() const;
    // A new length redraws the frame; the same length does nothing.
    void setLengths(double leadingLength, double trailingLength);

private:
    GRef<GtkWidget> frame_;
    Gtk::Widget* widget_;
};

}  // namespace velmora::ui
