#include "VelmoraKit/bridges/drawing/DrawContextBridge.h"

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/bridges/FontBridge.h"
#include "VelmoraKit/bridges/ImageBridge.h"
#include "VelmoraKit/bridges/drawing/PathBridge.h"
#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/widgets/NamedFont.h"
#include "VelmoraKit/widgets/TextAsWritten.h"
#include "VelmoraKit/widgets/PixbufSurface.h"
#include "platform/GRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velmora {

VELMORA_INSTALL_BRIDGE(DrawContextBridge)

void DrawContextBridge::declare(ClassBuilder<DrawContextBridge>& c) {
    c.property<&DrawContextBridge::size, &DrawContextBridge::setSize>("size")
        .property<&DrawContextBridge::respectScreenScale, &DrawContextBridge::setRespectScreenScale>(
            "respectScreenScale", byDefault(false))
        .property<&DrawContextBridge::opaque, &DrawContextBridge::setOpaque>("opaque", byDefault(true))
        .constructor<&DrawContextBridge::make>()
        .method<&DrawContextBridge::getImage>("getImage")
        .method<&DrawContextBridge::drawImageInRect>("drawImageInRect", {"image", "rect"})
        .method<&DrawContextBridge::drawImageAtPoint>("drawImageAtPoint", {"image", "point"})
        .method<&DrawContextBridge::setFillColor>("setFillColor", {"color"})
        .method<&DrawContextBridge::setStrokeColor>("setStrokeColor", {"color"})
        .method<&DrawContextBridge::setLineWidth>("setLineWidth", {"width"})
        .method<&DrawContextBridge::fill>("fill", {"rect"})
        .method<&DrawContextBridge::fill>("fillRect", {"rect"})
        .method<&DrawContextBridge::fillEllipse>("fillEllipse", {"rect"})
        .method<&DrawContextBridge::stroke>("stroke", {"rect"})
        .method<&DrawContextBridge::stroke>("strokeRect", {"rect"})
        .method<&DrawContextBridge::strokeEllipse>("strokeEllipse", {"rect"})
        .method<&DrawContextBridge::addPath>("addPath", {"path"})
        .method<&DrawContextBridge::strokePath>("strokePath")
        .method<&DrawContextBridge::fillPath>("fillPath")
        .method<&DrawContextBridge::drawText>("drawText", {"text", "point"})
        .method<&DrawContextBridge::drawTextInRect>("drawTextInRect", {"text", "rect"})
        .method<&DrawContextBridge::setFontSize>("setFontSize", {"size"})
        .method<&DrawContextBridge::setFont>("setFont", {"font"})
        .method<&DrawContextBridge::setTextColor>("setTextColor", {"color"})
        .method<&DrawContextBridge::setTextAlignedLeft>("setTextAlignedLeft")
        .method<&DrawContextBridge::setTextAlignedCenter>("setTextAlignedCenter")
        .method<&DrawContextBridge::setTextAlignedRight>("setTextAlignedRight");
}

std::string defaultDecimalText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    if (value == std::trunc(value) && std::fabs(value) < 1e16) {
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return buffer;
    }
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

DrawContextBridgeError DrawContextBridgeError::invalidSize(double width, double height) {
    return DrawContextBridgeError("Invalid canvas size: " + defaultDecimalText(width) + " by " +
                                  defaultDecimalText(height));
}

DrawContextBridgeError DrawContextBridgeError::sizeTooLarge(double width, double height) {
    return DrawContextBridgeError(invalidSize(width, height).description() + ". A canvas can be at most " +
                                  std::to_string(DrawContextBridge::kMaxDimension) + " wide and " +
                                  std::to_string(DrawContextBridge::kMaxDimension) + " high, and hold at most " +
                                  std::to_string(DrawContextBridge::kMaxPixels) +
                                  " pixels (such as 8192 by 4096, or 5792 by 5792).");
}

