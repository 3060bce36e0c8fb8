/*
 * Turns a pixbuf into a cairo surface, and draws outline pictures at the resolution of their
 * target. paintRedrawn works out how many device pixels a user-space rectangle covers, asks the
 * redraw callback for a drawing of that size, and passes the answer through surfaceFromPixbuf
 * before compositing it. Both functions report failure by their return value. Nothing is kept
 * between calls, so each repaint runs the callback again.
 */
#include "VelmoraKit/widgets/PixbufSurface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora {

GRef<cairo_surface_t> surfaceFromPixbuf(GdkPixbuf* pixbuf) {
    if (!pixbuf) return nullptr;
    GRef<GdkPixbuf> fitted(pixbuf);
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    if (width > kMaxSurfaceDimension || height > kMaxSurfaceDimension) {
        // The longer side sets one scale for both: 16384 × 100 gives 0.5 and becomes 8192 × 50.
        // The lower bound of 1 matters for very thin pictures, where 20000 × 1 would otherwise
        // round to a height of 0.
        const double scale = double(kMaxSurfaceDimension) / std::max(width, height);
        const int w = std::clamp(int(std::lround(width * scale)), 1, kMaxSurfaceDimension);
        const int h = std::clamp(int(std::lround(height * scale)), 1, kMaxSurfaceDimension);
        fitted = GRef<GdkPixbuf>(gdk_pixbuf_scale_simple(pixbuf, w, h, GDK_INTERP_BILINEAR), adopt);
        if (!fitted) return nullptr;
    }
    GdkPixbuf* source = fitted.get();
    const int w = gdk_pixbuf_get_width(source), h = gdk_pixbuf_get_height(source);
    const int channels = gdk_pixbuf_get_n_channels(source), inStride = gdk_pixbuf_get_rowstride(source);
    const bool alpha = gdk_pixbuf_get_has_alpha(source);
    const guchar* in = gdk_pixbuf_read_pixels(source);
    GRef<cairo_surface_t> surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), adopt);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    // Cairo asks for a flush before its pixel memory is touched directly and for mark_dirty
    // afterwards; the loop has to stay between the two.
    cairo_surface_flush(surface.get());
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const int outStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < h; ++y) {
        // Rows are found by each side's own stride, since either may pad its rows beyond width
        // times pixel size.
        const guchar* p = in + std::ptrdiff_t(y) * inStride;
        auto* o = reinterpret_cast<uint32_t*>(out + std::ptrdiff_t(y) * outStride);
        for (int x = 0; x < w; ++x, p += channels) {
            const unsigned a = alpha ? p[3] : 255;
            // Premultiplies with rounding: 200 at alpha 128 gives (25600 + 127) / 255 = 100. At
            // alpha 255 a value comes out unchanged, so opaque pictures lose nothing.
            auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
            o[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

bool paintRedrawn(cairo_t* cr, const platform::ImageRedraw& redraw, double x, double y, double width, double height,
                  bool maskSource) {
    if (!redraw || cairo_status(cr) != CAIRO_STATUS_SUCCESS) return false;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Two opposite corners are enough for a transform that only scales and moves; the turned case
    // below measures the sides instead.
    double left = x, top = y, right = x + width, bottom = y + height;
    cairo_user_to_device(cr, &left, &top);
    cairo_user_to_device(cr, &right, &bottom);
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom)) return false;
    const bool upright = m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0;
    double deviceWidth = 0, deviceHeight = 0;
    if (!upright) {
        // Turned or mirrored: drawn at the lengths its sides have on the device.
        double w = width, h = 0, w2 = 0, h2 = height;
        cairo_user_to_device_distance(cr, &w, &h);
        cairo_user_to_device_distance(cr, &w2, &h2);
        deviceWidth = std::hypot(w, h);
        deviceHeight = std::hypot(w2, h2);
    } else {
        // The edges are rounded, not the width, so rectangles that share an edge still meet. From
        // 10.4 to 30.6 becomes 10 to 31, 21 pixels wide, though the length itself is 20.2.
        left = std::round(left), top = std::round(top);
        deviceWidth = std::round(right) - left, deviceHeight = std::round(bottom) - top;
    }
    // Written as negations so that a NaN length is refused too. A rectangle that covers less than
    // one pixel either way is left to the caller.
    if (!(deviceWidth >= 1) || !(deviceHeight >= 1)) return false;
    // Past the largest drawing, the drawing is enlarged, keeping its shape.
    const double fit = std::min(1.0, kLargestRedrawDimension / std::max(deviceWidth, deviceHeight));
    // A 4096 × 1024 place has a fit of 0.5 and is drawn at 2048 × 512.
    const int pixelWidth = std::max(1, int(std::lround(deviceWidth * fit)));
    const int pixelHeight = std::max(1, int(std::lround(deviceHeight * fit)));
    GRef<GdkPixbuf> pixels = redraw(pixelWidth, pixelHeight);
    if (!pixels) return false;
    GRef<cairo_surface_t> surface = surfaceFromPixbuf(pixels.get());
    if (!surface) return false;
    const int surfaceWidth = cairo_image_surface_get_width(surface.get());
    const int surfaceHeight = cairo_image_surface_get_height(surface.get());
    cairo_save(cr);
    // The callback may answer with another size than it was asked for, so the surface's real size
    // is compared before the scale is dropped.
    if (upright && fit == 1 && surfaceWidth == int(deviceWidth) && surfaceHeight == int(deviceHeight)) {
        // Pixel for pixel: nothing is resampled.
        cairo_identity_matrix(cr);
        cairo_translate(cr, left, top);
    } else {
        cairo_translate(cr, x, y);
        cairo_scale(cr, width / surfaceWidth, height / surfaceHeight);
    }
    auto pattern = adoptGRef(cairo_pattern_create_for_surface(surface.get()));
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    if (maskSource) {
        cairo_mask(cr, pattern.get());
    } else {
        cairo_set_source(cr, pattern.get());
        cairo_new_path(cr);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    return true;
}

}  // namespace velmora
