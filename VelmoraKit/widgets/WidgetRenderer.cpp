/*
 * Turns a widget view into pixels and tap targets. Rendering makes an image surface, scales it to
 * points and passes it to the drawing step, which builds a layout tree for the view's kind,
 * proposes the family's size to it and draws it clipped to that size. Links gathered on the way
 * and the widget's own URL end up in the rendering result, which answers taps in points but pixel
 * queries in surface pixels.
 */
#include "VelmoraKit/widgets/WidgetRenderer.h"

#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/widgets/WidgetElementViews.h"
#include "VelmoraKit/widgets/WidgetLayout.h"

#include "platform/CairoRef.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <stdexcept>

namespace velmora {

using namespace layout;

Color widgetBackgroundColor() { return Color({1, 1, 1, 1}, {0x1C / 255.0, 0x1C / 255.0, 0x1E / 255.0, 1}); }

const char* WidgetView::kindName() const {
    switch (kind_) {
    case Kind::content: return "content";
    case Kind::placeholder: return "placeholder";
    case Kind::selectScript: return "selectScript";
    case Kind::error: return "error";
    }
    // Reached only if the value matches none of the enumerators.
    return "content";
}

// --- rendering result -------------------------------------------------------------

WidgetRendering::WidgetRendering(GRef<cairo_surface_t> surface, std::vector<WidgetLink> links,
                                 std::optional<std::string> widgetURL, WidgetSize size)
    : surface_(std::move(surface)), links_(std::move(links)), widgetURL_(std::move(widgetURL)), size_(size) {}

WidgetRendering::~WidgetRendering() = default;
WidgetRendering::WidgetRendering(const WidgetRendering&) = default;
WidgetRendering::WidgetRendering(WidgetRendering&&) noexcept = default;
WidgetRendering& WidgetRendering::operator=(const WidgetRendering&) = default;
WidgetRendering& WidgetRendering::operator=(WidgetRendering&&) noexcept = default;

// Searches from the last link drawn, so an inner link wins over the one that holds it. With an
// outer link at 0,0 sized 100×100 and an inner one at 10,10 sized 20×20, a tap at 15,15 gives the
// inner URL. A tap at 30,30 gives the outer one, because right and bottom edges are exclusive.
std::optional<std::string> WidgetRendering::urlAt(double x, double y) const {
    for (auto it = links_.rbegin(); it != links_.rend(); ++it)
        if (it->contains(x, y)) return it->url;
    return widgetURL_;
}

uint32_t WidgetRendering::pixel(int x, int y) const {
    int w = cairo_image_surface_get_width(surface_.get()), h = cairo_image_surface_get_height(surface_.get());
    if (x < 0 || y < 0 || x >= w || y >= h) throw std::out_of_range("pixel outside the widget");
    // Cairo may hold drawing back; flushing completes it before the memory is read directly.
    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    // Rows are stepped by the stride, which can be larger than width × 4.
    uint32_t v = *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_.get()) +
                                                    static_cast<size_t>(x) * 4);
    uint32_t a = v >> 24;
    // A fully transparent pixel has no colour to recover, and the division below would be by zero.
    if (a == 0) return 0;
    // Undoes the premultiplication, rounding to nearest: with alpha 128 a stored 64 becomes (64 ×
    // 255 + 64) / 128 = 128. The cap keeps a channel larger than its alpha from spilling into the
    // neighbouring byte.
    auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (un((v >> 16) & 0xFF) << 16) | (un((v >> 8) & 0xFF) << 8) | un(v & 0xFF);
}

namespace {
// Cairo hands the PNG over in pieces; each is appended to the vector passed as the closure.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}
}  // namespace