namespace {

std::shared_ptr<SizeBridge> initialSize() { return SizeBridge::make(200, 200); }

// Coordinates that are not finite numbers would put the canvas into an error state in
// which nothing draws any more: such a shape is not drawn.
bool isFinite(const RectBridge::Value& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

// Cairo holds coordinates in 24.8 fixed point: past about 8 million device pixels they
// wrap around, so a rectangle reaching that far would be drawn somewhere else on the
// canvas, or not at all. A rectangle is cut to the canvas widened by `margin` on every
// side first; nothing beyond that margin could be seen.
void addVisibleRectangle(cairo_t* cr, const RectBridge::Value& r, double width, double height, double margin) {
    const auto cut = [margin](double value, double extent) { return std::clamp(value, -margin, extent + margin); };
    const double x0 = cut(std::min(r.x, r.x + r.width), width), x1 = cut(std::max(r.x, r.x + r.width), width);
    const double y0 = cut(std::min(r.y, r.y + r.height), height), y1 = cut(std::max(r.y, r.y + r.height), height);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
}

// Whether a box from (x0, y0) to (x1, y1) meets the canvas widened by `margin`. Drawing
// that does not is left out: far enough away it too would wrap around onto the canvas.
bool meetsCanvas(double x0, double y0, double x1, double y1, double width, double height, double margin) {
    return std::max(x0, x1) >= -margin && std::min(x0, x1) <= width + margin && std::max(y0, y1) >= -margin &&
           std::min(y0, y1) <= height + margin;
}

Color::Components components(const ColorBridge& color) {
    return {color.red(), color.green(), color.blue(), color.alpha()};
}

void setSource(cairo_t* cr, const Color::Components& c) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
}

// The canvas as an RGBA pixbuf (straight alpha).
GRef<GdkPixbuf> pixbufFromSurface(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (w <= 0 || h <= 0) return nullptr;
    GRef<GdkPixbuf> pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h));
    if (!pixbuf) return nullptr;
    const unsigned char* in = cairo_image_surface_get_data(surface);
    const int inStride = cairo_image_surface_get_stride(surface), outStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* out = gdk_pixbuf_get_pixels(pixbuf.get());
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(in + std::ptrdiff_t(y) * inStride);
        guchar* o = out + std::ptrdiff_t(y) * outStride;
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            auto straight = [a](unsigned v) { return a == 0 ? 0u : std::min(255u, (v * 255 + a / 2) / a); };
            o[4 * x + 0] = guchar(straight((p >> 16) & 0xFF));
            o[4 * x + 1] = guchar(straight((p >> 8) & 0xFF));
            o[4 * x + 2] = guchar(straight(p & 0xFF));
            o[4 * x + 3] = guchar(a);
        }
    }
    return pixbuf;
}

bool fontFamilyExists(const std::string& family) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    // The array is ours, the families in it the map's.
    std::unique_ptr<PangoFontFamily*, GFreeDeleter> owned(families);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family.c_str()) == 0;
    return found;
}

// Font sizes are bounded so a script cannot make pango lay out glyphs of absurd size.
double boundedFontSize(double size) {
    if (!std::isfinite(size) || size <= 0) return 0;
    return std::min(size, 2000.0);
}

}  // namespace

std::shared_ptr<DrawContextBridge> DrawContextBridge::make() {
    auto drawContext = std::shared_ptr<DrawContextBridge>(new DrawContextBridge());
    drawContext->size_ = initialSize();
    return drawContext;
}

void DrawContextBridge::setSize(Lenient<std::shared_ptr<SizeBridge>> size) {
    if (didBeginDrawing_) throw DrawContextBridgeError::cannotSetSizeAfterDrawing();
    size_ = size.value_or(initialSize());
}

void DrawContextBridge::setRespectScreenScale(Defaulted<bool> respect) {
    if (didBeginDrawing_) throw DrawContextBridgeError::cannotSetRespectScreenScaleAfterDrawing();
    respectScreenScale_ = respect;
}

void DrawContextBridge::setOpaque(Defaulted<bool> opaque) {
    if (didBeginDrawing_) throw DrawContextBridgeError::cannotSetOpaqueAfterDrawing();
    opaque_ = opaque;
}

bool DrawContextBridge::beginDrawing() {
    if (didBeginDrawing_) return bool(context_);
    didBeginDrawing_ = true;
    const double width = size_->width(), height = size_->height();
    if (std::isnan(width) || std::isnan(height) || width < 0 || height < 0 || !std::isfinite(width) ||
        !std::isfinite(height))
        throw DrawContextBridgeError::invalidSize(width, height);
    // No screen is attached to a script's process here, so the screen's scale is 1.
    const double scale = 1;
    // The image has the size asked for, or there is none: a canvas past the bounds of an
    // image is refused as a size no canvas can have, before anything is allocated.
    const double wide = std::ceil(width * scale - 1e-9), high = std::ceil(height * scale - 1e-9);
    if (wide > kMaxDimension || high > kMaxDimension || wide * high > double(kMaxPixels))
        throw DrawContextBridgeError::sizeTooLarge(width, height);
    const int pixelWidth = int(wide), pixelHeight = int(high);
    surface_ = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight));
    context_ = adoptGRef(cairo_create(surface_.get()));
    js::reportNativeMemory(js::currentContext(),
                           size_t(cairo_image_surface_get_stride(surface_.get())) * size_t(std::max(pixelHeight, 0)));
    width_ = width;
    height_ = height;
    scale_ = scale;
    cairo_scale(context_.get(), scale, scale);
    cairo_set_line_width(context_.get(), 1);
    cairo_set_fill_rule(context_.get(), CAIRO_FILL_RULE_WINDING);
    fillColor_ = strokeColor_ = {0, 0, 0, 1};
    canvasFontSize_ = 0;
    // A fresh surface is clear; an opaque canvas starts white and keeps white as its fill.
    if (opaque_) {
        fillColor_ = {1, 1, 1, 1};
        setSource(context_.get(), fillColor_);
        cairo_paint(context_.get());
    }
    return true;
}

