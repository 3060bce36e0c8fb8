#pragma once
// The screens a presented value is shown on: a text, an image, and the JSON previewer
// that walks down a tree of values. Each has Close (the presentation's dismissal,
// also Escape and the window's close button) and Share, a menu that copies the value.

#include "Velmora/apprun/model/ImagePreviewZoom.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"

#include <functional>
#include <memory>

namespace velmora {

namespace windows {
class PositionList;
}
class JSONPreviewRows;

// Closes the presentation a preview is shown in.
using DismissPreview = std::function<void()>;

class TextPreviewScreen : public ui::Screen {
public:
    TextPreviewScreen(const std::string& text, DismissPreview dismiss);
    Gtk::Widget& view() override { return box_; }
    Gtk::TextView& textView() { return textView_; }

private:
    std::string text_;
    DismissPreview dismiss_;
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
    Gtk::Label notice_;
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView textView_;
    Gtk::Button close_, share_;
};

// The image at the smaller of its own size and the size that fits the window, centred;
// a double click zooms in around the clicked point, or back out; a pinch or Ctrl+scroll
// zooms around the pointer, and Ctrl+plus, Ctrl+minus and Ctrl+0 zoom in and out by a
// step around the middle and back to the start (ImagePreviewZoom). The keys are the
// actions "image.zoom-in", "image.zoom-out" and "image.zoom-reset".
class ImagePreviewScreen : public ui::Screen {
public:
    ImagePreviewScreen(const PlatformImage& image, DismissPreview dismiss);
    Gtk::Widget& view() override { return scroller_; }
    // The scale shown now; 0 while the image is at the window's minimum.
    double zoomScale() const { return scale_; }
    // What a double click at a point of the view does.
    void doubleTap(double x, double y);
    // Shows the image at `scale` (within its range), with the image's spot under the
    // point (x, y) of the view staying there: what a pinch and Ctrl+scroll do.
    void zoom(double scale, double x, double y);
    // `steps` zoom steps in (positive) or out (negative) around the middle of the view.
    void zoomBySteps(double steps);

private:
    // The range for the view's size now.
    ZoomRange currentRange() const;
    // The scale shown, the minimum's included.
    double shownScale() const;
    // Lays the picture out at `target` and scrolls to the content offset (ox, oy).
    void showScale(double target, double ox, double oy);
    double pointerX_ = 0, pointerY_ = 0;  // over the view, for Ctrl+scroll
    double pinchStartScale_ = 0;
    Glib::RefPtr<Gdk::Texture> texture_;
    DismissPreview dismiss_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Picture picture_;
    Gtk::Button close_, share_;
    double scale_ = 0;
};

// One level of the JSON tree: a list of the elements or entries of an array or a
// dictionary (activating a row pushes the child's previewer), or the text of a value.
// Row widgets exist only for the rows on screen, so a long array shows at once.
class JSONPreviewScreen : public ui::Screen {
public:
    // `dismiss` is set on the root only, which then has the Close button.
    JSONPreviewScreen(std::shared_ptr<const JSONPreviewEntity> root, const JSONPreviewEntity& node, DismissPreview dismiss,
                      Glib::ustring title);
    ~JSONPreviewScreen() override;
    Gtk::Widget& view() override { return *content_; }
    // Shows the child previewer of the row at `index` (what activating the row does).
    void selectRow(size_t index);
    // The list of rows; null for a leaf.
    Gtk::ListView* list() { return list_; }

private:
    std::shared_ptr<const JSONPreviewEntity> root_;  // keeps `node_` alive
    const JSONPreviewEntity& node_;
    DismissPreview dismiss_;
    // Declared before the widgets that read them, so they outlive those.
    std::unique_ptr<JSONPreviewRows> rows_;
    std::unique_ptr<windows::PositionList> positions_;
    std::unique_ptr<Gtk::Widget> content_;
    Gtk::ListView* list_ = nullptr;  // inside content_
    std::unique_ptr<Gtk::TextView> textView_;
    Gtk::Button close_, share_;
};

}  // namespace velmora
