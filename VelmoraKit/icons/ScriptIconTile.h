#pragma once
// A script's icon tile, drawn the same wherever a script shows its icon (the script
// grid, the gallery, the launcher entry, the thumbnail): a tile in the script's colour,
// rounded or square, under a white sheen that fades from the top edge to nothing at the
// bottom, and the glyph in white from the icon font, centred. Plain cairo and pango, so
// programs without a display draw it too.

#include "VelmoraKit/core/Color.h"

#include <cairo.h>

#include <string_view>

namespace velmora {

// Draws the tile into the `width` × `height` rectangle at the context's origin. A corner
// radius of 0 or less fills the whole rectangle; a larger one (at most half the shorter
// side) rounds its corners and leaves what is outside them as it was. The glyph
// (`ScriptIconGlyph::unicode()`) is drawn at `glyphSize` pixels; an empty glyph or a
// size of 0 or less gives the tile alone. The context's state is as it was afterwards.
void drawScriptIconTile(cairo_t* cr, double width, double height, const Color::Components& color, double cornerRadius,
                        std::string_view glyphUnicode = {}, double glyphSize = 0);

}  // namespace velmora
