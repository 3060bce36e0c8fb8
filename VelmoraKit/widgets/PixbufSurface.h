#pragma once
// A picture's pixels as cairo draws them.

#include "platform/CairoRef.h"
#include "platform/PlatformImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace velmora {

// The largest width or height of a picture's surface: no canvas or widget picture is
// larger, so a larger picture could only be drawn scaled down. Cairo makes no surface
// past 32767 pixels, and pixman's fixed-point coordinates fail near that already.
inline constexpr int kMaxSurfaceDimension = 8192;

// The pixels as a premultiplied ARGB32 surface. A picture wider or taller than
// kMaxSurfaceDimension is scaled down to fit, keeping its shape, so callers size what
// they draw by the surface, not by the pixbuf. Null when no surface can be made.
GRef<cairo_surface_t> surfaceFromPixbuf(GdkPixbuf* pixbuf);

// A picture made of outlines is drawn anew at no more than this many pixels a side; a
// larger place shows that drawing enlarged.
inline constexpr int kLargestRedrawDimension = 2048;

// Draws a picture made of outlines into the user-space rectangle at (`x`, `y`) of
// `width` × `height` on `cr`, drawn anew at the device pixels the rectangle covers so it
// is as sharp at scale 2 as at scale 1. Where the transform only scales and moves, the
// picture's corner sits on a whole device pixel: a drawing moved by a fraction of a pixel
// is resampled, which blurs it as much as enlarging does. With `maskSource` the picture's
// alpha masks the current source (a tint) instead of painting itself. Draws through the
// current clip. False, having drawn nothing, when the picture could not be drawn anew:
// the caller draws its pixels instead.
bool paintRedrawn(cairo_t* cr, const platform::ImageRedraw& redraw, double x, double y, double width, double height,
                  bool maskSource);

}  // namespace velmora
