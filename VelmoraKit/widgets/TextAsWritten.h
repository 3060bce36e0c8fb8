#pragma once
// A script's text drawn as it was written, in the face its font names. Left to itself,
// pango changes a text as it lays it out: a word broken across lines gets a hyphen the
// script never wrote ("Wedn-" / "esday"), and the system face's contextual alternates
// draw "2x2" as "2×2" and "->" as an arrow. Every layout and label that shows a script's
// text takes its font and attributes from here, so it draws the script's characters, and
// a text measured here measures as it draws.

#include "VelmoraKit/widgets/ResolvedFont.h"
#include "platform/CairoRef.h"

namespace velmora {

template <>
struct GRefTraits<PangoAttrList> {
    static void ref(PangoAttrList* p) { pango_attr_list_ref(p); }
    static void unref(PangoAttrList* p) { pango_attr_list_unref(p); }
};

// The description of `font`: family, weight, style and an absolute size in pixels,
// bounded to 0…2000 (a size that is no number is 17). A family installed as one family
// per weight is named by the one of the weight.
PangoFontDescriptionPtr pangoFontDescription(const ResolvedFont& font);

// The OpenType features a script's text is drawn with: no contextual alternates, and
// the figures of equal width when `tabularDigits`.
const char* asWrittenFontFeatures(bool tabularDigits);

// Adds to `attributes`, over the whole text, what keeps the characters as written:
// breaks insert no hyphen, and the features above.
void addAsWrittenAttributes(PangoAttrList* attributes, bool tabularDigits = false);

// Gives `layout` the font and draws its text as written. Set its text before or after;
// attributes set later replace these.
void setAsWritten(PangoLayout* layout, const ResolvedFont& font);

// A list of attributes for a label: `font` over the whole text, as written.
GRef<PangoAttrList> asWrittenAttributes(const ResolvedFont& font);
// The same without a font: the label keeps the face its style gives it.
GRef<PangoAttrList> asWrittenAttributes(bool tabularDigits = false);

}  // namespace velmora
