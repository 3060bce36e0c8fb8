#pragma once
// The export-file viewer: the script's icon and name in the bar, its source read-only,
// an Import button centred in a bottom toolbar (a spinner in its place once tapped),
// and Cancel. Shown inside a presentation; Cancel dismisses it without importing.

#include "Velmora/fileviewer/model/VelmoraFileViewer.h"
#include "Velmora/ui/Screen.h"

namespace velmora {

class VelmoraFileViewerScreen : public ui::Screen {
public:
    VelmoraFileViewerScreen(std::shared_ptr<ImportScriptCoordinator> coordinator, VelmoraFile file,
                                    std::function<void()> cancel);
    Gtk::Widget& view() override { return root_; }

    const VelmoraFileViewer& model() const { return model_; }
    Gtk::Button& importButton() { return importButton_; }
    Gtk::Button& cancelButton() { return cancelButton_; }
    Gtk::Spinner& activityIndicator() { return spinner_; }
    Gtk::TextView& textView() { return textView_; }
    Gtk::Label& titleLabel() { return titleLabel_; }

private:
    void updateToolbar();

    VelmoraFileViewer model_;
    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow scroller_;
    Gtk::TextView textView_;
    Gtk::Separator hairline_;
    Gtk::Box toolbar_{Gtk::Orientation::HORIZONTAL};
    Gtk::Button importButton_;
    Gtk::Spinner spinner_;
    Gtk::Button cancelButton_;
    // The bar's title view: a 32-point colour square with the glyph, and the name.
    Gtk::Box titleView_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::Overlay iconView_;
    Gtk::DrawingArea colorView_;
    Gtk::Label glyphLabel_;
    Gtk::Label titleLabel_;
};

}  // namespace velmora
