#include "Velmora/gallery/GalleryDownloadButton.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

GalleryDownloadButton::GalleryDownloadButton() {
    add_css_class("gallery-download");
    add_css_class("pill");
    title_.set_text(localized(Localizable::galleryScriptDetailsDownloadButtonTitle()));
    stack_.add(title_, "title");
    stack_.add(spinner_, "spinner");
    stack_.set_visible_child("title");
    stack_.set_hhomogeneous(true);
    ui::hideFromScreenReaders(spinner_);
    set_child(stack_);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::END);
    ui::setAccessibleLabel(*this, title_.get_text());
}

void GalleryDownloadButton::setScriptTitle(const Glib::ustring& title) {
    ui::setAccessibleLabel(*this, title_.get_text() + ": " + title);
}

void GalleryDownloadButton::setDownloading(bool downloading) {
    spinner_.set_spinning(downloading);
    stack_.set_visible_child(downloading ? "spinner" : "title");
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_BUSY, downloading ? TRUE : FALSE, -1);
}

void GalleryDownloadButton::observeDownloadingState(GalleryDownloadButtonStateProvider& provider) {
    observer_.reset();
    observer_ = provider.observeDownloading([this](bool downloading) { setDownloading(downloading); });
}

}  // namespace velmora
