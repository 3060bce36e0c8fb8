#pragma once
// The screen that shows a previewed widget outside the desktop: the widget drawn at its
// family's fixed size in a rounded container, centred in a modal window. Close in the
// bar (in the app), Escape and closing the window all end the preview through
// WidgetPreview, so its dismissal callback runs exactly once. A screen reader meets the
// widget as a group named "Widget" whose children are its texts and images.

#include "Velmora/widgetpreview/model/WidgetPreview.h"
#include "platform/GRef.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// The rounded container: the widget drawn at the container's size and clipped to its
// rounded shape, centred in the screen with the preview's vertical spacing.
class WidgetPreviewView : public Gtk::DrawingArea {
public:
    explicit WidgetPreviewView(const WidgetPreview& preview);

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
    const WidgetPreview& preview_;
};

class WidgetPreviewScreen {
public:
    using DisplayContext = WidgetPreview::DisplayContext;

    WidgetPreviewScreen(DisplayContext context, std::shared_ptr<const WidgetData> data, WidgetFamily family,
                                std::function<void()> didDismiss);
    ~WidgetPreviewScreen();
    WidgetPreviewScreen(const WidgetPreviewScreen&) = delete;
    WidgetPreviewScreen& operator=(const WidgetPreviewScreen&) = delete;

    // Shows the screen, modal over `parent` when given.
    void present(Gtk::Window* parent = nullptr);
    // Hides the screen, then ends the preview. Bound to the window's close and Escape.
    void close();

    const WidgetPreview& preview() const { return preview_; }
    Gtk::Window& window() { return window_; }
    WidgetPreviewView& widgetContainerView() { return container_; }
    // What a screen reader reads of the widget: the group around the drawn container.
    Gtk::Widget& readableWidget() { return *readable_; }
    // The screen's root below the header bar; the container is centred in it.
    Gtk::Widget& contentView() { return content_; }

private:
    Gtk::Widget& makeReadable();
    // Relative, offset and timer dates keep running while the preview shows: the widget
    // is drawn again, and its texts read again, at the pace of the fastest of them.
    void scheduleRedraw();
    void redraw();

    WidgetPreview preview_;
    // Holds the window once it is closed and out of GTK's list; declared before it, so it
    // lets go only after the window's wrapper.
    GRef<GtkWindow> closedWindow_;
    Gtk::Window window_;
    Gtk::HeaderBar headerBar_;
    Gtk::Button close_;
    Gtk::Box content_;
    WidgetPreviewView container_;
    Gtk::Overlay* readable_ = nullptr;  // inside content_, around container_
    std::vector<Gtk::Label*> readableTexts_;  // the texts of readable_, in drawing order
    sigc::connection redrawTimer_;
};

}  // namespace velmora
