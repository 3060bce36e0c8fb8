#pragma once
// What composed names add over a whole symbol: the stroke of "X.slash", the small disc
// of "X.badge.plus" and the dot of "X.badge". All are set off from the symbol by a gap cut
// out of it, so they read apart from its lines at any size.

#include "VelmoraKit/bridges/drawing/SymbolCatalog.h"

#include <cairo.h>

namespace velmora {

// Draws a stroke from the top left to the bottom right of the `side`-pixel square at
// (x, y) onto the symbol's coverage `cr`, clearing a gap on either side of it first.
void drawSlash(cairo_t* cr, double x, double y, double side, double stroke);

// Draws `badge` onto the square, clearing a gap around it first: a disc in the bottom
// right corner with its mark cut out of it, or for the dot a solid dot in the top right.
void drawBadge(cairo_t* cr, SymbolBadge badge, double x, double y, double side, double stroke);

}  // namespace velmora
