#include "VelmoraKit/bridges/drawing/SymbolRenderer.h"

#include "VelmoraKit/bridges/drawing/SymbolAdornments.h"
#include "VelmoraKit/glyphs/ScriptIconGlyph.h"
#include "VelmoraKit/icons/IconFont.h"
#include "VelmoraKit/widgets/PixbufSurface.h"
#include "VelmoraKit/widgets/WidgetTextStyling.h"
#include "platform/CairoRef.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <mutex>

namespace velmora {

namespace {

constexpr double kRegularWeight = 400;
// Adwaita's symbolic icons keep one sixteenth of their side clear on every edge; glyphs,
// letters and shapes keep the same, so all symbols of a size look alike in size.
constexpr double kMargin = 1.0 / 16;
// Outlines are as thick as an Adwaita icon's strokes at its 16-pixel design size.
constexpr double kStrokeFraction = 1.3 / 16;

struct Box {
    double x, y, width, height;
    double side() const { return std::min(width, height); }
    double centerX() const { return x + width / 2; }
    double centerY() const { return y + height / 2; }
    Box inset(double by) const { return {x + by, y + by, width - 2 * by, height - 2 * by}; }
    // A box of `fraction` of this one's side, centred in it.
    Box centered(double fraction) const {
        const double s = side() * fraction;
        return {centerX() - s / 2, centerY() - s / 2, s, s};
    }
};

// A part of a symbol's square, in fractions of its side.
struct Frame {
    double x, y, width, height;
};

std::optional<std::string> adwaitaFile(const std::string& icon) {
    const std::string file = icon + "-symbolic.svg";
    std::vector<std::string> roots;
    roots.push_back(g_get_user_data_dir());
    for (const char* const* dir = g_get_system_data_dirs(); *dir; ++dir) roots.push_back(*dir);
    for (const auto& root : roots) {
        const auto scalable = std::filesystem::path(root) / "icons" / "Adwaita" / "scalable";
        std::error_code error;
        for (const auto& context : std::filesystem::directory_iterator(scalable, error)) {
            const auto candidate = context.path() / file;
            if (std::filesystem::is_regular_file(candidate, error)) return candidate.string();
        }
    }
    return std::nullopt;
}

bool drawAdwaitaIcon(cairo_t* cr, const std::string& icon, Box box) {
    auto file = adwaitaFile(icon);
    if (!file) return false;
    GErrorHolder error;
    GRef<RsvgHandle> handle = adoptGRef(rsvg_handle_new_from_file(file->c_str(), error.out()));
    if (!handle) return false;
    RsvgRectangle viewport{box.x, box.y, box.width, box.height};
    return rsvg_handle_render_document(handle.get(), cr, &viewport, error.out());
}

// SVG elements in the open icon set's 24-unit square: strokes of `stroke` pixels (the set
// draws 2 units wide), or solid. Elements may set their own fill and stroke, so a solid
// drawing can hold lines too. The set keeps its own margin.
bool drawSvgElements(cairo_t* cr, std::string_view elements, Box box, bool solid, double stroke) {
    const double units = std::clamp(stroke / (box.side() / 24), 1.0, 3.0);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" ";
    svg += solid ? "fill=\"#000\" stroke=\"none\" " : "fill=\"none\" stroke=\"#000\" ";
    svg += "stroke-linecap=\"round\" stroke-linejoin=\"round\" stroke-width=\"" + std::to_string(units) + "\">";
    svg.append(elements);
    svg += "</svg>";
    GErrorHolder error;
    GRef<RsvgHandle> handle =
        adoptGRef(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), gsize(svg.size()), error.out()));
    if (!handle) return false;
    const Box square = box.centered(1);
    RsvgRectangle viewport{square.x, square.y, square.width, square.height};
    return rsvg_handle_render_document(handle.get(), cr, &viewport, error.out());
}

// An icon of the open icon set, in its filled form when asked and it has one.
bool drawTablerIcon(cairo_t* cr, const std::string& icon, Box box, bool filled, double stroke) {
    const auto markup = SymbolCatalog::iconMarkup(icon, filled);
    if (!markup) return false;
    return drawSvgElements(cr, markup->elements, box, markup->solid, stroke);
}

