#pragma once
// What composed names add over a whole symbol: the stroke of "X.slash" and the small
// disc of "X.badge.plus". Both are set off from the symbol by a gap cut out of it, so they
// read apart from its lines at any size.

#include <cairo.h>

#include <string_view>

namespace velmora {

// Draws a stroke from the top left to the bottom right of the `side`-pixel square at
// (x, y) onto the symbol's coverage `cr`, clearing a gap on either side of it first.
void drawSlash(cairo_t* cr, double x, double y, double side, double stroke);

// Draws a disc in the bottom right corner of the square with `badge` (plus, minus,
// checkmark, xmark, exclamationmark, questionmark, clock) cut out of it, clearing a gap
// around it first. False for a badge of another name.
bool drawBadge(cairo_t* cr, std::string_view badge, double x, double y, double side, double stroke);

}  // namespace velmora
