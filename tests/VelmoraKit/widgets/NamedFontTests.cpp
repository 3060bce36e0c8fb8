// Font names scripts use, resolved to installed faces: what pango actually loads for
// the description a widget text builds from the name.

#include "VelmoraKit/widgets/NamedFont.h"
#include "VelmoraKit/widgets/ResolvedFont.h"

#include "platform/CairoRef.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>

namespace velmora {
namespace {

// What a case expects of a name whose own font need not be installed. `familyOf` turns the kind
// into the family that must be loaded.
enum class Kind { monospace, sans, serif, rounded };

// The installed family that stands for each kind on a system set up by install-deps.
const char* familyOf(Kind kind) {
    switch (kind) {
    case Kind::monospace: return "DejaVu Sans Mono";
    case Kind::sans: return "Inter";
    case Kind::serif: return "DejaVu Serif";
    case Kind::rounded: return "Quicksand";
    }
    return "";
}

// The defaults double as the result of a failed load: an empty family and weight 0 match none of
// the cases.
struct LoadedFace {
    std::string family;
    int weight = 0;
    bool slanted = false;
    bool monospace = false;
};

// The face pango loads for a widget text in the named font.
LoadedFace loadedFace(const std::string& name) {
    // Runs the name through the same resolution as a widget text. Family, size, weight and slant
    // below all come from the result, not from the name.
    const ResolvedFont resolved = resolveFont(BackingFont::font(name, 12));
    PangoFontDescriptionPtr description(pango_font_description_new());
    pango_font_description_set_family(description.get(), resolved.family.c_str());
    // Pango counts sizes in units of 1/`PANGO_SCALE`, so a size of 12 becomes 12 * 1024 = 12288.
    // An absolute size is in device units and does not depend on the screen's resolution.
    pango_font_description_set_absolute_size(description.get(), resolved.size * PANGO_SCALE);
    pango_font_description_set_weight(description.get(), PangoWeight(int(resolved.weight)));
    if (resolved.italic) pango_font_description_set_style(description.get(), PANGO_STYLE_ITALIC);

    PangoFontMap* map = pango_cairo_font_map_get_default();
    // Pango hands over a reference with the new context and with the loaded font, so both are
    // adopted and not referenced once more.
    auto context = adoptGRef(pango_font_map_create_context(map));
    auto font = adoptGRef(pango_font_map_load_font(map, context.get(), description.get()));
    if (!font) return {};
    // Describes the font that was loaded, not the one asked for. Pango substitutes another family
    // when it lacks the requested one, and only this description shows it.
    PangoFontDescriptionPtr loaded(pango_font_describe(font.get()));
    LoadedFace face;
    // The text belongs to `loaded` and goes away with it, so it is copied into the string.
    face.family = pango_font_description_get_family(loaded.get());
    face.weight = pango_font_description_get_weight(loaded.get());
    // Italic and oblique faces both count as slanted, since a family may offer either.
    face.slanted = pango_font_description_get_style(loaded.get()) != PANGO_STYLE_NORMAL;
    // The face and its family belong to pango, so neither is adopted here.
    face.monospace = pango_font_family_is_monospace(pango_font_face_get_family(pango_font_get_face(font.get())));
    return face;
}

TEST(NamedFont, PlatformNamesDrawInAnInstalledFaceOfTheSameKindWeightAndSlant) {
    struct Case {
        const char* name;
        Kind kind;
        int weight;  // of the face that is loaded: the nearest the family has
        bool slanted;
    };
    // For example, "Menlo-BoldItalic" must load DejaVu Sans Mono at weight 700, slanted, and
    // "Helvetica-Oblique" must load Inter at 400, slanted.
    const Case cases[] = {
        {"Menlo-Regular", Kind::monospace, 400, false},
        {"Menlo-Bold", Kind::monospace, 700, false},
        {"Menlo-Italic", Kind::monospace, 400, true},
        {"Menlo-BoldItalic", Kind::monospace, 700, true},
        {"Courier", Kind::monospace, 400, false},
        {"Courier-Bold", Kind::monospace, 700, false},
        {"Courier New", Kind::monospace, 400, false},
        {"CourierNewPS-BoldMT", Kind::monospace, 700, false},
        {"AmericanTypewriter-Bold", Kind::monospace, 700, false},
        {"Helvetica", Kind::sans, 400, false},
        {"Helvetica-Bold", Kind::sans, 700, false},
        {"Helvetica-Oblique", Kind::sans, 400, true},
        {"HelveticaNeue-UltraLight", Kind::sans, 100, false},
        {"Helvetica Neue-Thin", Kind::sans, 200, false},
        {"HelveticaNeue-Light", Kind::sans, 300, false},
        {"HelveticaNeue-Medium", Kind::sans, 500, false},
        {"AvenirNext-DemiBold", Kind::sans, 600, false},
        {"Avenir Next-Semibold", Kind::sans, 600, false},
        {"Avenir-Heavy", Kind::sans, 800, false},
        {"Avenir-Black", Kind::sans, 900, false},
        {"Futura-MediumItalic", Kind::sans, 500, true},
        {"GillSans-LightItalic", Kind::sans, 300, true},
        {"Georgia", Kind::serif, 400, false},
        {"Georgia-BoldItalic", Kind::serif, 700, true},
        {"Times New Roman", Kind::serif, 400, false},
        {"TimesNewRomanPSMT", Kind::serif, 400, false},
        {"TimesNewRomanPS-ItalicMT", Kind::serif, 400, true},
        {"Chalkboard", Kind::rounded, 400, false},
        {"ChalkboardSE-Bold", Kind::rounded, 700, false},
        // A suffix this system does not know keeps the family at the regular weight.
        {"HelveticaNeue-CondensedBold", Kind::sans, 400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedFace face = loadedFace(c.name);
        EXPECT_EQ(face.family, familyOf(c.kind));
        // Asks pango about the loaded family itself, independently of the name compared above.
        EXPECT_EQ(face.monospace, c.kind == Kind::monospace);
        EXPECT_EQ(face.weight, c.weight);
        EXPECT_EQ(face.slanted, c.slanted);
    }
}

TEST(NamedFont, InstalledFamiliesAreTakenByTheirOwnNameWithOrWithoutSpacesAndSuffixes) {
    struct Case {
        const char* name;
        const char* family;
        int weight;
        bool slanted;
    };
    // Letter case and missing spaces do not matter: "dejavu serif" finds DejaVu Serif, and
    // "JetBrainsMono-Bold" finds JetBrains Mono at weight 700.
    const Case cases[] = {
        {"DejaVu Serif", "DejaVu Serif", 400, false},
        {"dejavu serif", "DejaVu Serif", 400, false},
        {"JetBrainsMono-Bold", "JetBrains Mono", 700, false},
        {"JetBrains Mono-LightItalic", "JetBrains Mono", 300, true},
        {"Inter-Black", "Inter", 900, false},
        {"Fira Code", "Fira Code", 400, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LoadedFace face = loadedFace(c.name);
        EXPECT_EQ(face.family, c.family);
        EXPECT_EQ(face.weight, c.weight);
        EXPECT_EQ(face.slanted, c.slanted);
    }
}

TEST(NamedFont, NamesOfNoKnownFamilyResolveToNothing) {
    // Neither an empty name nor a style without a family names a font, with or without the dash,
    // and a known suffix does not rescue an unknown family. The resolver is asked directly,
    // because loading could hide the missing family behind a substitute.
    for (const char* name : {"", "-Bold", "NoSuchFamily", "NoSuchFamily-Bold", "Bold"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolveNamedFont(name), std::nullopt);
    }
}

}  // namespace
}  // namespace velmora