GRef<cairo_surface_t> newMask(int width, int height) {
    return adoptGRef(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

// Clears what `draw` covers from `cr`'s coverage: a hole in the symbol, so it keeps one
// colour wherever it is shown.
template <typename Draw>
bool cutOut(cairo_t* cr, Draw&& draw) {
    cairo_surface_t* target = cairo_get_target(cr);
    GRef<cairo_surface_t> mask = newMask(cairo_image_surface_get_width(target), cairo_image_surface_get_height(target));
    {
        GRef<cairo_t> maskCr = adoptGRef(cairo_create(mask.get()));
        // Drawn as `cr` draws, stretched as it is.
        cairo_matrix_t matrix;
        cairo_get_matrix(cr, &matrix);
        cairo_set_matrix(maskCr.get(), &matrix);
        if (!draw(maskCr.get())) return false;
    }
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_mask_surface(cr, mask.get(), 0, 0);
    cairo_restore(cr);
    return true;
}

// A drawing of ours: "OUTLINE|FILLED^CUT". The outline is stroked; the filled form is
// solid, with what follows "^" cut out of it; a drawing without an outline is its filled
// form at every fill.
bool drawOwnDrawing(cairo_t* cr, std::string_view drawing, Box box, bool filled, double stroke) {
    const auto bar = drawing.find('|');
    const std::string_view outline = drawing.substr(0, bar);
    if (bar == std::string_view::npos || (!filled && !outline.empty())) return drawSvgElements(cr, outline, box, false, stroke);
    const std::string_view solid = drawing.substr(bar + 1);
    const auto caret = solid.find('^');
    if (!drawSvgElements(cr, solid.substr(0, caret), box, true, stroke)) return false;
    if (caret == std::string_view::npos) return true;
    return cutOut(cr, [&](cairo_t* mask) { return drawSvgElements(mask, solid.substr(caret + 1), box, true, stroke); });
}

// Shows `text` so that its ink — not its line box — fills `box` and sits in its middle:
// glyphs and letters differ too much in their side bearings and ascents to place by metrics.
bool drawTextFitted(cairo_t* cr, const char* family, PangoWeight weight, std::string_view text, Box box) {
    GRef<PangoLayout> layout = adoptGRef(pango_cairo_create_layout(cr));
    // Unhinted outlines scale evenly to any size.
    CairoFontOptionsPtr options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout.get()), options.get());
    PangoFontDescriptionPtr font(pango_font_description_new());
    pango_font_description_set_family(font.get(), family);
    pango_font_description_set_weight(font.get(), weight);
    pango_font_description_set_absolute_size(font.get(), 64.0 * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font.get());
    pango_layout_set_text(layout.get(), text.data(), int(text.size()));
    PangoRectangle ink{};
    pango_layout_get_extents(layout.get(), &ink, nullptr);
    if (ink.width <= 0 || ink.height <= 0) return false;
    const double inkWidth = double(ink.width) / PANGO_SCALE, inkHeight = double(ink.height) / PANGO_SCALE;
    const double scale = std::min(box.width / inkWidth, box.height / inkHeight);
    cairo_save(cr);
    cairo_translate(cr, box.centerX() - inkWidth * scale / 2, box.centerY() - inkHeight * scale / 2);
    cairo_scale(cr, scale, scale);
    cairo_move_to(cr, -double(ink.x) / PANGO_SCALE, -double(ink.y) / PANGO_SCALE);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
    return true;
}

bool drawIconGlyph(cairo_t* cr, const std::string& name, Box box) {
    auto glyph = ScriptIconGlyph::fromRawValue(name);
    if (!glyph || !registerIconFonts()) return false;
    return drawTextFitted(cr, kIconFontFamily, PANGO_WEIGHT_HEAVY, glyph->unicode(), box.inset(box.side() * kMargin));
}

