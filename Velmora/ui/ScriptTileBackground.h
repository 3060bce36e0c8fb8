#pragma once
// The face of a script's icon wherever it is drawn (the grid's tiles, the settings'
// icon, the rows that name a script): a rounded square in the script's colour, darker
// towards the bottom right with a light sheen on the left.

#include "VelmoraKit/core/Color.h"

#include <gtkmm.h>

namespace velmora {

// Draws the rounded square with its sheen into `width` × `height`, in the colour's light
// or dark form as the app's appearance is; the grid's tiles round their corners by 10,
// an icon by its height (scriptIconProportions).
void drawTileBackground(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height, const Color& color,
                        double cornerRadius = 10);

}  // namespace velmora
