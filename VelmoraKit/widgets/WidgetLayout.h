#pragma once
// The small layout engine the widget views are built on. Each view answers the size it
// wants for a proposed size (a missing dimension asks for its ideal size, an infinite
// one for its largest) and then draws itself into the rectangle its parent gives it.
// Stacks share their space out the way the widget host does: the least flexible child
// is sized first and flexible space goes to spacers last.

#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/core/WidgetCoding.h"
#include "VelmoraKit/core/WidgetGeometry.h"

#include <cairo.h>
#include <pango/pango.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct WidgetLink;

namespace layout {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

struct Proposal {
    std::optional<double> width;
    std::optional<double> height;
};

enum class Axis { horizontal, vertical };
enum class Align { start, center, end };

// Everything a view needs while measuring and drawing one widget.
struct Context {
    cairo_t* cr = nullptr;             // drawing target, in points
    PangoContext* pango = nullptr;     // text measuring at 72 dpi, so 1 unit = 1 point
    WidgetAppearance appearance = WidgetAppearance::light;
    WidgetInstant now;
    Rect widgetBounds;                 // for shapes relative to the widget's container
    Rect visible;                      // what the clips drawn in leave of the widget
    std::vector<WidgetLink>* links = nullptr;

    void setColor(const Color& color, double extraAlpha = 1) const;
};

class View {
public:
    virtual ~View() = default;
    // Measures once per distinct proposal: stacks ask their children several times
    // while sharing out space, and nested stacks would otherwise repeat that per level.
    WidgetSize sizeThatFits(const Proposal& proposal, Context& context);
    virtual void draw(const Rect& rect, Context& context) = 0;
    // An empty view takes no space and no spacing in its stack.
    virtual bool isEmpty() const { return false; }
    virtual bool isSpacer() const { return false; }

protected:
    virtual WidgetSize measure(const Proposal& proposal, Context& context) = 0;

private:
    std::vector<std::pair<Proposal, WidgetSize>> measured_;
};

using ViewPtr = std::unique_ptr<View>;

// The platform's default spacing and spacer minimum.
inline constexpr double kDefaultSpacing = 8;

ViewPtr emptyView();
// Flexible space along `axis`, at least `minLength` long; nothing across it.
ViewPtr spacer(Axis axis, double minLength = kDefaultSpacing);
ViewPtr stack(Axis axis, Align crossAlignment, double spacing, std::vector<ViewPtr> children);
// A frame of fixed width and/or height; the content is placed by the alignments.
ViewPtr fixedFrame(ViewPtr child, std::optional<double> width, std::optional<double> height, Align horizontal,
                   Align vertical);
// A frame that takes all the space offered and centres its content.
ViewPtr fillingFrame(ViewPtr child);
ViewPtr padding(ViewPtr child, EdgeInsets insets);
// Paints `background` into the view's own rectangle before drawing the content.
ViewPtr background(ViewPtr child, std::function<void(const Rect&, Context&)> paint);
// Makes the view's rectangle a tap target of `url`.
ViewPtr link(ViewPtr child, std::string url);

// Scripts may store any number. Drawing keeps every length within what a widget could
// ever show, so no value (NaN, infinity, 1e300) can hang or break the drawing.
inline constexpr double kLargestLength = 100000;
double saneLength(double value);          // NaN → 0, otherwise clamped to ±kLargestLength
double saneExtent(double value);          // as saneLength, and never negative
double saneOpacity(double value);         // NaN or infinite → 1, otherwise clamped to 0…1
Rect saneRect(const Rect& rect);
// The part two rectangles share; empty (zero width or height) where they do not meet.
Rect intersection(const Rect& a, const Rect& b);

// Path helpers shared by the element views.
void roundedRectPath(cairo_t* cr, const Rect& rect, double radius);
// Fills `rect` with a linear gradient whose points are in unit coordinates of `rect`.
void paintGradient(cairo_t* cr, const Rect& rect, const std::vector<std::pair<Color, double>>& stops,
                   WidgetPoint start, WidgetPoint end, WidgetAppearance appearance);

}  // namespace layout
}  // namespace velmora