std::optional<std::shared_ptr<ImageBridge>> DrawContextBridge::getImage() {
    if (!context_) return std::nullopt;
    GRef<GdkPixbuf> pixbuf = pixbufFromSurface(surface_.get());
    const double scale = scale_;
    context_.reset();
    surface_.reset();
    didBeginDrawing_ = false;
    if (!pixbuf) return std::nullopt;  // a canvas of no width or height has no image
    return ImageBridge::make(platform::PlatformImage::fromPixbuf(pixbuf.get(), scale));
}

void DrawContextBridge::drawImageInRect(std::shared_ptr<ImageBridge> image, std::shared_ptr<RectBridge> rect) {
    if (!beginDrawing()) return;
    const auto& r = rect->bridgedValue();
    const int pw = image->backingImage().pixelWidth(), ph = image->backingImage().pixelHeight();
    if (!isFinite(r) || r.width == 0 || r.height == 0 || pw <= 0 || ph <= 0) return;
    GRef<cairo_surface_t> source = surfaceFromPixbuf(image->backingImage().pixbuf());
    if (!source) return;
    // The surface of a picture too big for one is smaller than the picture.
    const int sw = cairo_image_surface_get_width(source.get()), sh = cairo_image_surface_get_height(source.get());
    cairo_t* cr = context_.get();
    // A rectangle so small or so large that the picture's transform has no finite,
    // non-zero determinant would put the canvas into an error state in which nothing
    // draws any more: such a picture is not drawn.
    cairo_matrix_t transform;
    cairo_get_matrix(cr, &transform);
    cairo_matrix_translate(&transform, r.x, r.y);
    cairo_matrix_scale(&transform, r.width / sw, r.height / sh);
    const double determinant = transform.xx * transform.yy - transform.xy * transform.yx;
    if (!std::isfinite(determinant) || determinant == 0) return;
    cairo_save(cr);
    addVisibleRectangle(cr, r, width_, height_, 1);
    cairo_clip(cr);
    // A symbol is drawn anew at the canvas pixels the rectangle covers.
    const auto& redraw = image->backingImage().redraw();
    if (redraw && paintRedrawn(cr, *redraw, r.x, r.y, r.width, r.height, false)) {
        cairo_restore(cr);
        return;
    }
    cairo_translate(cr, r.x, r.y);
    cairo_scale(cr, r.width / sw, r.height / sh);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // The edge pixels reach the rectangle's edge: without this, filtering an enlarged
    // picture blends its outer half pixel with the clear space around it.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_new_path(cr);
    cairo_paint(cr);
    cairo_restore(cr);
}

void DrawContextBridge::drawImageAtPoint(std::shared_ptr<ImageBridge> image, std::shared_ptr<PointBridge> point) {
    const auto& img = image->backingImage();
    drawImageInRect(image, RectBridge::make({point->x(), point->y(), img.width(), img.height()}));
}

void DrawContextBridge::setFillColor(std::shared_ptr<ColorBridge> color) {
    if (beginDrawing()) fillColor_ = components(*color);
}

void DrawContextBridge::setStrokeColor(std::shared_ptr<ColorBridge> color) {
    if (beginDrawing()) strokeColor_ = components(*color);
}

void DrawContextBridge::setLineWidth(double width) {
    if (beginDrawing()) cairo_set_line_width(context_.get(), std::isfinite(width) ? std::max(0.0, width) : 1.0);
}

