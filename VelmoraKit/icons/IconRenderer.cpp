/*
 * Renders a script icon off screen and returns it as an image or as PNG bytes. The PNG route runs
 * through the image route, which turns the scale factor into a glyph size and calls the static
 * drawing step. That step creates a cairo surface, has the shared tile function paint it, and
 * converts the pixels to a pixbuf. The corner radius settles the format all the way through: at 0
 * or less neither surface nor pixbuf carries alpha.
 */
#include "VelmoraKit/icons/IconRenderer.h"

#include "VelmoraKit/icons/ScriptIconTile.h"

#include "platform/CairoRef.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {

namespace {

// Cairo keeps premultiplied native-endian words; a pixbuf wants straight RGBA bytes.
std::optional<platform::PlatformImage> imageFromSurface(cairo_surface_t* surface, bool opaque) {
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, !opaque, 8, width, height));
    if (!pixbuf) return std::nullopt;
    int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    // Both strides are needed: cairo uses four bytes per pixel, the pixbuf three or four, and each
    // may pad its rows.
    int outStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* out = gdk_pixbuf_get_pixels(pixbuf.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        guchar* o = out + std::ptrdiff_t(y) * outStride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            // The top byte of an RGB24 word is unused and holds no alpha, so opaque pixels get 255
            // without looking at it.
            unsigned a = opaque ? 255 : (p >> 24) & 0xFF;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Undoes the premultiplication with rounding: alpha 128 and stored red 64 give (64 ×
            // 255 + 64) / 128 = 128. Alpha 0 is skipped because it would divide by zero, and 255
            // would change nothing.
            if (a != 0 && a != 255) {
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
            }
            o[x * channels + 0] = guchar(r);
            o[x * channels + 1] = guchar(g);
            o[x * channels + 2] = guchar(b);
            if (!opaque) o[x * channels + 3] = guchar(a);
        }
    }
    return platform::PlatformImage::fromPixbuf(pixbuf.get(), 1.0);
}

}  // namespace

// A 60 × 40 tile with factor 0.5 gives 20; the shorter side decides, so the glyph fits a tile of
// any shape.
double IconRenderer::glyphSize(Size size, double glyphScaleFactor) {
    return std::round(std::min(size.width, size.height) * glyphScaleFactor);
}

std::optional<platform::PlatformImage> IconRenderer::render(const Color::Components& color,
                                                            std::string_view glyphUnicode, Size size,
                                                            double cornerRadius, double glyphScaleFactor) const {
    return drawIcon(color, glyphUnicode, size, cornerRadius, glyphSize(size, glyphScaleFactor));
}

std::optional<std::vector<std::uint8_t>> IconRenderer::renderPNG(const Color::Components& color,
                                                                 std::string_view glyphUnicode, Size size,
                                                                 double cornerRadius, double glyphScaleFactor) const {
    auto image = render(color, glyphUnicode, size, cornerRadius, glyphScaleFactor);
    if (!image) return std::nullopt;
    return image->pngData();
}

std::optional<platform::PlatformImage> IconRenderer::drawIcon(const Color::Components& color,
                                                              std::string_view glyphUnicode, Size size,
                                                              double cornerRadius, double glyphSize) {
    // One pixel per point; a tile without area gives no image.
    int width = int(std::ceil(size.width));
    // Fractional sizes round up, so a side of 59.5 gets 60 pixels and the last one is partly
    // covered.
    int height = int(std::ceil(size.height));
    // 32767 is the longest side a cairo image surface accepts.
    if (!(size.width > 0) || !(size.height > 0) || width > 32767 || height > 32767) return std::nullopt;
    bool opaque = cornerRadius <= 0;
    auto surface = adoptGRef(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height));
    // Cairo reports a failed creation through the surface's status, not through a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    auto cr = adoptGRef(cairo_create(surface.get()));

    // A fresh surface is transparent; an opaque one is covered to its last whole pixel.
    drawScriptIconTile(cr.get(), opaque ? width : size.width, opaque ? height : size.height, color, cornerRadius,
                       ScriptIconTileLook::icon, glyphUnicode, glyphSize);
    // Drops the context before the surface's pixels are read.
    cr.reset();
    return imageFromSurface(surface.get(), opaque);
}

}  // namespace velmora
