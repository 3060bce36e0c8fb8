#pragma once
// Which picture a symbol name stands for. The platform builds most of its names from a
// base and forms composed onto it — "X.fill", "X.circle.fill", "X.slash", "X.badge.plus",
// "a.circle", "7.square" — and so does this catalog: the bases are data (the table that
// data/build_symbol_table.py makes at build time from data/symbols.tsv and the platform's
// list of names, compiled in), each saying whether an icon of the open icon set, an
// Adwaita symbolic icon, a glyph of the icon font, characters of the system font or a
// shape of our own draws it; the forms are composed here.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One picture: where it comes from and what names it there.
struct SymbolSource {
    enum class Kind {
        tabler,    // reference: the icon's name in the open icon set (outline, or filled when asked)
        adwaita,   // reference: the icon's name without "-symbolic.svg"
        iconFont,  // reference: the glyph's name in the icon font
        drawn,     // reference: a shape drawn with cairo (circle, square, seal, haze-3...)
        text,      // reference: the characters themselves (letters, digits, currency signs)
    };
    Kind kind;
    std::string reference;
    bool operator==(const SymbolSource&) const = default;
};

// What a symbol name resolves to: a mark, possibly inside an enclosing shape.
struct SymbolRecipe {
    SymbolSource mark;
    // The shape around the mark (circle, square, rectangle, seal, viewfinder), if any.
    std::optional<std::string> enclosure;
    // Drawn shapes and icons with a filled form are filled instead of outlined; an
    // enclosure is filled with the mark cut out of it.
    bool filled = false;
    // A stroke across the whole symbol, set off from it by a gap ("bell.slash").
    bool slash = false;
    // A small disc in the bottom right corner with a mark in it (plus, minus, checkmark,
    // xmark, exclamationmark, questionmark, clock), set off from the symbol by a gap.
    std::optional<std::string> badge;
    bool operator==(const SymbolRecipe&) const = default;
};

class SymbolCatalog {
public:
    // The recipe for `name`, or none when neither the table nor its composition rules
    // give one (the base of the name is unknown). The table is read on the first call.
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
