/*
 * Turns the content structs of the documentation models into GTK list rows. Text passes through
 * one label helper, or through a second one that adds markup, then into a box, and the box is
 * wrapped in a row that either leads to another page or does nothing when activated. Nothing is
 * kept between calls, so a changed page needs new rows. The widgets are managed: a parent owns
 * them once they are added, so the caller has to put each returned row into a list. Only the page
 * header takes a callback, which its declaration box calls with itself as the anchor.
 */
#include "Velmora/documentation/DocumentationCells.h"

#include "Velmora/documentation/model/DocumentationProse.h"
#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"

namespace velmora {

namespace {

// An absent text hides the label, while an empty string counts as present and leaves a visible
// blank line. Callers that pass value_or("") therefore have to set the visibility themselves
// afterwards.
Gtk::Label* makeLabel(const std::optional<std::string>& text, const char* cssClass, bool wraps) {
    auto* label = Gtk::make_managed<Gtk::Label>(text.value_or(""));
    label->set_xalign(0);
    label->add_css_class(cssClass);
    if (wraps) {
        label->set_wrap(true);
        // Signatures can hold long names without a space; WORD_CHAR breaks inside such a word when
        // it doesn't fit a line, so the label doesn't force the row wider.
        label->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    } else {
        label->set_ellipsize(Pango::EllipsizeMode::END);
    }
    label->set_visible(text.has_value());
    return label;
}

// A label of the documentation's prose: its code spans and emphasis styled, no marks shown.
Gtk::Label* makeProseLabel(const std::optional<std::string>& text, const char* cssClass) {
    // Starts with no text, so the raw prose with its marks is never set as plain text. That also
    // leaves the label hidden, which is why the visibility is set again below once the markup is
    // in.
    auto* label = makeLabel(std::nullopt, cssClass, true);
    if (text) label->set_markup(documentationProseMarkup(*text));
    label->set_visible(text.has_value());
    return label;
}

// Rows are never selectable; `activatable` alone decides whether a click or Enter makes the list
// emit its row-activated signal.
Gtk::ListBoxRow* makeRow(Gtk::Widget& child, bool activatable) {
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_child(child);
    row->set_activatable(activatable);
    row->set_selectable(false);
    return row;
}

// A row that leads to another page: its texts, then the disclosure mark.
Gtk::ListBoxRow* makeDisclosureRow(Gtk::Box& texts, const std::string& accessibleName) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    // The texts take all the spare width, which pushes the disclosure mark to the row's right edge
    // whatever the length of the title.
    texts.set_hexpand(true);
    texts.set_valign(Gtk::Align::CENTER);
    line->append(texts);
    auto* disclosure = Gtk::make_managed<Gtk::Image>();
    disclosure->set_from_icon_name("go-next-symbolic");
    disclosure->add_css_class("dim-label");
    ui::hideFromScreenReaders(*disclosure);  // the row's name says where it leads
    line->append(*disclosure);
    line->add_css_class("documentation-cell");
    auto* row = makeRow(*line, true);
    ui::setAccessibleLabel(*row, accessibleName);
    return row;
}

// The subtitle with the read-only mark 5 points to its right.
Gtk::Box* makeSubtitleView(const std::optional<std::string>& subtitle, bool showsReadOnly, const char* cssClass) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 5);
    box->append(*makeLabel(subtitle, cssClass, false));
    auto* readOnly = makeLabel(localized(Localizable::documentationDetailsCharacteristicReadOnly()), cssClass, false);
    readOnly->add_css_class("documentation-read-only");
    // The mark's label is made with a text and so starts out visible; this hides it again for
    // entries that are not read-only.
    readOnly->set_visible(showsReadOnly);
    box->append(*readOnly);
    box->set_halign(Gtk::Align::START);
    // With neither a subtitle nor the mark the whole box goes, so that it adds no spacing to the
    // column around it.
    box->set_visible(subtitle.has_value() || showsReadOnly);
    return box;
}

}  // namespace

// The title is also the row's accessible name, so a screen reader announces the entry by its
// signature alone and not by the summary or deprecation text.
Gtk::ListBoxRow* makeDocumentationIndexCell(const DocumentationIndexRowContent& content) {
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    // A member's title is its whole signature: it wraps rather than being cut.
    texts->append(*makeLabel(content.title, "documentation-title", true));
    texts->append(*makeLabel(content.subtitle, "documentation-index-subtitle", false));
    texts->append(*makeProseLabel(content.summary, "documentation-summary"));
    auto* deprecation = makeLabel(content.deprecation, "documentation-summary", true);
    deprecation->add_css_class("documentation-warning");
    texts->append(*deprecation);
    return makeDisclosureRow(*texts, content.title);
}

Gtk::ListBoxRow* makeDocumentationIndexHeaderView(const std::string& letter) {
    auto* label = makeLabel(letter, "documentation-index-header", false);
    return makeRow(*label, false);
}