void roundedRectangle(cairo_t* cr, Box b, double radius) {
    radius = std::min(radius, b.side() / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, b.x + b.width - radius, b.y + radius, radius, -G_PI / 2, 0);
    cairo_arc(cr, b.x + b.width - radius, b.y + b.height - radius, radius, 0, G_PI / 2);
    cairo_arc(cr, b.x + radius, b.y + b.height - radius, radius, G_PI / 2, G_PI);
    cairo_arc(cr, b.x + radius, b.y + radius, radius, G_PI, 3 * G_PI / 2);
    cairo_close_path(cr);
}

// A landscape box of `aspect` (height over width) as wide as `b`, centred in it.
Box landscape(Box b, double aspect) {
    const double height = b.width * aspect;
    return {b.x, b.centerY() - height / 2, b.width, height};
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points) {
    cairo_new_sub_path(cr);
    for (const auto& [x, y] : points) cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

// Stacked bars of haze, each row shifted against the one above.
void drawHaze(cairo_t* cr, int rows, Box b, double stroke) {
    cairo_set_line_width(cr, stroke * 1.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double inner = b.inset(stroke).height;
    for (int row = 0; row < rows; ++row) {
        const double y = b.y + stroke + inner * (row + 0.5) / rows;
        const bool shifted = row % 2;
        cairo_move_to(cr, b.x + stroke + (shifted ? b.width * 0.2 : 0), y);
        cairo_line_to(cr, b.x + b.width - stroke - (shifted ? 0 : b.width * 0.2), y);
    }
    cairo_stroke(cr);
}

// A box's point at fractions of its width and height.
std::pair<double, double> at(Box b, double fx, double fy) { return {b.x + b.width * fx, b.y + b.height * fy}; }

void strokeLines(cairo_t* cr, double stroke) {
    cairo_set_line_width(cr, stroke);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The four corners of a camera's viewfinder.
void drawViewfinder(cairo_t* cr, Box b, double stroke) {
    const double arm = b.side() * 0.28;
    for (int corner = 0; corner < 4; ++corner) {
        const double x = corner % 2 ? b.x + b.width : b.x, y = corner / 2 ? b.y + b.height : b.y;
        const double dx = corner % 2 ? -arm : arm, dy = corner / 2 ? -arm : arm;
        cairo_move_to(cr, x + dx, y);
        cairo_line_to(cr, x, y);
        cairo_line_to(cr, x, y + dy);
    }
    strokeLines(cr, stroke);
}

// A star of four curved points around (cx, cy), `radius` from its middle to a point.
void fourPointStar(cairo_t* cr, double cx, double cy, double radius) {
    const double pinch = radius * 0.12;
    cairo_new_sub_path(cr);
    cairo_move_to(cr, cx, cy - radius);
    cairo_curve_to(cr, cx + pinch, cy - pinch, cx + pinch, cy - pinch, cx + radius, cy);
    cairo_curve_to(cr, cx + pinch, cy + pinch, cx + pinch, cy + pinch, cx, cy + radius);
    cairo_curve_to(cr, cx - pinch, cy + pinch, cx - pinch, cy + pinch, cx - radius, cy);
    cairo_curve_to(cr, cx - pinch, cy - pinch, cx - pinch, cy - pinch, cx, cy - radius);
    cairo_close_path(cr);
}

// One large star and two small ones.
void drawSparkles(cairo_t* cr, Box b, bool filled, double stroke) {
    const auto [x1, y1] = at(b, 0.42, 0.58);
    const auto [x2, y2] = at(b, 0.80, 0.20);
    const auto [x3, y3] = at(b, 0.84, 0.72);
    fourPointStar(cr, x1, y1, b.side() * 0.40);
    fourPointStar(cr, x2, y2, b.side() * 0.18);
    fourPointStar(cr, x3, y3, b.side() * 0.13);
    cairo_set_line_width(cr, stroke);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (filled) cairo_fill_preserve(cr);
    cairo_stroke(cr);
}

// A storm's eye with two arms sweeping out of it, each the other turned half a turn.
void drawHurricane(cairo_t* cr, Box b, double stroke) {
    const double s = b.side(), cx = b.centerX(), cy = b.centerY(), eye = s * 0.15;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, eye, 0, 2 * G_PI);
    for (double turn : {1.0, -1.0}) {
        cairo_move_to(cr, cx - turn * eye, cy);
        cairo_curve_to(cr, cx - turn * eye, cy - turn * s * 0.32, cx - turn * s * 0.05, cy - turn * s * 0.44, cx + turn * s * 0.34,
                       cy - turn * s * 0.42);
    }
    strokeLines(cr, stroke * 1.3);
}

// Two axes and a line across them that rises (or falls) from left to right.
void drawTrend(cairo_t* cr, Box b, bool rising, double stroke) {
    const Box inner = b.inset(stroke / 2);
    cairo_move_to(cr, inner.x, inner.y);
    cairo_line_to(cr, inner.x, inner.y + inner.height);
    cairo_line_to(cr, inner.x + inner.width, inner.y + inner.height);
    const std::pair<double, double> rise[] = {{0.2, 0.72}, {0.42, 0.45}, {0.6, 0.58}, {0.92, 0.12}};
    for (size_t i = 0; i < std::size(rise); ++i) {
        const auto [x, y] = at(inner, rise[i].first, rising ? rise[i].second : 0.84 - rise[i].second);
        if (i == 0) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
    }
    strokeLines(cr, stroke);
}

// A heart above two lines of text.
void drawHeartText(cairo_t* cr, Box b, double stroke) {
    const double s = b.side(), cx = b.centerX(), lobe = s * 0.15, top = b.y + s * 0.22;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - lobe * 0.95, top, lobe, G_PI * 0.75, G_PI * 2);
    cairo_arc(cr, cx + lobe * 0.95, top, lobe, G_PI, G_PI * 2.25);
    cairo_line_to(cr, cx, top + lobe * 2.3);
    cairo_close_path(cr);
    cairo_fill(cr);
    for (double y : {0.74, 0.92}) {
        cairo_move_to(cr, b.x + s * 0.12, b.y + s * y);
        cairo_line_to(cr, b.x + b.width - s * 0.12, b.y + s * y);
    }
    // The symbol's stroke is measured on the whole symbol: in the smaller box inside a
    // square it would close the gap between the lines.
    strokeLines(cr, std::min(stroke * 1.2, s * 0.11));
}

// `columns` × `rows` small rounded squares with gaps between them; the highlighted one
// (or with `filled` all of them) solid.
void drawGrid(cairo_t* cr, const DrawnShapeSpec& grid, Box b, bool filled, double stroke) {
    const double gap = b.side() * (grid.columns > 2 ? 0.1 : 0.14);
    const double cellWidth = (b.width - gap * (grid.columns - 1)) / grid.columns;
    const double cellHeight = (b.height - gap * (grid.rows - 1)) / grid.rows;
    const double cellStroke = std::min(stroke, cellWidth * 0.3);
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column) {
            const Box cell{b.x + column * (cellWidth + gap), b.y + row * (cellHeight + gap), cellWidth, cellHeight};
            const bool solid = filled || grid.highlighted == row * grid.columns + column;
            roundedRectangle(cr, solid ? cell : cell.inset(cellStroke / 2), cell.side() * 0.22);
            if (solid) {
                cairo_fill(cr);
            } else {
                cairo_set_line_width(cr, cellStroke);
                cairo_stroke(cr);
            }
        }
}