std::vector<uint8_t> WidgetRendering::pngData() const {
    std::vector<uint8_t> out;
    if (cairo_surface_write_to_png_stream(surface_.get(), appendBytes, &out) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("The widget could not be encoded as PNG.");
    return out;
}

void WidgetRendering::writePNG(const std::filesystem::path& path) const {
    auto bytes = pngData();
    // The desktop host reads the picture whenever it changes: it is replaced whole, so a
    // reader never meets half of it.
    GError* error = nullptr;
    if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const char*>(bytes.data()), gssize(bytes.size()),
                                  G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
        // Frees the GError before throwing; the exception carries the path but not GLib's reason.
        g_clear_error(&error);
        throw std::runtime_error("The widget picture could not be written to " + path.string() + ".");
    }
}

// --- drawing ----------------------------------------------------------------------

namespace {
// The filling frame takes all the space offered, so the colour covers the whole widget and not
// just the area behind the content.
ViewPtr onDefaultBackground(ViewPtr content) {
    return background(fillingFrame(std::move(content)), [](const Rect& r, Context& c) {
        c.setColor(widgetBackgroundColor());
        cairo_rectangle(c.cr, r.x, r.y, r.width, r.height);
        cairo_fill(c.cr);
    });
}

// The stand-in picture of a widget waiting for content: a few grey bars and a play mark.
void paintPlaceholder(const Rect& r, Context& c, double opacity, bool withPlayMark) {
    cairo_t* cr = c.cr;
    Color grey({0.85, 0.85, 0.87, 1}, {0.28, 0.28, 0.30, 1});
    double inset = 16, bar = 12, gap = 10;
    // One gap is added because n bars need only n − 1 gaps. A height of 158 gives (158 − 32 + 10)
    // / 22 = 6.18, so 6 bars, which take 122 of the 126 points inside the insets. Too small a
    // height gives zero or less, and the loop draws nothing.
    int bars = static_cast<int>((r.height - 2 * inset + gap) / (bar + gap));
    for (int i = 0; i < bars; ++i) {
        // Widths repeat every three bars: full, 80% and 55% of the inset width.
        double width = (r.width - 2 * inset) * (i % 3 == 2 ? 0.55 : i % 3 == 1 ? 0.8 : 1.0);
        roundedRectPath(cr, Rect{r.x + inset, r.y + inset + i * (bar + gap), width, bar}, bar / 2);
        c.setColor(grey, opacity);
        cairo_fill(cr);
    }
    if (withPlayMark) {
        double cx = r.x + r.width / 2, cy = r.y + r.height / 2, size = std::min(r.width, r.height) * 0.16;
        // Filling has cleared the earlier path, so the arc starts fresh, with no line joining it
        // to the last bar. The triangle's corners lie at most about 0.8 × size from the centre,
        // inside the disc's radius of 1.3 × size.
        cairo_arc(cr, cx, cy, size * 1.3, 0, 2 * M_PI);
        c.setColor(Color(0, 0, 0, 0.55));
        cairo_fill(cr);
        cairo_move_to(cr, cx - size * 0.45, cy - size * 0.65);
        cairo_line_to(cr, cx + size * 0.7, cy);
        cairo_line_to(cr, cx - size * 0.45, cy + size * 0.65);
        cairo_close_path(cr);
        c.setColor(Color(1, 1, 1, 1));
        cairo_fill(cr);
    }
}

// Paints the base colour first, then the bars at the given opacity; the content is drawn over
// both.
ViewPtr placeholderBackground(ViewPtr content, double opacity, bool withPlayMark) {
    return background(fillingFrame(std::move(content)), [opacity, withPlayMark](const Rect& r, Context& c) {
        c.setColor(widgetBackgroundColor());
        cairo_rectangle(c.cr, r.x, r.y, r.width, r.height);
        cairo_fill(c.cr);
        paintPlaceholder(r, c, opacity, withPlayMark);
    });
}

// The layout tree together with the URL for the widget as a whole, which is set only from a list
// widget.
struct Built {
    ViewPtr view;
    std::optional<std::string> widgetURL;
};

// Chooses the tree by kind. Content that holds no list falls back to a plain message, and the
// script prompt sits over bars faded to 0.2 without the play mark, which would otherwise lie under
// the text.
Built build(const WidgetView& view, WidgetFamily family) {
    switch (view.kind()) {
    case WidgetView::Kind::content:
        if (const auto* list = view.data().list()) {
            // Element links are off in the small family: there a tap opens the widget's URL.
            return {listWidgetView(*list, family != WidgetFamily::systemSmall), widgetOpenURL(list->openURL)};
        }
        return {onDefaultBackground(plainText("Unsupported content")), std::nullopt};
    case WidgetView::Kind::error:
        return {onDefaultBackground(padding(plainText(view.errorText(), errorRed()), EdgeInsets{8, 8, 8, 8})),
                std::nullopt};
    case WidgetView::Kind::placeholder:
        return {placeholderBackground(emptyView(), 1, true), std::nullopt};
    case WidgetView::Kind::selectScript:
        return {placeholderBackground(padding(plainText(widgetSelectScriptPrompt(), std::nullopt, true),
                                              EdgeInsets{8, 8, 8, 8}),
                                      0.2, false),
                std::nullopt};
    }
    return {emptyView(), std::nullopt};
}
}  // namespace

