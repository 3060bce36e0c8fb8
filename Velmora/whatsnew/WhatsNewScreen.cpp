/*
 * Builds the release notes screen once, in the constructor, from the sections of its view model.
 * Body labels are created empty and remembered beside the rows they show, and applyAppearance
 * fills them with markup, at first and again when the appearance changes. Scrolling goes the other
 * way: the adjustment's value is passed to the model, whose answer sets the opacity of the bar's
 * title.
 */
#include "Velmora/whatsnew/WhatsNewScreen.h"

#include "Velmora/ui/Style.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/BundleInfo.h"

namespace velmora {

namespace {

// When the icon file is missing the image gets no picture but still takes up its size, so the
// layout around it does not shift.
void setAppIcon(Gtk::Image& image, int size) {
    auto path = platform::resourcePath("ui/about_app_icon.svg");
    if (Glib::file_test(path, Glib::FileTest::EXISTS)) image.set(path);
    image.set_pixel_size(size);
    image.set_size_request(size, size);
    ui::hideFromScreenReaders(image);  // beside the title, which names the screen
}

}  // namespace

WhatsNewTitleView::WhatsNewTitleView() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 5) {
    setAppIcon(imageView_, 18);
    titleLabel_.set_text(localized(Localizable::whatsNewTitle()));
    titleLabel_.add_css_class("whats-new-title-view");
    titleLabel_.set_justify(Gtk::Justification::CENTER);
    // Icon and title fade in together once the list is scrolled; until then the bar
    // shows neither (the header below carries both).
    imageView_.set_opacity(0);
    titleLabel_.set_opacity(0);
    append(imageView_);
    append(titleLabel_);
    set_halign(Gtk::Align::CENTER);
    set_size_request(-1, 44);
}

WhatsNewTableHeaderView::WhatsNewTableHeaderView() : Gtk::Box(Gtk::Orientation::HORIZONTAL, 10) {
    setAppIcon(imageView_, 42);
    imageView_.set_margin_start(8);
    imageView_.set_valign(Gtk::Align::CENTER);
    titleLabel_.set_text(localized(Localizable::whatsNewTitle()));
    titleLabel_.add_css_class("whats-new-header-title");
    titleLabel_.set_ellipsize(Pango::EllipsizeMode::END);
    titleLabel_.set_single_line_mode(true);
    titleLabel_.set_valign(Gtk::Align::CENTER);
    titleLabel_.set_margin_end(8);
    titleLabel_.set_xalign(0);
    // The label takes the spare width while xalign 0 keeps its text next to the icon.
    titleLabel_.set_hexpand(true);
    append(imageView_);
    append(titleLabel_);
    set_margin(8);
}

WhatsNewScreen::WhatsNewScreen(WhatsNewText text, bool showsCloseButton, std::function<void()> close)
    : ui::Screen(localized(Localizable::whatsNewTitle())), model_(std::move(text), showsCloseButton) {
    setTitleWidget(&titleView_);
    if (showsCloseButton) {
        closeButton_.set_label(localized(Localizable::appCloseButtonTitle()));
        closeButton_.add_css_class("suggested-action");
        // The callback is copied into the handler, so it outlives the constructor's argument. An
        // empty one makes the click do nothing.
        closeButton_.signal_clicked().connect([close] {
            if (close) close();
        });
        addStartButton(closeButton_);
    }
    // The header is part of the scrolled content, so it moves away with the notes.
    content_.append(header_);
    for (const auto& section : model_.sections()) {
        if (section.header) {
            auto* label = Gtk::make_managed<Gtk::Label>(*section.header);
            label->add_css_class("whats-new-section-title");
            label->set_xalign(0);
            label->set_margin_start(16);
            label->set_wrap(true);
            content_.append(*label);
            sectionHeaders_.push_back(label);
        }
        for (const auto& row : section.rows) {
            auto* label = Gtk::make_managed<Gtk::Label>();
            label->add_css_class("whats-new-body");
            label->set_xalign(0);
            label->set_wrap(true);
            label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
            label->set_margin_start(16);
            label->set_margin_end(16);
            content_.append(*label);
            bodyLabels_.push_back(label);
            // Points into model_, so row has to be a reference, and the model's sections must not
            // be replaced or resized while the screen lives. Pushed together with the label, it
            // keeps both vectors matched by index.
            bodyRows_.push_back(&row);
        }
    }
    // Has to follow the loop, as this first call gives the body labels their text.
    applyAppearance();
    appearance_ = ui::observeAppearance([this] { applyAppearance(); });
    scroller_.set_child(content_);
    // With no horizontal scrolling, long labels wrap to the width of the screen.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.get_vadjustment()->signal_value_changed().connect([this] { didScroll(); });
}

void WhatsNewScreen::didScroll() {
    // Runs only when the value changes, so the title stays hidden at first although offset 0
    // counts as visible. Scrolling back to 0 keeps it shown.
    model_.didScroll(scroller_.get_vadjustment()->get_value());
    double alpha = model_.titleViewVisible() ? 1 : 0;
    titleView_.imageView().set_opacity(alpha);
    titleView_.titleLabel().set_opacity(alpha);
}

// Releases the observation before the members go, because its callback reads the labels and rows
// through this.
WhatsNewScreen::~WhatsNewScreen() { appearance_.reset(); }

void WhatsNewScreen::applyAppearance() {
    const bool dark = ui::isDark();
    // Colours are written into the markup itself, so a change of appearance means building each
    // text again.
    for (std::size_t i = 0; i < bodyLabels_.size(); ++i) bodyLabels_[i]->set_markup(bodyRows_[i]->markup(dark));
}

}  // namespace velmora