// Content and description come in separately: `content.description` decides whether the
// description area shows, while `descriptionMarkup` is the already converted text put into it. The
// row itself is not activatable; the only interactive part is the declaration box.
Gtk::ListBoxRow* makeDocumentationDetailsHeaderCell(const DocumentationHeaderContent& content,
                                                     const std::optional<std::string>& descriptionMarkup,
                                                     std::function<void(Gtk::Widget& anchor)> onCopy) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->add_css_class("documentation-header-cell");
    box->append(*makeLabel(content.headline, "documentation-headline", true));
    auto* name = makeLabel(content.name, "documentation-name", true);
    name->set_margin_top(2);
    box->append(*name);
    auto* subtitle = makeSubtitleView(content.subtitle, content.showsReadOnly, "documentation-header-subtitle");
    subtitle->set_margin_top(5);
    subtitle->set_visible(content.subtitle.has_value());
    box->append(*subtitle);
    auto* summary = makeProseLabel(content.summary, "documentation-header-summary");
    summary->set_margin_top(5);
    box->append(*summary);
    // A page with a description shows its area even when the conversion gave nothing.
    auto* description = Gtk::make_managed<Gtk::Label>();
    description->set_xalign(0);
    description->set_wrap(true);
    description->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    description->add_css_class("documentation-description");
    // set_markup expects valid Pango markup, so only converted text may arrive here, not the
    // page's raw HTML.
    if (descriptionMarkup) description->set_markup(*descriptionMarkup);
    description->set_margin_top(10);
    description->set_visible(content.description.has_value());
    box->append(*description);
    auto* declaration = Gtk::make_managed<Gtk::Label>(content.decleration.value_or(""));
    declaration->add_css_class("documentation-declaration");
    declaration->set_xalign(0);
    declaration->set_halign(Gtk::Align::START);
    declaration->set_margin_start(10);
    declaration->set_margin_end(10);
    declaration->set_valign(Gtk::Align::CENTER);
    // A long signature wraps inside its box, at least 40 points high, so all of it shows.
    declaration->set_wrap(true);
    declaration->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    // With both policies at NEVER nothing scrolls: the scroller takes the size its label needs and
    // serves as a styled box. The size request is only a minimum, so a one-line signature gets 40
    // and a taller one gets its full height.
    scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::NEVER);
    scroller->set_child(*declaration);
    scroller->set_size_request(-1, 40);
    scroller->add_css_class("documentation-declaration-box");
    scroller->set_margin_top(10);
    scroller->set_visible(content.decleration.has_value());
    ui::setAccessibleLabel(*scroller, content.decleration.value_or(""));
    // Both are needed: without a copy text or without a callback the box gets no gestures and is
    // plain text.
    if (content.copyDecleration && onCopy) {
        auto click = Gtk::GestureClick::create();
        // Button 0 makes the gesture react to every mouse button, so a right click on the box
        // opens the menu as a left click does.
        click->set_button(0);
        // The plain `scroller` pointer is enough here, as the gesture belongs to the scroller and
        // goes with it. `onCopy` is copied into both handlers, since the parameter is gone once
        // this function returns.
        click->signal_released().connect([scroller, onCopy](int, double, double) { onCopy(*scroller); });
        scroller->add_controller(click);
        auto press = Gtk::GestureLongPress::create();
        press->signal_pressed().connect([scroller, onCopy](double, double) { onCopy(*scroller); });
        scroller->add_controller(press);
    }
    box->append(*scroller);
    auto* deprecation = makeLabel(content.deprecation, "documentation-header-deprecation", true);
    deprecation->add_css_class("documentation-warning");
    deprecation->set_margin_top(10);
    box->append(*deprecation);
    return makeRow(*box, false);
}

Gtk::ListBoxRow* makeDocumentationDetailsInfoCell(const DocumentationInfo& info) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    box->add_css_class("documentation-cell");
    // Every label stays, empty or not: an info row always has the same three lines.
    auto* title = makeLabel(info.title.value_or(""), "documentation-title", true);
    auto* subtitle = makeLabel(info.subtitle.value_or(""), "documentation-subtitle", false);
    auto* description = makeProseLabel(info.description.value_or(""), "documentation-summary");
    // The labels were made from value_or(""), which counts as a present text, so each one is
    // hidden here according to its own field.
    title->set_visible(info.title.has_value());
    subtitle->set_visible(info.subtitle.has_value());
    description->set_visible(info.description.has_value());
    description->set_margin_top(1);
    box->append(*title);
    box->append(*subtitle);
    box->append(*description);
    auto* row = makeRow(*box, false);
    // Title and subtitle are joined for screen readers: "count" with "Int" is read as "count Int",
    // and without a subtitle no trailing space is left.
    ui::setAccessibleLabel(*row, info.title.value_or("") + (info.subtitle ? " " + *info.subtitle : ""));
    return row;
}

// Like an index entry, but its subtitle line can also carry the read-only mark. The row is
// activatable; the screen that lists it has to know which entry it stands for, as the row keeps no
// link to it.
Gtk::ListBoxRow* makeDocumentationDetailsNestedDetailsCell(const DocumentationNestedRowContent& content) {
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    texts->append(*makeLabel(content.title, "documentation-title", true));
    texts->append(*makeSubtitleView(content.subtitle, content.showsReadOnly, "documentation-subtitle"));
    texts->append(*makeProseLabel(content.summary, "documentation-summary"));
    auto* deprecation = makeLabel(content.deprecation, "documentation-summary", true);
    deprecation->add_css_class("documentation-warning");
    texts->append(*deprecation);
    return makeDisclosureRow(*texts, content.title);
}

Gtk::ListBoxRow* makeDocumentationDetailsSectionHeaderView(const std::string& title) {
    auto* label = makeLabel(title, "documentation-section-header", false);
    label->set_size_request(-1, 30);
    label->set_valign(Gtk::Align::CENTER);
    return makeRow(*label, false);
}

// The gap is a real row and takes up an index in the list, so code that maps row indexes to
// entries has to count it.
Gtk::ListBoxRow* makeDocumentationDetailsSectionFooterView() {
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_size_request(-1, 10);
    auto* row = makeRow(*gap, false);
    row->add_css_class("documentation-section-footer");
    return row;
}

}  // namespace velmora
