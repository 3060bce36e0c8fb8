#pragma once
// A picture's pixels as cairo draws them.

#include "platform/CairoRef.h"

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

}  // namespace velmora
