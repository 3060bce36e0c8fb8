#pragma once
// The capsule download button of the gallery ("Get Script"): its title while idle, a
// spinner while the model it follows downloads. Its accessible name says which script
// it gets.

#include "Velmora/gallery/model/GalleryDownloadState.h"

#include <gtkmm.h>

namespace velmora {

class GalleryDownloadButton : public Gtk::Button {
public:
    GalleryDownloadButton();
    // Names the button for a screen reader: "Get Script: TITLE".
    void setScriptTitle(const Glib::ustring& title);
    void setDownloading(bool downloading);
    bool isDownloading() const { return spinner_.get_spinning(); }
    // Follows `provider` (its current value at once) until the next call or the button goes.
    void observeDownloadingState(GalleryDownloadButtonStateProvider& provider);

private:
    // The title keeps the button's size while the spinner stands in its place.
    Gtk::Overlay face_;
    Gtk::Label title_;
    Gtk::Spinner spinner_;
    GalleryDownloadButtonStateProvider::Subscription observer_;
};

}  // namespace velmora
