/*
 * Paints a script's tile as a stack of layers: the colour, the light of the chosen look, then the
 * glyph. The outline is set once as a clip, so the later layers can paint without knowing the
 * shape. Everything happens between a save and a restore, which takes the clip and the source away
 * again.
 */
#include "VelmoraKit/icons/ScriptIconTile.h"

#include "VelmoraKit/icons/IconFont.h"

#include "platform/CairoRef.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

void roundedRectangle(cairo_t* cr, double width, double height, double radius) {
    // A larger radius would make the arcs overlap: on a 40 × 20 tile a radius of 15 becomes 10,
    // and the short sides turn into half circles. Cairo joins the arcs with the straight edges.
    radius = std::min(radius, std::min(width, height) / 2);
    cairo_new_sub_path(cr);
    cairo_arc(cr, width - radius, radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, width - radius, height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, radius, height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, radius, radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void drawGlyph(cairo_t* cr, double width, double height, std::string_view glyphUnicode, double glyphSize) {
    // Without the icon font pango falls back to another face; the tile is still drawn.
    registerIconFonts();
    auto layoutRef = adoptGRef(pango_cairo_create_layout(cr));
    PangoLayout* layout = layoutRef.get();
    PangoFontDescriptionPtr font(pango_font_description_new());
    pango_font_description_set_family(font.get(), kIconFontFamily);
    // An absolute size is in device units and ignores the font resolution; pango counts in 1/1024
    // steps, so 20 pixels are passed as 20480.
    pango_font_description_set_absolute_size(font.get(), glyphSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font.get());
    pango_layout_set_text(layout, glyphUnicode.data(), int(glyphUnicode.size()));
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    // Centres the layout's logical box, not the glyph's ink: a layout 25 wide on a 45 wide tile
    // starts at 10.
    cairo_move_to(cr, (width - w) * 0.5, (height - h) * 0.5);
    pango_cairo_show_layout(cr, layout);
}

void paintLinear(cairo_t* cr, double x0, double y0, double x1, double y1, double red, double green, double blue, double from,
                 double to) {
    auto gradient = adoptGRef(cairo_pattern_create_linear(x0, y0, x1, y1));
    cairo_pattern_add_color_stop_rgba(gradient.get(), 0, red, green, blue, from);
    cairo_pattern_add_color_stop_rgba(gradient.get(), 1, red, green, blue, to);
    // The context takes its own reference to the pattern, so the local one may end with this
    // function.
    cairo_set_source(cr, gradient.get());
    cairo_paint(cr);
}

}  // namespace

ScriptIconProportions scriptIconProportions(double height) {
    // The negated test also turns NaN away. A height of 30 gives a radius of round(6.67) = 7 and a
    // glyph of round(18.75) = 19.
    if (!(height > 0)) return {};
    return {std::round(height / 45 * 10), std::round(height / 40 * 25)};
}

void drawScriptIconTile(cairo_t* cr, double width, double height, const Color::Components& color, double cornerRadius,
                        ScriptIconTileLook look, std::string_view glyphUnicode, double glyphSize) {
    // Returns before the save, so saves and restores stay paired.
    if (!(width > 0) || !(height > 0)) return;
    cairo_save(cr);
    if (cornerRadius > 0) roundedRectangle(cr, width, height, cornerRadius);
    else cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_paint(cr);

    // Past their ends the gradients keep their end stops, so each light ends where its
    // line does.
    switch (look) {
    case ScriptIconTileLook::tile:
        // The shade goes down first and the white sheen over it; swapping them would darken the
        // sheen.
        paintLinear(cr, 0.1 * width, 0, 0.9 * width, height, 0, 0, 0, 0, 0.17);
        paintLinear(cr, 0, 0, 0.45 * width, 0, 1, 1, 1, 0.08, 0);
        break;
    case ScriptIconTileLook::icon:
        paintLinear(cr, 0, 0, 0, height, 1, 1, 1, 0.1, 0);
        break;
    }

    if (glyphSize > 0 && !glyphUnicode.empty()) drawGlyph(cr, width, height, glyphUnicode, glyphSize);
    cairo_restore(cr);
}

}  // namespace velmora