// A rounded rectangle split by lines into `columns` × `rows` cells; filled, a solid
// rectangle with the lines cut out of it.
void drawSplit(cairo_t* cr, const DrawnShapeSpec& split, Box b, bool filled, double stroke) {
    const Box r = landscape(b, 0.78);
    roundedRectangle(cr, r, b.side() * 0.12);
    if (filled) {
        cairo_set_line_width(cr, stroke);
        cairo_fill_preserve(cr);
        cairo_stroke(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    }
    // Cut lines stop short of the border, so it stays whole.
    const Box ends = filled ? r.inset(stroke * 1.5) : r;
    for (int column = 1; column < split.columns; ++column) {
        const double x = r.x + r.width * column / split.columns;
        cairo_move_to(cr, x, ends.y);
        cairo_line_to(cr, x, ends.y + ends.height);
    }
    for (int row = 1; row < split.rows; ++row) {
        const double y = r.y + r.height * row / split.rows;
        cairo_move_to(cr, ends.x, y);
        cairo_line_to(cr, ends.x + ends.width, y);
    }
    strokeLines(cr, stroke);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// The shapes of our own, outlined or filled.
bool drawShape(cairo_t* cr, const DrawnShapeSpec& spec, Box box, bool filled, double stroke) {
    const Box area = box.inset(box.side() * kMargin);
    // The outline's outer edge is where the filled shape's edge is.
    const Box b = area.inset(stroke / 2);
    switch (spec.shape) {
    case DrawnShape::viewfinder:
        drawViewfinder(cr, b, stroke);
        return true;
    case DrawnShape::sparkles:
        drawSparkles(cr, b, filled, stroke);
        return true;
    case DrawnShape::hurricane:
        drawHurricane(cr, b, stroke);
        return true;
    case DrawnShape::trendUp:
    case DrawnShape::trendDown:
        drawTrend(cr, b, spec.shape == DrawnShape::trendUp, stroke);
        return true;
    case DrawnShape::heartText:
        drawHeartText(cr, area, stroke);
        return true;
    case DrawnShape::haze:
        drawHaze(cr, spec.rows, area, stroke);
        return true;
    case DrawnShape::grid:
        drawGrid(cr, spec, area.centered(0.9), filled, stroke);
        return true;
    case DrawnShape::split:
        drawSplit(cr, spec, b, filled, stroke);
        return true;
    case DrawnShape::circle:
        cairo_new_sub_path(cr);
        cairo_arc(cr, b.centerX(), b.centerY(), b.side() / 2, 0, 2 * G_PI);
        break;
    case DrawnShape::square:
        roundedRectangle(cr, b.centered(1), b.side() * 0.2);
        break;
    case DrawnShape::rectangle:
        roundedRectangle(cr, landscape(b, 0.7), b.side() * 0.12);
        break;
    case DrawnShape::capsule: {
        const Box c = landscape(b, 0.55);
        roundedRectangle(cr, c, c.height / 2);
        break;
    }
    case DrawnShape::triangle: {
        const double height = b.width * std::sqrt(3.0) / 2, top = b.centerY() - height / 2;
        polygon(cr, {{b.centerX(), top}, {b.x + b.width, top + height}, {b.x, top + height}});
        break;
    }
    case DrawnShape::diamond:
        polygon(cr, {{b.centerX(), b.y}, {b.x + b.width, b.centerY()}, {b.centerX(), b.y + b.height}, {b.x, b.centerY()}});
        break;
    case DrawnShape::seal: {
        // A rosette of sixteen points.
        constexpr int kPoints = 16;
        cairo_new_sub_path(cr);
        for (int i = 0; i < 2 * kPoints; ++i) {
            const double radius = b.side() / 2 * (i % 2 ? 0.86 : 1.0), angle = G_PI * i / kPoints;
            cairo_line_to(cr, b.centerX() + radius * std::sin(angle), b.centerY() - radius * std::cos(angle));
        }
        cairo_close_path(cr);
        break;
    }
    }
    cairo_set_line_width(cr, stroke);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (filled) cairo_fill_preserve(cr);
    cairo_stroke(cr);
    return true;
}

bool drawMark(cairo_t* cr, const SymbolSource& source, Box box, bool filled, double stroke) {
    switch (source.kind) {
    case SymbolSource::Kind::tabler:
        return drawTablerIcon(cr, source.reference, box, filled, stroke);
    case SymbolSource::Kind::svg:
        return drawOwnDrawing(cr, source.reference, box, filled, stroke);
    case SymbolSource::Kind::adwaita:
        return drawAdwaitaIcon(cr, source.reference, box);
    case SymbolSource::Kind::iconFont:
        return drawIconGlyph(cr, source.reference, box);
    case SymbolSource::Kind::drawn:
        return drawShape(cr, source.shape, box, filled, stroke);
    case SymbolSource::Kind::text:
        return drawTextFitted(cr, kSystemFontFamily, PANGO_WEIGHT_BOLD, source.reference, box.inset(box.side() * kMargin));
    }
    return false;
}

// How much of an enclosure's side its mark takes: what fits inside the shape's outline.
double markFraction(DrawnShape enclosure, const SymbolSource& mark) {
    const double fraction = [&] {
        switch (enclosure) {
        case DrawnShape::square: return 0.56;
        case DrawnShape::rectangle: return 0.46;
        case DrawnShape::capsule: return 0.4;
        case DrawnShape::viewfinder: return 0.5;
        default: return 0.52;
        }
    }();
    // The open icon set keeps a sixth of its square clear around its pictures.
    const bool ownMargin = mark.kind == SymbolSource::Kind::tabler || mark.kind == SymbolSource::Kind::svg;
    return ownMargin ? fraction * 1.25 : fraction;
}

// Draws `front` (given the box it is to fill) into the lower left part of `box`, over a
// copy of `shape` standing behind it up and to the right; the copy is cleared around
// where the front stands, so the two read apart.
template <typename Front>
bool drawOverBackdrop(cairo_t* cr, DrawnShape shape, Box box, bool filled, double stroke, Front&& front) {
    const double side = box.side() * 0.8, shift = box.side() - side;
    const Box back{box.x + shift, box.y, side, side}, ahead{box.x, box.y + shift, side, side};
    if (!drawShape(cr, DrawnShapeSpec{shape}, back, filled, stroke)) return false;
    cutOut(cr, [&](cairo_t* mask) { return drawShape(mask, DrawnShapeSpec{shape}, ahead.inset(-stroke * 1.5), true, stroke); });
    return front(ahead);
}

// The symbol's coverage without its slash and badge: the mark, or the enclosure with
// the mark inside it (cut out of it when it is filled), over its backdrop if it has one.
bool drawBody(cairo_t* cr, const SymbolRecipe& recipe, Box whole, double stroke) {
    // The mark in `box`, over the backdrop when that stands behind the mark.
    auto mark = [&](cairo_t* target, Box box, bool filled) {
        auto plain = [&](Box b) { return drawMark(target, recipe.mark, b, filled, stroke); };
        if (recipe.backdrop && (recipe.backdropInside || !recipe.enclosure))
            return drawOverBackdrop(target, *recipe.backdrop, box, filled, stroke, plain);
        return plain(box);
    };
    auto body = [&](Box box) {
        if (!recipe.enclosure) return mark(cr, box, recipe.filled);
        if (!drawShape(cr, DrawnShapeSpec{*recipe.enclosure}, box, recipe.filled, stroke)) return false;
        const Box inner = box.centered(markFraction(*recipe.enclosure, recipe.mark));
        // A viewfinder's corners hold nothing to cut a mark out of: the filled mark stands in it.
        if (!recipe.filled || *recipe.enclosure == DrawnShape::viewfinder) return mark(cr, inner, recipe.filled);
        // In a filled shape the mark is a hole, so the symbol keeps one colour.
        return cutOut(cr, [&](cairo_t* hole) { return mark(hole, inner, false); });
    };
    if (recipe.backdrop && recipe.enclosure && !recipe.backdropInside)
        return drawOverBackdrop(cr, *recipe.backdrop, whole, recipe.filled, stroke, body);
    return body(whole);
}

// The symbol's coverage: its alpha is the ink. `whole` is the square the symbol fills, in
// the pixels of a `width` × `height` picture that may show only part of it, and that
// stretches it by `stretchX` and `stretchY`. Every length is a fraction of the square's
// side, so the symbol looks the same at every pixel size.
std::optional<GRef<cairo_surface_t>> drawCoverage(const SymbolRecipe& recipe, Box whole, int width, int height,
                                                  double stretchX = 1, double stretchY = 1) {
    GRef<cairo_surface_t> coverage = newMask(width, height);
    GRef<cairo_t> cr = adoptGRef(cairo_create(coverage.get()));
    cairo_scale(cr.get(), stretchX, stretchY);
    const double stroke = whole.side() * kStrokeFraction;
    if (!drawBody(cr.get(), recipe, whole, stroke)) return std::nullopt;
    const Box area = whole.inset(whole.side() * kMargin);
    if (recipe.slash) drawSlash(cr.get(), area.x, area.y, area.side(), stroke);
    if (recipe.badge) drawBadge(cr.get(), *recipe.badge, area.x, area.y, area.side(), stroke);
    return coverage;
}

// A picture this close to square keeps the whole square: it sits where every square
// symbol sits, and symbols in a row keep one size.
constexpr double kSquareEnough = 0.9;
// The default size of a symbol, in points.
constexpr double kProportionSteps = 17;

// The part of the symbol's square its picture takes, in fractions of the side: along its
// longer side the whole square, across it what holds the ink with the margin the longer
// side leaves, so a battery is a wide picture, a standing figure a tall one and a sun a
// square one.
Frame pictureFrame(const SymbolRecipe& recipe) {
    constexpr int kSide = 96;
    constexpr Frame kWhole{0, 0, 1, 1};
    auto coverage = drawCoverage(recipe, Box{0, 0, kSide, kSide}, kSide, kSide);
    if (!coverage) return kWhole;
    cairo_surface_flush(coverage->get());
    const unsigned char* data = cairo_image_surface_get_data(coverage->get());
    const int stride = cairo_image_surface_get_stride(coverage->get());
    // Faint icons are made solid later: the ink is what stands out of the faintest edge.
    unsigned strongest = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            strongest = std::max(strongest, unsigned(reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride)[x] >> 24));
    int left = kSide, top = kSide, right = 0, bottom = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if ((reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride)[x] >> 24) * 8 > strongest) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    if (right <= left || bottom <= top) return kWhole;
    const bool wide = right - left >= bottom - top;
    const int start = wide ? top : left, end = wide ? bottom : right;
    const int margin = wide ? std::min(left, kSide - right) : std::min(top, kSide - bottom);
    // Centred where the square's middle is, so the picture sits as it does in the square
    // (a badge in its corner, a symbol and its filled form alike).
    const double middle = kSide / 2.0;
    double length = std::min<double>(kSide, 2 * std::max(middle - (start - margin), end + margin - middle));
    if (length >= kSquareEnough * kSide) return kWhole;
    // In whole points of the default size, so the image of that size has the picture's
    // proportions exactly and every other size has the same ones.
    length = std::ceil(length / kSide * kProportionSteps) / kProportionSteps * kSide;
    const double from = (middle - length / 2) / kSide;
    return wide ? Frame{0, from, 1, length / kSide} : Frame{from, 0, length / kSide, 1};
}