void DrawContextBridge::shape(std::shared_ptr<RectBridge> rect, bool ellipse, bool stroke) {
    if (!beginDrawing() || !isFinite(rect->bridgedValue())) return;
    cairo_t* cr = context_.get();
    const auto& r = rect->bridgedValue();
    // A stroke's edge left outside the canvas stays out of sight, joins included.
    const double margin = stroke ? 2 * cairo_get_line_width(cr) + 1 : 1;
    if (ellipse && !meetsCanvas(r.x, r.y, r.x + r.width, r.y + r.height, width_, height_, margin)) return;
    // Shapes are drawn aside from the script's current path, which stays as it was.
    CairoPathPtr kept(cairo_copy_path(cr));
    cairo_new_path(cr);
    if (ellipse) {
        auto path = std::make_shared<PathBridge>();
        path->addEllipse(rect);
        path->appendTo(cr);
    } else {
        addVisibleRectangle(cr, r, width_, height_, margin);
    }
    setSource(cr, stroke ? strokeColor_ : fillColor_);
    stroke ? cairo_stroke(cr) : cairo_fill(cr);
    if (kept && kept->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, kept.get());
}

void DrawContextBridge::fill(std::shared_ptr<RectBridge> rect) { shape(std::move(rect), false, false); }
void DrawContextBridge::fillEllipse(std::shared_ptr<RectBridge> rect) { shape(std::move(rect), true, false); }
void DrawContextBridge::stroke(std::shared_ptr<RectBridge> rect) { shape(std::move(rect), false, true); }
void DrawContextBridge::strokeEllipse(std::shared_ptr<RectBridge> rect) { shape(std::move(rect), true, true); }

void DrawContextBridge::addPath(std::shared_ptr<PathBridge> path) {
    if (beginDrawing()) path->appendTo(context_.get());
}

void DrawContextBridge::strokePath() {
    if (!beginDrawing()) return;
    setSource(context_.get(), strokeColor_);
    cairo_stroke(context_.get());
}

void DrawContextBridge::fillPath() {
    if (!beginDrawing()) return;
    setSource(context_.get(), fillColor_);
    cairo_fill(context_.get());
}

ResolvedFont DrawContextBridge::drawnFont() const {
    ResolvedFont font;
    if (font_) font = resolveDrawingFont(*font_);
    else font.size = fontSize_;
    // Sizes are in pixels at scale 1, which the canvas's transform turns into points.
    font.size = boundedFontSize(font.size);
    return font;
}

void DrawContextBridge::text(const std::string& text, double x, double y, std::optional<double> width,
                             std::optional<double> height) {
    cairo_t* cr = context_.get();
    cairo_save(cr);
    cairo_new_path(cr);
    GRef<PangoLayout> layout = adoptGRef(pango_cairo_create_layout(cr));
    setAsWritten(layout.get(), drawnFont());
    pango_layout_set_text(layout.get(), text.c_str(), int(text.size()));
    if (width) {
        addVisibleRectangle(cr, {x, y, *width, *height}, width_, height_, 1);
        cairo_clip(cr);
        cairo_new_path(cr);
        pango_layout_set_width(layout.get(), int(std::clamp(*width, 0.0, 1e6) * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
        pango_layout_set_alignment(layout.get(), alignment_);
    } else {
        PangoRectangle ink;
        pango_layout_get_extents(layout.get(), &ink, nullptr);
        const double left = x + double(ink.x) / PANGO_SCALE, top = y + double(ink.y) / PANGO_SCALE;
        if (!meetsCanvas(left, top, left + double(ink.width) / PANGO_SCALE, top + double(ink.height) / PANGO_SCALE,
                         width_, height_, 1)) {
            cairo_restore(cr);
            return;
        }
    }
    setSource(cr, textColor_ ? components(*textColor_) : Color::Components{0, 0, 0, 1});
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

void DrawContextBridge::drawText(std::string text, std::shared_ptr<PointBridge> point) {
    if (beginDrawing() && std::isfinite(point->x()) && std::isfinite(point->y()))
        this->text(text, point->x(), point->y(), std::nullopt, std::nullopt);
}

void DrawContextBridge::drawTextInRect(std::string text, std::shared_ptr<RectBridge> rect) {
    if (!beginDrawing()) return;
    const auto& r = rect->bridgedValue();
    if (isFinite(r)) this->text(text, r.x, r.y, r.width, r.height);
}

void DrawContextBridge::setFontSize(double size) {
    fontSize_ = size;
    if (beginDrawing()) canvasFontSize_ = size;
}

void DrawContextBridge::setFont(std::shared_ptr<FontBridge> font) {
    const BackingFont& backing = font->backingFont();
    // A named font that is neither installed nor a platform font name this system maps
    // to an installed face yields no font: text falls back to the system one.
    if (backing.kind() == BackingFont::Kind::font && !fontFamilyExists(backing.name()) &&
        !resolveNamedFont(backing.name()))
        font_.reset();
    else font_ = backing;
}

void DrawContextBridge::setTextColor(std::shared_ptr<ColorBridge> color) { textColor_ = std::move(color); }

}  // namespace velmora
