/*
 * Turns a TextStyle into GTK label properties and Pango attributes, and draws one-line text
 * smaller when its label is too narrow for it. The constructor applies the style, then changes
 * clipping for a shrinking one. At layout time measure_vfunc lets such a label go down to half its
 * natural width, and at drawing time snapshot_vfunc asks drawnScale how far the text must shrink
 * for the width actually given. At scale 1 the stock label drawing is used.
 */
#include "Velmora/ui/TextStyleLabel.h"

#include <cmath>

namespace velmora {

// Calling this on a TextStyleLabel turns the ellipsis back on and leaves its style_ as it was, so
// its shrinking no longer matches.
void applyTextStyle(Gtk::Label& label, const TextStyle& style) {
    Pango::AttrList attributes;
    // The FontWeight values, 400 and 600, are Pango's own numbers, so the cast needs no table.
    auto weight = Pango::Attribute::create_attr_weight(static_cast<Pango::Weight>(static_cast<int>(style.weight)));
    attributes.insert(weight);
    // A desktop point is 1/96 inch, three quarters of a Pango point; Pango points follow
    // the display's resolution, which is how the desktop scales text for the user.
    auto size = Pango::Attribute::create_attr_size(static_cast<int>(std::lround(style.pointSize * 0.75 * PANGO_SCALE)));
    attributes.insert(size);
    label.set_attributes(attributes);
    const bool wraps = style.lines != 1;
    label.set_wrap(wraps);
    label.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    // -1 means no limit; 0 lines thus wraps freely without an ellipsis, while 2 lines wraps and
    // ends in one.
    label.set_lines(style.lines > 1 ? style.lines : -1);
    label.set_single_line_mode(!wraps);
    label.set_ellipsize(wraps && style.lines == 0 ? Pango::EllipsizeMode::NONE : Pango::EllipsizeMode::END);
    switch (style.alignment) {
        case TextAlignment::left:
            label.set_xalign(0);
            label.set_justify(Gtk::Justification::LEFT);
            break;
        case TextAlignment::center:
            label.set_xalign(0.5);
            label.set_justify(Gtk::Justification::CENTER);
            break;
        case TextAlignment::right:
            label.set_xalign(1);
            label.set_justify(Gtk::Justification::RIGHT);
            break;
    }
    if (style.color == TextColor::secondaryLabel)
        label.add_css_class("dim-label");
    else
        label.remove_css_class("dim-label");
    label.set_opacity(style.alpha);
}

TextStyleLabel::TextStyleLabel(const TextStyle& style) : style_(style) {
    applyTextStyle(*this, style);
    // Shrinking needs the whole text laid out on one line; past half size it is cut off.
    if (style.shrinksToFitWidth) {
        // Must come after applyTextStyle, which gives a one-line style an ellipsis.
        set_ellipsize(Pango::EllipsizeMode::NONE);
        set_overflow(Gtk::Overflow::HIDDEN);
    }
}

int TextStyleLabel::naturalWidth() const {
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    const_cast<TextStyleLabel*>(this)->Gtk::Label::measure_vfunc(Gtk::Orientation::HORIZONTAL, -1, minimum, natural,
                                                                  minimumBaseline, naturalBaseline);
    return natural;
}

void TextStyleLabel::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    // The qualified call avoids recursing into this override. It fills natural first, as the
    // minimum derives from it: 101 gives 51.
    const_cast<TextStyleLabel*>(this)->Gtk::Label::measure_vfunc(orientation, forSize, minimum, natural,
                                                                  minimumBaseline, naturalBaseline);
    // A shrinking label can make do with half its width.
    if (style_.shrinksToFitWidth && orientation == Gtk::Orientation::HORIZONTAL)
        minimum = static_cast<int>(std::ceil(natural * minimumShrinkScale));
}

double TextStyleLabel::drawnScale() const {
    // Before the label has a width there is nothing to fit, so the scale is 1.
    if (!style_.shrinksToFitWidth || get_width() <= 0) return 1;
    return shrinkScale(naturalWidth(), get_width());
}

void TextStyleLabel::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    const double scale = drawnScale();
    if (scale >= 1) {
        Gtk::Label::snapshot_vfunc(snapshot);
        return;
    }
    auto layout = create_pango_layout(get_text());
    auto attributes = get_attributes();
    layout->set_attributes(attributes);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    // Text 200 wide in a label 80 wide is drawn at 0.5, so 100 wide; right-aligned, x is -20 and
    // its start is cut off.
    const double x = get_xalign() * (get_width() - width * scale);
    const double y = (get_height() - height * scale) / 2;
    const auto color = get_style_context()->get_color();
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    // Translating before scaling keeps x and y in the label's own unscaled coordinates.
    gtk_snapshot_translate(s, &origin);
    gtk_snapshot_scale(s, static_cast<float>(scale), static_cast<float>(scale));
    gtk_snapshot_append_layout(s, layout->gobj(), color.gobj());
    gtk_snapshot_restore(s);
}

}  // namespace velmora
