/*
 * Records a vector path as a list of elements and replays that list into a cairo context. The
 * methods a script calls unwrap their points and rectangles and hand them to moveTo, lineTo and
 * curveTo, which append to elements_ and keep the current point in step. Closing a subpath puts
 * that point back to where the subpath began. Coordinates are stored as given and are tested only
 * in appendTo, at replay.
 */
#include "VelmoraKit/bridges/drawing/PathBridge.h"

#include "VelmoraKit/runtime/Bridge.h"

#include <algorithm>
#include <cmath>

namespace velmora {

VELMORA_INSTALL_BRIDGE(PathBridge)

void PathBridge::declare(ClassBuilder<PathBridge>& c) {
    c.constructor()
        .method<&PathBridge::move>("move", {"point"})
        .method<&PathBridge::addLine>("addLine", {"point"})
        .method<&PathBridge::addRect>("addRect", {"rect"})
        .method<&PathBridge::addEllipse>("addEllipse", {"rect"})
        .method<&PathBridge::addRoundedRect>("addRoundedRect", {"rect", "cornerWidth", "cornerHeight"})
        .method<&PathBridge::addCurve>("addCurve", {"point", "control1", "control2"})
        .method<&PathBridge::addQuadCurve>("addQuadCurve", {"point", "control"})
        .method<&PathBridge::addLines>("addLines", {"points"})
        .method<&PathBridge::addRects>("addRects", {"rects"})
        .method<&PathBridge::closeSubpath>("closeSubpath");
}

namespace {
// The distance of a cubic Bézier's control points from the ends that best draws a
// quarter of a circle, as a fraction of the radius.
constexpr double kKappa = 0.5522847498307936;
}  // namespace

// The only place that sets subpathStart_, so the point closeSubpath returns to is that of the
// latest move, including a move that stands in for a line or curve.
void PathBridge::moveTo(WidgetPoint p) {
    elements_.push_back({Element::Kind::move, {p, {}, {}}});
    current_ = p;
    subpathStart_ = p;
}

void PathBridge::lineTo(WidgetPoint p) {
    // Without a current point a line only moves there.
    if (!current_) return moveTo(p);
    elements_.push_back({Element::Kind::line, {p, {}, {}}});
    current_ = p;
}

void PathBridge::curveTo(WidgetPoint c1, WidgetPoint c2, WidgetPoint p) {
    // With no starting point there is no curve to draw: both control points are dropped and the
    // end opens a subpath.
    if (!current_) return moveTo(p);
    elements_.push_back({Element::Kind::curve, {c1, c2, p}});
    current_ = p;
}

void PathBridge::rect(const RectBridge::Value& r) {
    // For x 10, y 20, width 30, height 40 the corners are (10,20), (40,20), (40,60), (10,60). The
    // close draws the fourth side and leaves (10,20) as the current point.
    moveTo({r.x, r.y});
    lineTo({r.x + r.width, r.y});
    lineTo({r.x + r.width, r.y + r.height});
    lineTo({r.x, r.y + r.height});
    closeSubpath();
}

void PathBridge::roundedRect(const RectBridge::Value& r, double cornerWidth, double cornerHeight) {
    // Negative corners draw square ones rather than folding the outline over itself.
    const double cw = std::max(0.0, cornerWidth), ch = std::max(0.0, cornerHeight);
    if (cw == 0 || ch == 0 || !std::isfinite(cw) || !std::isfinite(ch)) return rect(r);
    // Corners follow the rectangle's direction, so a negative extent mirrors them.
    const double sx = r.width < 0 ? -1 : 1, sy = r.height < 0 ? -1 : 1;
    const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
    // dx and dy carry the sign of the extent, kx and ky likewise. With width -100 and a corner of
    // 10, dx is -10, so the first edge runs from x0 - 10 to x1 + 10.
    const double dx = cw * sx, dy = ch * sy, kx = dx * kKappa, ky = dy * kKappa;
    moveTo({x0 + dx, y0});
    lineTo({x1 - dx, y0});
    // For a 100 by 50 rectangle at the origin with corners of 10, this goes from (90,0) to
    // (100,10) with controls near (95.52,0) and (100,4.48).
    curveTo({x1 - dx + kx, y0}, {x1, y0 + dy - ky}, {x1, y0 + dy});
    lineTo({x1, y1 - dy});
    curveTo({x1, y1 - dy + ky}, {x1 - dx + kx, y1}, {x1 - dx, y1});
    lineTo({x0 + dx, y1});
    curveTo({x0 + dx - kx, y1}, {x0, y1 - dy + ky}, {x0, y1 - dy});
    lineTo({x0, y0 + dy});
    // Ends exactly on the point of the opening move, so the close adds no visible edge.
    curveTo({x0, y0 + dy - ky}, {x0 + dx - kx, y0}, {x0 + dx, y0});
    closeSubpath();
}

void PathBridge::move(std::shared_ptr<PointBridge> point) { moveTo(point->point()); }

void PathBridge::addLine(std::shared_ptr<PointBridge> point) { lineTo(point->point()); }

void PathBridge::addRect(std::shared_ptr<RectBridge> r) { rect(r->bridgedValue()); }

void PathBridge::addEllipse(std::shared_ptr<RectBridge> r) {
    const auto& v = r->bridgedValue();
    // The radii keep the sign of the extents, which still gives the right centre: x 100 with width
    // -40 gives rx -20 and cx 80.
    const double rx = v.width / 2, ry = v.height / 2, cx = v.x + rx, cy = v.y + ry;
    const double kx = rx * kKappa, ky = ry * kKappa;
    // Starts at the middle of one side and goes round in four quarter curves; moving there first
    // keeps a line from joining the ellipse to what came before.
    moveTo({cx + rx, cy});
    curveTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    curveTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    curveTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    curveTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    closeSubpath();
}

void PathBridge::addRoundedRect(std::shared_ptr<RectBridge> r, double cornerWidth, double cornerHeight) {
    const auto& v = r->bridgedValue();
    // Bounded by half of the absolute extents, so a corner never passes the middle.
    const double cw = std::min(std::fabs(v.width) * 0.5, cornerWidth);
    // A 100 by 30 rectangle with corners of 40 gets cw 40 and ch 15. A negative corner passes
    // through here and becomes 0 in roundedRect.
    const double ch = std::min(0.5 * std::fabs(v.height), cornerHeight);
    roundedRect(v, cw, ch);
}

void PathBridge::addCurve(std::shared_ptr<PointBridge> point, std::shared_ptr<PointBridge> control1,
                          std::shared_ptr<PointBridge> control2) {
    // The script gives the end point first, curveTo takes it last; swapping them would still
    // compile.
    curveTo(control1->point(), control2->point(), point->point());
}

void PathBridge::addQuadCurve(std::shared_ptr<PointBridge> point, std::shared_ptr<PointBridge> control) {
    // Must come before current_ is dereferenced below.
    if (!current_) return moveTo(point->point());
    // The cubic curve that traces the quadratic one exactly.
    const WidgetPoint p0 = *current_, c = control->point(), p = point->point();
    // Each control lies two thirds of the way from its end to the quadratic control. From (0,0) to
    // (90,0) with control (30,60) they are (20,40) and (50,40).
    curveTo({p0.x + 2.0 / 3 * (c.x - p0.x), p0.y + 2.0 / 3 * (c.y - p0.y)},
            {p.x + 2.0 / 3 * (c.x - p.x), p.y + 2.0 / 3 * (c.y - p.y)}, p);
}

void PathBridge::addLines(std::vector<std::shared_ptr<PointBridge>> points) {
    // The first point opens a new subpath rather than joining the current one; an empty list adds
    // nothing.
    for (size_t i = 0; i < points.size(); ++i) i == 0 ? moveTo(points[i]->point()) : lineTo(points[i]->point());
}

void PathBridge::addRects(std::vector<std::shared_ptr<RectBridge>> rects) {
    for (const auto& r : rects) rect(r->bridgedValue());
}

void PathBridge::closeSubpath() {
    // Nothing has been started, so there is nothing to close.
    if (!current_) return;
    elements_.push_back({Element::Kind::close, {}});
    // A line added after closing starts from here, which matches where cairo puts its own current
    // point after closing a path.
    current_ = subpathStart_;
}

void PathBridge::appendTo(cairo_t* cr) const {
    for (const auto& e : elements_) {
        // A coordinate that is not a finite number would put the whole canvas into an
        // error state in which nothing draws any more; such an element is left out.
        const int used = e.kind == Element::Kind::curve ? 3 : e.kind == Element::Kind::close ? 0 : 1;
        bool finite = true;
        for (int i = 0; i < used; ++i) finite = finite && std::isfinite(e.points[i].x) && std::isfinite(e.points[i].y);
        // Only this element is skipped; later ones carry on from the last point cairo was given.
        if (!finite) continue;
        switch (e.kind) {
        case Element::Kind::move: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case Element::Kind::line: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        case Element::Kind::curve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            break;
        case Element::Kind::close: cairo_close_path(cr); break;
        }
    }
}

}  // namespace velmora
