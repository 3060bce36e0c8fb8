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
    cairo_surface_flush(surface.get());
    unsigned char* out = cairo_image_surface_get_data(surface.get());
    const int outStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < h; ++y) {
        const guchar* p = in + std::ptrdiff_t(y) * inStride;
        auto* o = reinterpret_cast<uint32_t*>(out + std::ptrdiff_t(y) * outStride);
        for (int x = 0; x < w; ++x, p += channels) {
            const unsigned a = alpha ? p[3] : 255;
            auto pre = [a](unsigned v) { return (v * a + 127) / 255; };
            o[x] = (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

}  // namespace velmora
