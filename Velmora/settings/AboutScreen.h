#pragma once
// The app's icon under its name and version, and at the bottom a centred footer: the
// name, version and build, then a short credit whose developers' name links to their
// page. The page scrolls when its content is taller than the window (large text); it
// never scrolls sideways.

#include "Velmora/ui/Screen.h"

namespace velmora {

class AboutScreen : public ui::Screen {
public:
    AboutScreen();
    Gtk::Widget& view() override { return scrollView_; }

    Gtk::Label& nameAndVersionLabel() { return nameAndVersionLabel_; }
    Gtk::Label& footerLabel() { return footer_; }
    // The icon drawn from its vector file at its own size, sharp at any pixel density.
    Gtk::Image& appIconImageView() { return appIcon_; }
    // What a tapped link opens; by default the in-app browser over this screen's window.
    std::function<void(const std::string& url)> openURL;
    // The link's action: the developers' page for their name, any other link as it is.
    void openLink(const std::string& uri);

private:
    Gtk::ScrolledWindow scrollView_;
    Gtk::Box contentView_{Gtk::Orientation::VERTICAL};
    Gtk::Box alignmentView_{Gtk::Orientation::VERTICAL};
    Gtk::Box detailsWrapperView_{Gtk::Orientation::VERTICAL, 15};
    Gtk::Label nameAndVersionLabel_;
    Gtk::Image appIcon_;
    Gtk::Label footer_;
};

}  // namespace velmora
