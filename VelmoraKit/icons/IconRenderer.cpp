#include "VelmoraKit/icons/IconRenderer.h"

#include "VelmoraKit/icons/IconFont.h"

#include "platform/CairoRef.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora {

namespace {


void roundedRectangle(cairo_t* cr, double width, double height, double radius) {
    radius = std::min(radius, std::min(width, height) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, width - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, width - radius, height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// Cairo keeps premultiplied native-endian words; a pixbuf wants straight RGBA bytes.
std::optional<platform::PlatformImage> imageFromSurface(cairo_surface_t* surface, bool opaque) {
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, !opaque, 8, width, height));
    if (!pixbuf) return std::nullopt;
    int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
    int outStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* out = gdk_pixbuf_get_pixels(pixbuf.get());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        guchar* o = out + std::ptrdiff_t(y) * outStride;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            unsigned a = opaque ? 255 : (p >> 24) & 0xFF;
            unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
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
    int height = int(std::ceil(size.height));
    if (!(size.width > 0) || !(size.height > 0) || width > 32767 || height > 32767) return std::nullopt;
    bool opaque = cornerRadius <= 0;
    auto surface = adoptGRef(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    auto cr = adoptGRef(cairo_create(surface.get()));

    if (!opaque) {
        cairo_save(cr.get());
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr.get());
        cairo_restore(cr.get());
        roundedRectangle(cr.get(), size.width, size.height, cornerRadius);
        cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr.get());
    }

    cairo_set_source_rgba(cr.get(), color.red, color.green, color.blue, color.alpha);
    cairo_paint(cr.get());

    // The sheen: white at 10 % at the top, fading to nothing at the bottom edge.
    auto sheen = adoptGRef(cairo_pattern_create_linear(0, 0, 0, size.height));
    cairo_pattern_add_color_stop_rgba(sheen.get(), 0, 1, 1, 1, 0.1);
    cairo_pattern_add_color_stop_rgba(sheen.get(), 1, 1, 1, 1, 0);
    cairo_pattern_set_extend(sheen.get(), CAIRO_EXTEND_NONE);
    cairo_rectangle(cr.get(), 0, 0, size.width, size.height);
    cairo_set_source(cr.get(), sheen.get());
    cairo_fill(cr.get());

    if (glyphSize > 0 && !glyphUnicode.empty()) {
        // Without the icon font pango falls back to another face; the tile is still drawn.
        registerIconFonts();
        auto layoutRef = adoptGRef(pango_cairo_create_layout(cr.get()));
        PangoLayout* layout = layoutRef.get();
        PangoFontDescriptionPtr font(pango_font_description_new());
        pango_font_description_set_family(font.get(), kIconFontFamily);
        pango_font_description_set_absolute_size(font.get(), glyphSize * PANGO_SCALE);
        pango_layout_set_font_description(layout, font.get());
        pango_layout_set_text(layout, glyphUnicode.data(), int(glyphUnicode.size()));
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        cairo_set_source_rgba(cr.get(), 1, 1, 1, 1);
        cairo_move_to(cr.get(), (size.width - w) * 0.5, (size.height - h) * 0.5);
        pango_cairo_show_layout(cr.get(), layout);
    }
    cr.reset();
    return imageFromSurface(surface.get(), opaque);
}

}  // namespace velmora
