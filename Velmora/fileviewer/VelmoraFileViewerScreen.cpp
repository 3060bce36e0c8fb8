#include "Velmora/fileviewer/VelmoraFileViewerScreen.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

VelmoraFileViewerScreen::VelmoraFileViewerScreen(std::shared_ptr<ImportScriptCoordinator> coordinator,
                                                                 VelmoraFile file, std::function<void()> cancel)
    : ui::Screen(file.name), model_(std::move(coordinator), std::move(file)) {
    // The glyph is drawn with the icon font, registered before the first label uses it.
    registerIconFonts();
    // Title view.
    Gdk::RGBA color(model_.iconColorHex());
    colorView_.set_content_width(32);
    colorView_.set_content_height(32);
    colorView_.set_draw_func([color](const Cairo::RefPtr<Cairo::Context>& cr, int width, int height) {
        double r = 6;
        cr->begin_new_sub_path();
        cr->arc(width - r, r, r, -M_PI / 2, 0);
        cr->arc(width - r, height - r, r, 0, M_PI / 2);
        cr->arc(r, height - r, r, M_PI / 2, M_PI);
        cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
        cr->close_path();
        cr->set_source_rgb(color.get_red(), color.get_green(), color.get_blue());
        cr->fill();
    });
    glyphLabel_.set_text(model_.glyphUnicode());
    glyphLabel_.add_css_class("glyph");
    glyphLabel_.set_halign(Gtk::Align::CENTER);
    glyphLabel_.set_valign(Gtk::Align::CENTER);
    iconView_.set_child(colorView_);
    iconView_.add_overlay(glyphLabel_);
    iconView_.add_css_class("script-tile");
    iconView_.set_valign(Gtk::Align::CENTER);
    // Only for the eye, beside the title that names the screen: read out, it would be
    // the overlay's and drawing area's type names and a glyph of the icon font.
    ui::hideFromScreenReaders(iconView_);
    // An export without a name has an empty title: nothing to read out.
    ui::setLabelText(titleLabel_, model_.title());
    titleLabel_.add_css_class("title");
    titleLabel_.set_ellipsize(Pango::EllipsizeMode::END);
    titleLabel_.set_single_line_mode(true);
    titleView_.append(iconView_);
    titleView_.append(titleLabel_);
    setTitleWidget(&titleView_);

    cancelButton_.set_label(localized(Localizable::appCancelButtonTitle()));
    cancelButton_.signal_clicked().connect([cancel] {
        if (cancel) cancel();
    });
    addStartButton(cancelButton_);

    // The source, read-only, from its first line; a line of a minified script shows its
    // start (the import takes the whole file).
    textView_.set_editable(false);
    textView_.set_cursor_visible(false);
    textView_.set_monospace(true);
    textView_.set_left_margin(8);
    textView_.set_top_margin(8);
    textView_.get_buffer()->set_text(shownText(model_.velmoraFile().script));
    ui::setAccessibleLabel(textView_, localized(Localizable::velmoraFileViewerSourceTitle()));
    scroller_.set_child(textView_);
    scroller_.set_vexpand(true);
    root_.append(scroller_);
    root_.append(hairline_);

    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* plus = Gtk::make_managed<Gtk::Image>();
    plus->set_from_icon_name("list-add-symbolic");
    ui::hideFromScreenReaders(*plus);  // the button is named by its title
    auto* label = Gtk::make_managed<Gtk::Label>(localized(Localizable::velmoraFileViewerImportButtonTitle()));
    content->append(*plus);
    content->append(*label);
    importButton_.set_child(*content);
    ui::setAccessibleLabel(importButton_, localized(Localizable::velmoraFileViewerImportButtonTitle()));
    importButton_.signal_clicked().connect([this] { model_.importScript([this] { updateToolbar(); }); });
    ui::setAccessibleLabel(spinner_, localized(Localizable::velmoraFileViewerImportingTitle()));
    toolbar_.set_halign(Gtk::Align::CENTER);
    toolbar_.set_margin(8);
    toolbar_.append(importButton_);
    toolbar_.append(spinner_);
    root_.append(toolbar_);
    updateToolbar();
}

void VelmoraFileViewerScreen::updateToolbar() {
    importButton_.set_visible(model_.showsImportButton());
    spinner_.set_visible(model_.showsActivity());
    spinner_.set_spinning(model_.showsActivity());
}

}  // namespace velmora