// The symbol's picture (its `frame` of the square) as a black template of `width` ×
// `height` pixels, stretched to them when their proportions are not the picture's, as
// any picture drawn into a rectangle is: drawn at those pixels, so it stays sharp.
GRef<GdkPixbuf> rasterize(const SymbolRecipe& recipe, const Frame& frame, int width, int height, double weight) {
    // The square's side in pixels across and down; drawn at their mean and stretched to each.
    const double sideX = width / frame.width, sideY = height / frame.height, side = std::sqrt(sideX * sideY);
    auto shape = drawCoverage(recipe, Box{-frame.x * side, -frame.y * side, side, side}, width, height, sideX / side, sideY / side);
    if (!shape) return nullptr;
    cairo_surface_flush(shape->get());
    GRef<cairo_surface_t> result = newMask(width, height);
    {
        GRef<cairo_t> cr = adoptGRef(cairo_create(result.get()));
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        // Heavier weights thicken the strokes by stamping the shape around a small circle.
        const double radius = weight > kRegularWeight ? (weight - kRegularWeight) / 500.0 * side * 0.025 : 0;
        const int stamps = radius > 0 ? 8 : 0;
        cairo_mask_surface(cr.get(), shape->get(), 0, 0);
        for (int i = 0; i < stamps; ++i) {
            const double angle = 2 * G_PI * i / stamps;
            cairo_mask_surface(cr.get(), shape->get(), radius * std::cos(angle), radius * std::sin(angle));
        }
    }
    cairo_surface_flush(result.get());

    GRef<GdkPixbuf> pixbuf = adoptGRef(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    if (!pixbuf) return nullptr;
    const unsigned char* in = cairo_image_surface_get_data(result.get());
    const int inStride = cairo_image_surface_get_stride(result.get()), outStride = gdk_pixbuf_get_rowstride(pixbuf.get());
    guchar* out = gdk_pixbuf_get_pixels(pixbuf.get());
    // Some icons are drawn faint on purpose (an empty star); a symbol is solid black,
    // so the strongest coverage of the icon becomes full.
    unsigned strongest = 0;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(in + std::ptrdiff_t(y) * inStride);
        for (int x = 0; x < width; ++x) strongest = std::max(strongest, unsigned(row[x] >> 24));
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(in + std::ptrdiff_t(y) * inStride);
        for (int x = 0; x < width; ++x) {
            guchar* o = out + std::ptrdiff_t(y) * outStride + 4 * x;
            o[0] = o[1] = o[2] = 0;
            const unsigned alpha = row[x] >> 24;
            o[3] = guchar(strongest ? std::min(255u, (alpha * 255 + strongest / 2) / strongest) : 0);
        }
    }
    return pixbuf;
}

