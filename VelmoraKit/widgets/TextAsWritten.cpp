/*
 * Builds the pango descriptions and attributes that keep a script's text in its own characters and
 * face. Layouts take the font as a description and the features as attributes through
 * setAsWritten, while labels get everything in one attribute list. Both ways share
 * pangoFontDescription and addAsWrittenAttributes, so a change there affects measuring and drawing
 * alike.
 */
#include "VelmoraKit/widgets/TextAsWritten.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace velmora {

namespace {

// Families installed as one family per weight: fontconfig matches a family by name
// before weight, so asking for "Quicksand" light would give its regular face.
struct WeightFamily {
    std::string_view family;
    double from, upTo;  // the weights the face stands for
    const char* face;
};
constexpr WeightFamily kWeightFamilies[] = {
    {"Quicksand", 0, 350, "Quicksand Light"},
    {"Quicksand", 450, 550, "Quicksand Medium"},
};

// The lower bound is excluded and the upper included: Quicksand at 350 is the Light family, at 450
// it stays Quicksand, and at 500 it is Medium.
std::string familyOfWeight(const std::string& family, double weight) {
    for (const auto& split : kWeightFamilies)
        if (family == split.family && weight > split.from && weight <= split.upTo) return split.face;
    return family;
}

}  // namespace

PangoFontDescriptionPtr pangoFontDescription(const ResolvedFont& font) {
    PangoFontDescriptionPtr description(pango_font_description_new());
    // Non-finite numbers are replaced first, because clamping NaN leaves NaN and converting that
    // to int is undefined. The bounded weight also picks the family below, so a weight of 0 counts
    // as 100 and finds the Light face.
    const double weight = std::isfinite(font.weight) ? std::clamp(font.weight, 100.0, 1000.0) : 400.0;
    pango_font_description_set_family(description.get(), familyOfWeight(font.family, weight).c_str());
    pango_font_description_set_weight(description.get(), PangoWeight(int(weight)));
    if (font.italic) pango_font_description_set_style(description.get(), PANGO_STYLE_ITALIC);
    const double size = std::isfinite(font.size) ? std::clamp(font.size, 0.0, 2000.0) : 17.0;
    // Pango counts in units of 1/1024, so 17 pixels are passed as 17408. An absolute size does not
    // depend on the screen's resolution setting.
    pango_font_description_set_absolute_size(description.get(), size * PANGO_SCALE);
    return description;
}

const char* asWrittenFontFeatures(bool tabularDigits) { return tabularDigits ? "calt 0, tnum 1" : "calt 0"; }

void addAsWrittenAttributes(PangoAttrList* attributes, bool tabularDigits) {
    // The list takes ownership of each inserted attribute, so none is freed here.
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    pango_attr_list_insert(attributes, pango_attr_font_features_new(asWrittenFontFeatures(tabularDigits)));
}

GRef<PangoAttrList> asWrittenAttributes(const ResolvedFont& font) {
    auto attributes = adoptGRef(pango_attr_list_new());
    auto description = pangoFontDescription(font);
    pango_attr_list_insert(attributes.get(), pango_attr_font_desc_new(description.get()));
    addAsWrittenAttributes(attributes.get(), font.tabularDigits);
    return attributes;
}

GRef<PangoAttrList> asWrittenAttributes(bool tabularDigits) {
    auto attributes = adoptGRef(pango_attr_list_new());
    addAsWrittenAttributes(attributes.get(), tabularDigits);
    return attributes;
}

void setAsWritten(PangoLayout* layout, const ResolvedFont& font) {
    // The layout copies the description and takes its own reference to the attributes, so both
    // temporaries may end with their statement.
    pango_layout_set_font_description(layout, pangoFontDescription(font).get());
    pango_layout_set_attributes(layout, asWrittenAttributes(font.tabularDigits).get());
}

}  // namespace velmora
