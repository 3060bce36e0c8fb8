#include "Velmora/settings/AboutScreen.h"

#include "Velmora/settings/InAppBrowser.h"
#include "Velmora/settings/model/AboutTexts.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/BundleInfo.h"
#include "platform/GRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

namespace velmora {

AboutScreen::AboutScreen() : ui::Screen(localized(Localizable::aboutTitle())) {
    using platform::BundleInfo;
    nameAndVersionLabel_.set_text(AboutTexts::nameAndVersion(BundleInfo::appName(), BundleInfo::version()));
    nameAndVersionLabel_.add_css_class("about-name");
    nameAndVersionLabel_.set_single_line_mode(true);
    nameAndVersionLabel_.set_halign(Gtk::Align::CENTER);

    // As an icon, not a picture: a picture is a bitmap of the drawing's own size, scaled
    // up to the room it is given, where an icon is drawn anew at its size and the
    // screen's density. Its size is the drawing's own.
    const std::string icon = platform::resourcePath("ui/about_app_icon.svg");
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(icon.c_str(), &width, &height)) width = height = 128;
    GRef<GFile> file = adoptGRef(g_file_new_for_path(icon.c_str()));
    GRef<GIcon> vector = adoptGRef(g_file_icon_new(file.get()));
    gtk_image_set_from_gicon(appIcon_.gobj(), vector.get());
    appIcon_.set_pixel_size(std::max(width, height));
    appIcon_.set_halign(Gtk::Align::CENTER);
    ui::hideFromScreenReaders(appIcon_);  // the label above names the app

    footer_.set_markup(AboutTexts::footerMarkup(BundleInfo::appName(), BundleInfo::version(), BundleInfo::build(),
                                                localized(Localizable::aboutFooter())));
    footer_.set_justify(Gtk::Justification::CENTER);
    footer_.set_wrap(true);
    footer_.set_halign(Gtk::Align::FILL);
    // In the secondary colour, the link too (underlined), set in the style sheet so that
    // it reads on both looks; a faded label would fade its link below reading.
    footer_.add_css_class("about-footer");
    footer_.set_margin_top(25);
    footer_.set_margin_bottom(10);
    footer_.signal_activate_link().connect(
        [this](const Glib::ustring& uri) {
            openLink(uri);
            return true;  // the label opens nothing by itself
        },
        false);
    // No menu on the link (copy or open), only the tap: a right click and a long press
    // are taken before the label's own gestures see them.
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_SECONDARY);
    click->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    click->signal_pressed().connect([click](int, double, double) { click->set_state(Gtk::EventSequenceState::CLAIMED); });
    footer_.add_controller(click);
    auto press = Gtk::GestureLongPress::create();
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press->signal_pressed().connect([press](double, double) { press->set_state(Gtk::EventSequenceState::CLAIMED); });
    footer_.add_controller(press);

    // The name and icon are centred in the space above the footer, at least 20 points
    // from its edges; the footer stays at the bottom of a short page.
    detailsWrapperView_.append(nameAndVersionLabel_);
    detailsWrapperView_.append(appIcon_);
    detailsWrapperView_.set_valign(Gtk::Align::CENTER);
    detailsWrapperView_.set_vexpand(true);
    detailsWrapperView_.set_margin_top(20);
    detailsWrapperView_.set_margin_bottom(20);
    alignmentView_.append(detailsWrapperView_);
    alignmentView_.set_vexpand(true);
    contentView_.append(alignmentView_);
    contentView_.append(footer_);
    contentView_.set_margin_start(16);
    contentView_.set_margin_end(16);
    contentView_.set_margin_top(8);
    scrollView_.set_child(contentView_);
    scrollView_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scrollView_.set_size_request(440, 480);
    scrollView_.set_vexpand(true);
}

void AboutScreen::openLink(const std::string& uri) {
    const std::string url = uri == AboutTexts::developerPlaceholderURL ? AboutTexts::developerProfileURL : uri;
    if (openURL) return openURL(url);
    openInAppBrowser(*this, url);
}

}  // namespace velmora