// The last few sizes a symbol was drawn at: a widget that redraws each second for a
// running timer shows its symbols at the same size every time. Only drawings of widget
// and table sizes are kept: one of a large canvas is drawn once, and would hold
// megabytes for as long as the image lives.
class RedrawnSizes {
public:
    GRef<GdkPixbuf> find(int width, int height) {
        std::lock_guard lock(mutex_);
        for (const auto& kept : kept_)
            if (kept.width == width && kept.height == height) return kept.pixels;
        return nullptr;
    }
    void keep(int width, int height, GRef<GdkPixbuf> pixels) {
        if (int64_t(width) * height > kLargestKeptPixels) return;
        std::lock_guard lock(mutex_);
        if (kept_.size() == kKept) kept_.pop_front();
        kept_.push_back({width, height, std::move(pixels)});
    }

private:
    static constexpr size_t kKept = 4;
    static constexpr int64_t kLargestKeptPixels = 512 * 512;
    struct Kept {
        int width, height;
        GRef<GdkPixbuf> pixels;
    };
    std::mutex mutex_;
    std::deque<Kept> kept_;
};

}  // namespace

std::optional<platform::PlatformImage> renderSymbol(const SymbolRecipe& recipe, double pointSize, double weight) {
    // Bounded before rounding: a size past what an integer holds has no rounded value.
    const double side = std::round(std::clamp(pointSize, 1.0, 1024.0));
    const Frame frame = pictureFrame(recipe);
    const int width = std::max(1, int(std::lround(side * frame.width)));
    const int height = std::max(1, int(std::lround(side * frame.height)));
    GRef<GdkPixbuf> pixels = rasterize(recipe, frame, width, height, weight);
    if (!pixels) return std::nullopt;
    auto sizes = std::make_shared<RedrawnSizes>();
    return platform::PlatformImage::drawn(
        pixels.get(), 1.0, [recipe, frame, weight, sizes](int width, int height) -> GRef<GdkPixbuf> {
            if (width < 1 || height < 1 || width > kLargestRedrawDimension || height > kLargestRedrawDimension)
                return nullptr;
            if (auto kept = sizes->find(width, height)) return kept;
            GRef<GdkPixbuf> drawn = rasterize(recipe, frame, width, height, weight);
            if (drawn) sizes->keep(width, height, drawn);
            return drawn;
        });
}

}  // namespace velmora
