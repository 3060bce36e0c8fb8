#pragma once
// Which picture a symbol name stands for. The platform builds most of its names from a
// base and forms composed onto it — "X.fill", "X.circle.fill", "X.slash", "X.badge.plus",
// "a.circle", "7.square" — and so does this catalog. Both halves are data: the forms are
// the name grammar (data/symbol-grammar.tsv), the bases the table that
// data/build_symbol_table.py makes at build time from data/symbols.tsv and the platform's
// list of names, each saying whether an icon of the open icon set, a drawing of ours in
// the same 24-unit square, an Adwaita symbolic icon, a glyph of the icon font,
// characters of the system font or a shape of our own draws it. Both are compiled in and
// read here once; the renderer gets a name taken apart, never the name.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The shapes drawn with cairo, as marks and as enclosures.
enum class DrawnShape {
    circle,
    square,
    rectangle,
    capsule,
    triangle,
    diamond,
    seal,
    viewfinder,
    sparkles,
    hurricane,
    trendUp,
    trendDown,
    heartText,
    haze,   // `count` stacked bars
    grid,   // `columns` × `rows` small squares; `highlighted` of them filled
    split,  // a rectangle split into `columns` × `rows` cells
};

struct DrawnShapeSpec {
    DrawnShape shape = DrawnShape::circle;
    int columns = 0, rows = 0;
    // The cell of a grid that stands out (filled), counted along rows from the top left.
    std::optional<int> highlighted;
    bool operator==(const DrawnShapeSpec&) const = default;
};

// One picture: where it comes from and what names it there.
struct SymbolSource {
    enum class Kind {
        tabler,    // reference: the icon's name in the open icon set (outline, or filled when asked)
        svg,       // reference: SVG elements of ours in a 24-unit square; after a "|", its filled form
        adwaita,   // reference: the icon's name without "-symbolic.svg"
        iconFont,  // reference: the glyph's name in the icon font
        drawn,     // shape: a shape drawn with cairo
        text,      // reference: the characters themselves (letters, digits, currency signs)
    };
    Kind kind;
    std::string reference;
    DrawnShapeSpec shape{};
    bool operator==(const SymbolSource&) const = default;
};

// The marks of a badge: a disc with a mark in the bottom right corner, or a plain dot in
// the top right corner.
enum class SymbolBadge { plus, minus, checkmark, xmark, exclamationmark, questionmark, clock, dot };

// What a symbol name resolves to: a mark, possibly inside an enclosing shape.
struct SymbolRecipe {
    SymbolSource mark;
    // The shape around the mark, if any.
    std::optional<DrawnShape> enclosure;
    // Drawn shapes and icons with a filled form are filled instead of outlined; an
    // enclosure is filled with the mark cut out of it.
    bool filled = false;
    // A stroke across the whole symbol, set off from it by a gap ("bell.slash").
    bool slash = false;
    // The badge, set off from the symbol by a gap.
    std::optional<SymbolBadge> badge;
    // A copy of a shape standing behind the symbol, up and to its right ("square.on.square",
    // "rectangle.on.rectangle"): behind the whole symbol, or, when the name puts it inside
    // the enclosure ("rectangle.on.rectangle.circle"), behind the mark within it.
    std::optional<DrawnShape> backdrop;
    bool backdropInside = false;
    bool operator==(const SymbolRecipe&) const = default;
};

class SymbolCatalog {
public:
    // The recipe for `name`, or none when neither the table nor the name grammar give one
    // (the base of the name is unknown). The tables are read on the first call.
    static std::optional<SymbolRecipe> resolve(std::string_view name);
    // The SVG elements of an icon of the open icon set, in a 24-unit square: its filled
    // form (solid) when `filled` and it has one, else its outline; none for an icon not
    // compiled in.
    struct IconMarkup {
        std::string_view elements;
        bool solid;
    };
    static std::optional<IconMarkup> iconMarkup(std::string_view icon, bool filled);
};

}  // namespace velmora
