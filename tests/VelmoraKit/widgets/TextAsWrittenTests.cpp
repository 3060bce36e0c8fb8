// What every path that draws a script's text lays it out with: the characters as written
// (no alternates, no inserted hyphens) and the face its font names. Each case also lays
// the text out as pango does by default, to show the case would catch the fault.

#include "VelmoraKit/widgets/ResolvedFont.h"
#include "VelmoraKit/widgets/TextAsWritten.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Lays short strings out with pango and compares the glyph ids, widths and faces that come back.
// layoutOf is the common start: it either applies setAsWritten or sets the font description alone,
// and the second form serves as the control that must differ. glyphsOf, widthOf and faceOf then
// read the finished layout. One pango context is made on first use and shared, so two layouts
// differ only by their text, font, wrapping width and the as-written switch. A width of zero or
// less leaves the text unwrapped.
GRef<PangoLayout> layoutOf(const std::string& text, const ResolvedFont& font, bool asWritten, int width = -1) {
    static GRef<PangoContext> context = adoptGRef(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    auto layout = adoptGRef(pango_layout_new(context.get()));
    if (asWritten) setAsWritten(layout.get(), font);
    else pango_layout_set_font_description(layout.get(), pangoFontDescription(font).get());
    if (width > 0) {
        // Pango counts widths in units of 1/PANGO_SCALE, so the pixel width is scaled up.
        // Word-char wrapping may break inside a word that does not fit, which a single long word
        // needs in order to wrap at all.
        pango_layout_set_width(layout.get(), width * PANGO_SCALE);
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout.get(), text.c_str(), int(text.size()));
    return layout;
}

// The glyphs drawn, line after line.
std::vector<PangoGlyph> glyphsOf(PangoLayout* layout) {
    std::vector<PangoGlyph> glyphs;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    // A new iterator already stands on the first run, so the body comes before the first advance.
    // The iterator also yields a null run at the end of each line; that is skipped, since stopping
    // there would lose the later lines.
    do {
        if (PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter))
            for (int i = 0; i < run->glyphs->num_glyphs; ++i) glyphs.push_back(run->glyphs->glyphs[i].glyph);
    } while (pango_layout_iter_next_run(iter));
    pango_layout_iter_free(iter);
    return glyphs;
}

