/*
 * Translates a script's font into the concrete family, size, weight and style that text is laid
 * out with. resolveFont holds the rules for widgets, sending text styles to a table and named
 * fonts to resolveNamedFont. resolveDrawingFont starts from that answer and changes only the kinds
 * where drawings differ, so a new rule in resolveFont reaches both.
 */
#include "VelmoraKit/widgets/ResolvedFont.h"

#include "VelmoraKit/widgets/NamedFont.h"

namespace velmora {

namespace {

// Compares exactly and does not look for the nearest name: a weight slightly off a named one gives
// regular, and so does NaN, which equals nothing.
double mappedWeight(double weight) {
    for (double w : {FontWeight::ultraLight, FontWeight::thin, FontWeight::light, FontWeight::regular,
                     FontWeight::medium, FontWeight::semibold, FontWeight::bold, FontWeight::heavy, FontWeight::black})
        if (weight == w) return w;
    return FontWeight::regular;
}

ResolvedFont resolveTextStyle(const std::string& style) {
    struct Style {
        const char* name;
        double size;
        double weight;
    };
    static const Style styles[] = {
        {FontTextStyle::body, 17, FontWeight::regular},        {FontTextStyle::callout, 16, FontWeight::regular},
        {FontTextStyle::caption1, 12, FontWeight::regular},    {FontTextStyle::caption2, 11, FontWeight::regular},
        {FontTextStyle::footnote, 13, FontWeight::regular},    {FontTextStyle::headline, 17, FontWeight::semibold},
        {FontTextStyle::subheadline, 15, FontWeight::regular}, {FontTextStyle::largeTitle, 34, FontWeight::regular},
        {FontTextStyle::title1, 28, FontWeight::regular},      {FontTextStyle::title2, 22, FontWeight::regular},
        {FontTextStyle::title3, 20, FontWeight::regular},
    };
    // An unknown style returns this untouched, so the defaults of ResolvedFont must stay equal to
    // the body row: 17 and regular.
    ResolvedFont font;
    for (const auto& s : styles)
        if (style == s.name) {
            font.size = s.size;
            font.weight = s.weight;
            return font;
        }
    return font;  // any other style draws as body
}

}  // namespace

ResolvedFont resolveFont(const BackingFont& backing) {
    ResolvedFont font;
    // Each case sets only what its kind carries. The rest keeps the defaults, so a plain system
    // font stays regular and upright.
    switch (backing.kind()) {
    case BackingFont::Kind::system:
        font.size = backing.size();
        break;
    case BackingFont::Kind::systemWithWeight:
        font.size = backing.size();
        font.weight = mappedWeight(backing.weight());
        break;
    case BackingFont::Kind::roundedSystem:
        font.family = kRoundedSystemFontFamily;
        font.size = backing.size();
        font.weight = mappedWeight(backing.weight());
        break;
    case BackingFont::Kind::italicSystem:
        font.size = backing.size();
        font.italic = true;
        break;
    case BackingFont::Kind::monospacedSystemWithWeight:
        // Widgets draw this as the system font with digits of equal width.
        font.size = backing.size();
        font.weight = mappedWeight(backing.weight());
        font.tabularDigits = true;
        break;
    case BackingFont::Kind::textStyle:
        return resolveTextStyle(backing.textStyleName());
    case BackingFont::Kind::font:
        font.size = backing.size();
        if (auto face = resolveNamedFont(backing.name())) {
            font.family = face->family;
            font.weight = face->weight;
            font.italic = face->italic;
        } else {
            font.family = backing.name();
        }
        break;
    }
    return font;
}

ResolvedFont resolveDrawingFont(const BackingFont& backing) {
    ResolvedFont font = resolveFont(backing);
    switch (backing.kind()) {
    case BackingFont::Kind::monospacedSystemWithWeight:
        font.family = kMonospacedSystemFontFamily;
        font.tabularDigits = false;  // every character has one advance already
        // Replaces the weight resolveFont has already mapped, so a number between two named
        // weights survives. It is not checked here; pangoFontDescription bounds it and turns a
        // non-finite one into 400.
        font.weight = backing.weight();
        break;
    case BackingFont::Kind::systemWithWeight:
    case BackingFont::Kind::roundedSystem:
        font.weight = backing.weight();
        break;
    // The other kinds never went through mappedWeight, so there is no given weight to put back.
    default:
        break;
    }
    return font;
}

}  // namespace velmora
