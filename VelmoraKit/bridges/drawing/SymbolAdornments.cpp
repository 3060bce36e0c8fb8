#include "VelmoraKit/bridges/drawing/SymbolAdornments.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace velmora {

namespace {

using Points = std::initializer_list<std::pair<double, double>>;

// Lines through `points` (fractions of a box of `size` at (x, y)), one path per list.
void strokePaths(cairo_t* cr, double x, double y, double size, std::initializer_list<Points> paths, double width) {
    for (const auto& points : paths) {
        bool first = true;
        for (const auto& [fx, fy] : points) {
            if (first) cairo_move_to(cr, x + fx * size, y + fy * size);
            else cairo_line_to(cr, x + fx * size, y + fy * size);
            first = false;
        }
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// The badge's mark, in the box of `size` at (x, y) around the disc's middle.
void drawBadgeMark(cairo_t* cr, SymbolBadge badge, double x, double y, double size, double width) {
    switch (badge) {
    case SymbolBadge::plus:
        strokePaths(cr, x, y, size, {{{0.5, 0.2}, {0.5, 0.8}}, {{0.2, 0.5}, {0.8, 0.5}}}, width);
        break;
    case SymbolBadge::minus:
        strokePaths(cr, x, y, size, {{{0.2, 0.5}, {0.8, 0.5}}}, width);
        break;
    case SymbolBadge::checkmark:
        strokePaths(cr, x, y, size, {{{0.2, 0.52}, {0.42, 0.74}, {0.8, 0.3}}}, width);
        break;
    case SymbolBadge::xmark:
        strokePaths(cr, x, y, size, {{{0.26, 0.26}, {0.74, 0.74}}, {{0.74, 0.26}, {0.26, 0.74}}}, width);
        break;
    case SymbolBadge::clock:
        strokePaths(cr, x, y, size, {{{0.5, 0.22}, {0.5, 0.5}, {0.72, 0.62}}}, width);
        break;
    case SymbolBadge::exclamationmark:
        strokePaths(cr, x, y, size, {{{0.5, 0.2}, {0.5, 0.56}}}, width);
        cairo_arc(cr, x + 0.5 * size, y + 0.8 * size, width * 0.6, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    case SymbolBadge::questionmark:
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + 0.5 * size, y + 0.36 * size, 0.16 * size, M_PI, M_PI * 2.35);
        cairo_line_to(cr, x + 0.5 * size, y + 0.6 * size);
        strokePaths(cr, x, y, size, {}, width);
        cairo_arc(cr, x + 0.5 * size, y + 0.8 * size, width * 0.6, 0, 2 * M_PI);
        cairo_fill(cr);
        break;
    case SymbolBadge::dot:
        break;
    }
}

// A disc of `radius` at (cx, cy) set off from the symbol by a gap of `gap`.
void discWithGap(cairo_t* cr, double cx, double cy, double radius, double gap) {
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    cairo_arc(cr, cx, cy, radius + gap, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    cairo_fill(cr);
}

}  // namespace

void drawSlash(cairo_t* cr, double x, double y, double side, double stroke) {
    const double from = side * 0.1, to = side * 0.9;
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    strokePaths(cr, x, y, 1, {{{from, from}, {to, to}}}, stroke * 3);
    cairo_restore(cr);
    strokePaths(cr, x, y, 1, {{{from, from}, {to, to}}}, stroke);
}

void drawBadge(cairo_t* cr, SymbolBadge badge, double x, double y, double side, double stroke) {
    cairo_save(cr);
    if (badge == SymbolBadge::dot) {
        // Something new: a dot on the symbol's top right corner.
        const double radius = side * 0.17;
        discWithGap(cr, x + side - radius, y + radius, radius, stroke * 1.2);
        cairo_restore(cr);
        return;
    }
    const double radius = side * 0.24;
    const double cx = x + side - radius, cy = y + side - radius;
    discWithGap(cr, cx, cy, radius, stroke);
    // The mark is a hole in the disc, so the symbol keeps one colour.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
    drawBadgeMark(cr, badge, cx - radius, cy - radius, radius * 2, std::max(stroke * 0.8, radius * 0.2));
    cairo_restore(cr);
}

}  // namespace velmora
