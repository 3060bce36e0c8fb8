#include "Velmora/gallery/GalleryDownloadButton.h"

#include "Velmora/gallery/GalleryStyle.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

GalleryDownloadButton::GalleryDownloadButton() {
    installGalleryStyle();
    add_css_class("gallery-download");
    add_css_class("pill");
    title_.set_text(localized(Localizable::galleryScriptDetailsDownloadButtonTitle()));
    face_.set_child(title_);
    face_.add_overlay(spinner_);
    spinner_.set_halign(Gtk::Align::CENTER);
    spinner_.set_valign(Gtk::Align::CENTER);
    spinner_.set_visible(false);
    ui::hideFromScreenReaders(spinner_);
    // The button's name says what it does: its inside is no more than that to a reader.
    ui::hideFromScreenReaders(face_);
    set_child(face_);
    set_valign(Gtk::Align::CENTER);
    set_halign(Gtk::Align::END);
    ui::setAccessibleLabel(*this, title_.get_text());
}

void GalleryDownloadButton::setScriptTitle(const Glib::ustring& title) {
    ui::setAccessibleLabel(*this, title_.get_text() + ": " + title);
}

void GalleryDownloadButton::setDownloading(bool downloading) {
    // While it downloads the button is the spinner alone: no title, no capsule (the
    // style draws neither fill nor outline, and the spinner takes the text's colour).
    if (downloading) add_css_class("downloading");
    else remove_css_class("downloading");
    spinner_.set_spinning(downloading);
    spinner_.set_visible(downloading);
    title_.set_opacity(downloading ? 0 : 1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_BUSY, downloading ? TRUE : FALSE, -1);
}

void GalleryDownloadButton::observeDownloadingState(GalleryDownloadButtonStateProvider& provider) {
    observer_.reset();
    observer_ = provider.observeDownloading([this](bool downloading) { setDownloading(downloading); });
}

}  // namespace velmora
