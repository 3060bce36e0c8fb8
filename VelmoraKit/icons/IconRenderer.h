#pragma once
// Draws a script's icon: a tile in the script's colour with a soft white sheen from
// the top, and the script's glyph in white from the icon font, centred. Works without
// a display (cairo image surfaces, pango).

#include "VelmoraKit/core/Color.h"

#include "platform/PlatformImage.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace velmora {

class IconRenderer {
public:
    struct Size {
        double width = 0;
        double height = 0;
    };

    // The glyph's point size for a tile: round(min(width, height) × factor), halves away
    // from zero.
    static double glyphSize(Size size, double glyphScaleFactor);

    // The icon at one pixel per point; none for a size without area. `glyphUnicode` is
    // the glyph's character (ScriptIconGlyph::unicode()). A corner radius of 0 or less
    // gives an opaque image with square corners; a positive radius leaves the corners
    // outside the rounded tile transparent.
    std::optional<platform::PlatformImage> render(const Color::Components& color, std::string_view glyphUnicode,
                                                  Size size, double cornerRadius, double glyphScaleFactor) const;
    // The same image as PNG bytes.
    std::optional<std::vector<std::uint8_t>> renderPNG(const Color::Components& color, std::string_view glyphUnicode,
                                                       Size size, double cornerRadius, double glyphScaleFactor) const;

    // The drawing step with the glyph size given directly.
    static std::optional<platform::PlatformImage> drawIcon(const Color::Components& color, std::string_view glyphUnicode,
                                                           Size size, double cornerRadius, double glyphSize);
};

}  // namespace velmora
