#pragma once
// A script's icon tile, drawn by one function wherever a script shows its icon: a tile
// in the script's colour, rounded or square, its light, and optionally the glyph in white
// from the icon font, centred. The tile's light depends on where it is shown: the script
// grid's tiles (and the icon rows and colour swatches that stand for them) fall darker
// towards the bottom right under a faint sheen on their left; the launcher icon, the
// thumbnail and the gallery's cards carry a white sheen that fades from the top. Plain
// cairo and pango, so programs without a display draw it too.

#include "VelmoraKit/core/Color.h"

#include <cairo.h>

#include <string_view>

namespace velmora {

// The light laid over a tile's colour.
enum class ScriptIconTileLook {
    // The script grid's: black from nothing at the top left to 17 % at the bottom right
    // (along the line from a tenth of the width at the top to nine tenths at the bottom),
    // and white at 8 % on the left edge that fades to nothing at 45 % of the width.
    tile,
    // The icon's: white at 10 % along the top edge, fading to nothing at the bottom edge.
    icon,
};

// A script icon's proportions at a height, so one drawing serves small rows and large
// headers alike: corner radius round(h / 45 × 10), glyph round(h / 40 × 25), halves
// away from zero (10 and 28 at 45; 20 and 56 at 90). None for a height of 0 or less.
struct ScriptIconProportions {
    double cornerRadius = 0;
    double glyphSize = 0;
    bool operator==(const ScriptIconProportions&) const = default;
};
ScriptIconProportions scriptIconProportions(double height);

// Draws the tile in `look` into the `width` × `height` rectangle at the context's origin.
// A corner radius of 0 or less fills the whole rectangle; a larger one (at most half the
// shorter side) rounds its corners and leaves what is outside them as it was. The glyph
// (`ScriptIconGlyph::unicode()`) is drawn at `glyphSize` pixels; an empty glyph or a
// size of 0 or less gives the tile alone. The context's state is as it was afterwards.
void drawScriptIconTile(cairo_t* cr, double width, double height, const Color::Components& color, double cornerRadius,
                        ScriptIconTileLook look, std::string_view glyphUnicode = {}, double glyphSize = 0);

}  // namespace velmora
