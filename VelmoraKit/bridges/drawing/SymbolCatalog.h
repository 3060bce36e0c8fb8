#pragma once
// Which picture a symbol name stands for. The names themselves are data
// (data/symbols.tsv, compiled in): each says whether an Adwaita symbolic icon, a glyph of
// the icon font, characters of the system font or a shape of our own draws it. Scripts
// also use names the table never lists but that are built from listed ones — "X.fill",
// "X.circle", "X.square.fill", "X.viewfinder", "a.circle", "7.square" — and those are
// composed here the way scripts expect.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One picture: where it comes from and what names it there.
struct SymbolSource {
    enum class Kind {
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
    // The shape around the mark (circle, square, seal, viewfinder), if any.
    std::optional<std::string> enclosure;
    // Drawn shapes are filled instead of outlined; an enclosure is filled with the mark
    // cut out of it.
    bool filled = false;
    bool operator==(const SymbolRecipe&) const = default;
};

class SymbolCatalog {
public:
    // The recipe for `name`, or none when neither the table nor its composition rules
    // give one (the base of the name is unknown).
    static std::optional<SymbolRecipe> resolve(std::string_view name);
};

}  // namespace velmora