// The logical width counts advances rather than inked pixels, so strings of equal advance compare
// equal whatever their shapes. The temporary layout lives until the extents call has returned.
double widthOf(const std::string& text, const ResolvedFont& font) {
    PangoRectangle logical;
    pango_layout_get_extents(layoutOf(text, font, true).get(), nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

ResolvedFont systemFont(double size) {
    ResolvedFont font;
    font.size = size;
    return font;
}

TEST(TextAsWritten, EachCharacterIsDrawnWithItsOwnGlyph) {
    for (const std::string text : {"2x2", "->", "=>", "1920x1080"}) {
        SCOPED_TRACE(text);
        std::vector<PangoGlyph> alone;
        // Each character is laid out by itself, where no neighbour can trigger a substitution.
        // Splitting by char is right only because the strings are ASCII.
        for (char c : text) {
            auto one = glyphsOf(layoutOf(std::string(1, c), systemFont(40), true).get());
            alone.insert(alone.end(), one.begin(), one.end());
        }
        EXPECT_EQ(glyphsOf(layoutOf(text, systemFont(40), true).get()), alone);
        EXPECT_NE(glyphsOf(layoutOf(text, systemFont(40), false).get()), alone) << "the face has no alternate here";
    }
}

TEST(TextAsWritten, AWordBrokenAcrossLinesGetsNoHyphen) {
    for (const std::string word : {"Wednesday", "Monday", "Done"}) {
        SCOPED_TRACE(word);
        // Seven tenths of the one-line width forces a break: a word 200 pixels wide gets 140.
        const int width = int(widthOf(word, systemFont(60)) * 0.7);
        auto asWritten = layoutOf(word, systemFont(60), true, width);
        EXPECT_GE(pango_layout_get_line_count(asWritten.get()), 2);
        // One glyph per letter is expected, so an inserted hyphen shows in the count: "Monday"
        // gives 6 glyphs, and at least 7 with a hyphen.
        EXPECT_EQ(glyphsOf(asWritten.get()).size(), word.size());
        EXPECT_GT(glyphsOf(layoutOf(word, systemFont(60), false, width).get()).size(), word.size())
            << "pango inserts no hyphen here";
    }
}

// The family and weight of the face pango picked for the text.
struct Face {
    std::string family;
    int weight;
    bool operator==(const Face&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Face& face) { return out << face.family << " " << face.weight; }

Face faceOf(const ResolvedFont& font) {
    auto layout = layoutOf("a", font, true);
    PangoLayoutIter* iter = pango_layout_get_iter(layout.get());
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    // The description is a new object owned here, so it stays valid after the iterator is freed.
    // The run's font belongs to the layout, which must outlive this call.
    PangoFontDescriptionPtr description(pango_font_describe(run->item->analysis.font));
    pango_layout_iter_free(iter);
    return {pango_font_description_get_family(description.get()), int(pango_font_description_get_weight(description.get()))};
}

TEST(TextAsWritten, MonospacedAndRoundedSystemFontsDrawInTheirOwnFaces) {
    struct Case {
        const char* name;
        BackingFont font;
        Face face;
    };
    // Light and medium Quicksand report the weight within the family name, while regular and bold
    // share the plain family, so the expected names differ by weight.
    const Case cases[] = {
        {"heavy system", BackingFont::systemWithWeight(40, FontWeight::heavy), {"Inter", 800}},
        {"heavy monospaced", BackingFont::monospacedSystemWithWeight(40, FontWeight::heavy), {"JetBrains Mono", 800}},
        {"light monospaced", BackingFont::monospacedSystemWithWeight(40, FontWeight::light), {"JetBrains Mono", 300}},
        {"light rounded", BackingFont::roundedSystem(40, FontWeight::light), {"Quicksand Light", 300}},
        {"medium rounded", BackingFont::roundedSystem(40, FontWeight::medium), {"Quicksand Medium", 500}},
        {"regular rounded", BackingFont::roundedSystem(40, FontWeight::regular), {"Quicksand", 400}},
        {"bold rounded", BackingFont::roundedSystem(40, FontWeight::bold), {"Quicksand", 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(faceOf(resolveDrawingFont(c.font)), c.face);
    }
    // Widgets draw the rounded system font rounded too, the monospaced one in the system face.
    EXPECT_EQ(faceOf(resolveFont(BackingFont::roundedSystem(40, FontWeight::light))), (Face{"Quicksand Light", 300}));
    EXPECT_EQ(faceOf(resolveFont(BackingFont::monospacedSystemWithWeight(40, FontWeight::heavy))), (Face{"Inter", 800}));
}

TEST(TextAsWritten, MonospacedSystemFontsDrawDigitsOfOneAdvance) {
    const ResolvedFont drawing = resolveDrawingFont(BackingFont::monospacedSystemWithWeight(40, FontWeight::heavy));
    const ResolvedFont widget = resolveFont(BackingFont::monospacedSystemWithWeight(40, FontWeight::heavy));
    const ResolvedFont proportional = resolveFont(BackingFont::systemWithWeight(40, FontWeight::heavy));
    // Both fonts must give digits one advance although their faces differ; the proportional font
    // below is the control that does not.
    for (const auto* font : {&drawing, &widget}) {
        EXPECT_DOUBLE_EQ(widthOf("1111", *font), widthOf("0000", *font)) << font->family;
        EXPECT_DOUBLE_EQ(widthOf("1111", *font), widthOf("8888", *font)) << font->family;
    }
    // Only the monospaced face gives letters one advance too.
    EXPECT_DOUBLE_EQ(widthOf("iiii", drawing), widthOf("mmmm", drawing));
    EXPECT_LT(widthOf("iiii", widget), widthOf("mmmm", widget));
    EXPECT_LT(widthOf("1111", proportional), widthOf("0000", proportional)) << "the system face's digits differ anyway";
}

}  // namespace
}  // namespace velmora
