#pragma once
// Styled text: a UTF-8 string with runs of font and colour, the form documentation
// fragments take on screen. Made from the small HTML fragments of the documentation
// resources: strong/b and emphasised/i text, code, line breaks and paragraphs.

#include "VelmoraKit/core/Color.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct TextFont {
    // The system's user-interface font (a family with all nine weights, as widgets use),
    // or the monospaced font that stands in for the platform's default one.
    static constexpr const char* systemFamily = "Inter";
    static constexpr const char* monospaceFamily = "DejaVu Sans Mono";

    std::string family = systemFamily;
    double size = 17;
    bool bold = false;
    bool italic = false;
    bool operator==(const TextFont&) const = default;
};

struct AttributedText {
    struct Run {
        std::size_t start = 0;   // byte offset into `text`
        std::size_t length = 0;  // bytes
        TextFont font;
        std::optional<Color> foregroundColor;
        bool operator==(const Run&) const = default;
    };

    std::string text;
    std::vector<Run> runs;
    // Lines wrap at word boundaries.
    bool wrapsWords = true;

    // The same text as Pango markup, for labels and text views.
    std::string pangoMarkup() const;
};

// Turns an HTML fragment into styled text: line feeds become line breaks and pairs of
// blanks non-breaking blanks; bold runs take the bold system font at `regularFontSize`,
// italic ones the italic system font, code the monospaced font at `monoSpaceFontSize`,
// the rest the regular system font; a given colour colours all of it. None when the
// text is not UTF-8.
std::optional<AttributedText> convertedFromHTML(const std::string& html, double regularFontSize, double monoSpaceFontSize,
                                                std::optional<Color> foregroundColor);

}  // namespace velmora