std::string widgetSelectScriptPrompt() { return localized(Localizable::widgetSelectScript()); }

std::optional<std::string> WidgetRenderer::draw(cairo_t* cr, const WidgetView& view,
                                                const WidgetRenderOptions& options, std::vector<WidgetLink>* links) {
    WidgetSize size = widgetSize(options.family);
    // The create call returns a reference the caller owns, so it is adopted rather than counted
    // again.
    auto pango = adoptGRef(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    // Lay text out in points whatever the pixel scale, so measuring never depends on it.
    pango_cairo_context_set_resolution(pango.get(), 72);
    CairoFontOptionsPtr fontOptions(cairo_font_options_create());
    // Unhinted metrics keep glyph advances fractional instead of rounding them to whole device
    // pixels, so line widths stay proportional at every scale.
    cairo_font_options_set_hint_metrics(fontOptions.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fontOptions.get(), CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(fontOptions.get(), CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango.get(), fontOptions.get());

    Context context;
    context.cr = cr;
    context.pango = pango.get();
    context.appearance = options.appearance;
    // The clock is read at most once per drawing, so measuring and drawing share one instant in
    // the context.
    context.now = options.now.value_or(std::chrono::system_clock::now());
    context.widgetBounds = Rect{0, 0, size.width, size.height};
    context.visible = context.widgetBounds;
    context.links = links;
    // Must come before the tree is built, so building, measuring and drawing all run after the
    // moment is set.
    setDrawingMoment(context.now);

    Built built = build(view, options.family);
    // Save and restore confine the clip to this call, leaving the caller's context as it was.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.width, size.height);
    cairo_clip(cr);
    // The measured size is not used here: the root is drawn into the full widget rectangle
    // whatever it answers.
    built.view->sizeThatFits(Proposal{size.width, size.height}, context);
    built.view->draw(context.widgetBounds, context);
    cairo_restore(cr);
    return built.widgetURL;
}

WidgetRendering WidgetRenderer::render(const WidgetView& view, const WidgetRenderOptions& options) {
    WidgetSize size = widgetSize(options.family);
    // Accepts scales above 0 up to 8; anything else, NaN included, becomes 1.
    double scale = options.scale > 0 && options.scale <= 8 ? options.scale : 1;
    // The casts cut off part pixels: 155 points at scale 1.5 make 232.5, so 232 pixels.
    auto surface = adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width * scale),
                                                        static_cast<int>(size.height * scale)));
    std::vector<WidgetLink> links;
    std::optional<std::string> widgetURL;
    {
        // The inner scope releases the drawing context before the surface is flushed and moved
        // into the result. Scaling here lets the layout work in points, so the links need no
        // conversion.
        auto cr = adoptGRef(cairo_create(surface.get()));
        cairo_scale(cr.get(), scale, scale);
        widgetURL = draw(cr.get(), view, options, &links);
    }
    cairo_surface_flush(surface.get());
    return WidgetRendering(std::move(surface), std::move(links), std::move(widgetURL), size);
}

}  // namespace velmora
