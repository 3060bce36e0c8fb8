/*
 * Builds the script's Size, Point and Rect objects and registers their constructors and
 * properties. Each object keeps its numbers in one array that scripts also read directly, so a
 * setter has to write into that array for a change to show. Rect sends its writes through rebuild,
 * which stores exactly what it is given; the setters decide which extents lose their sign first.
 * Points and sizes that a Rect hands out are new objects, so changing one leaves the rectangle as
 * it was until it is assigned back.
 */
#include "VelmoraKit/bridges/GeometryBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

#include <cmath>

namespace velmora {

namespace {
// Constructor arguments: every one is read, and of several that are no number the
// last one's error is the one the script sees.
template <typename... Numbers>
void raiseLastMismatch(const Numbers&... numbers) {
    // The comma fold runs left to right and a good value leaves last as it was: with x bad, y good
    // and width bad, the error raised is width's.
    std::exception_ptr last;
    ((last = numbers.hasValue() ? last : numbers.error()), ...);
    if (last) std::rethrow_exception(last);
}
}  // namespace

// --- Size -------------------------------------------------------------------------

std::shared_ptr<SizeBridge> SizeBridge::make(double width, double height) {
    auto s = std::make_shared<SizeBridge>();
    s->values_ = {width, height};
    return s;
}

std::shared_ptr<SizeBridge> SizeBridge::construct(OrRaiseLater<double> width, OrRaiseLater<double> height) {
    // Has to come before the dereferences below: past this line both arguments hold numbers.
    raiseLastMismatch(width, height);
    return make(*width, *height);
}

void SizeBridge::declare(ClassBuilder<SizeBridge>& c) {
    // The constructor raises on a value that is no number, while the property setters keep the old
    // number instead.
    c.constructor<&SizeBridge::construct>({"width", "height"})
        .property<&SizeBridge::width, &SizeBridge::setWidth>("width")
        .property<&SizeBridge::height, &SizeBridge::setHeight>("height");
}

// --- Point ------------------------------------------------------------------------

std::shared_ptr<PointBridge> PointBridge::make(double x, double y) {
    auto p = std::make_shared<PointBridge>();
    p->values_ = {x, y};
    return p;
}

std::shared_ptr<PointBridge> PointBridge::construct(OrRaiseLater<double> x, OrRaiseLater<double> y) {
    raiseLastMismatch(x, y);
    return make(*x, *y);
}

void PointBridge::declare(ClassBuilder<PointBridge>& c) {
    c.constructor<&PointBridge::construct>({"x", "y"})
        .property<&PointBridge::x, &PointBridge::setX>("x")
        .property<&PointBridge::y, &PointBridge::setY>("y");
}

// --- Rect -------------------------------------------------------------------------

std::shared_ptr<RectBridge> RectBridge::make(Value value) {
    auto r = std::make_shared<RectBridge>();
    // Signs are kept here: a rectangle made with width -4 reports width -4 until another part is
    // written.
    r->rebuild(value.x, value.y, value.width, value.height);
    return r;
}

std::shared_ptr<RectBridge> RectBridge::construct(OrRaiseLater<double> x, OrRaiseLater<double> y, OrRaiseLater<double> width,
                                                  OrRaiseLater<double> height) {
    raiseLastMismatch(x, y, width, height);
    return make({*x, *y, *width, *height});
}

// A negative extent reaches back from the origin: x 10 and width -4 give minX 6 and maxX 10. With
// width 0 both equal x.
double RectBridge::minX() const { return width() < 0 ? x() + width() : x(); }
double RectBridge::minY() const { return height() < 0 ? y() + height() : y(); }
double RectBridge::maxX() const { return width() > 0 ? x() + width() : x(); }
double RectBridge::maxY() const { return height() > 0 ? y() + height() : y(); }

// Writing a coordinate makes both extents non-negative but does not shift the origin to make up
// for it: after setY, x 10 and width -4 become x 10 and width 4.
void RectBridge::setX(double v) { rebuild(v, y(), std::fabs(width()), std::fabs(height())); }
void RectBridge::setY(double v) { rebuild(x(), v, std::fabs(width()), std::fabs(height())); }
// The extent being written keeps its sign; only the other one is made non-negative.
void RectBridge::setWidth(double v) { rebuild(x(), y(), v, std::fabs(height())); }
void RectBridge::setHeight(double v) { rebuild(x(), y(), std::fabs(width()), v); }

std::shared_ptr<PointBridge> RectBridge::origin() const { return PointBridge::make(x(), y()); }

void RectBridge::setOrigin(OrRaiseLater<std::shared_ptr<PointBridge>> point) {
    // Not a Point: the rebuild runs with the stored origin, and the error is raised.
    const auto given = point.valueOr(nullptr);
    const double newX = given ? given->x() : x(), newY = given ? given->y() : y();
    rebuild(newX, newY, std::fabs(width()), std::fabs(height()));
    // Comes last, so the extents are already stored non-negative when the error reaches the
    // script.
    point.raise();
}

std::shared_ptr<SizeBridge> RectBridge::size() const { return SizeBridge::make(width(), height()); }

// Both extents are replaced, so neither goes through fabs and negative ones are stored as given.
void RectBridge::setSize(std::shared_ptr<SizeBridge> size) { rebuild(x(), y(), size->width(), size->height()); }

void RectBridge::declare(ClassBuilder<RectBridge>& c) {
    // The four edges have no setter because they are worked out from the stored numbers on each
    // read.
    c.constructor<&RectBridge::construct>({"x", "y", "width", "height"})
        .property<&RectBridge::minX>("minX")
        .property<&RectBridge::minY>("minY")
        .property<&RectBridge::maxX>("maxX")
        .property<&RectBridge::maxY>("maxY")
        .property<&RectBridge::x, &RectBridge::setX>("x")
        .property<&RectBridge::y, &RectBridge::setY>("y")
        .property<&RectBridge::width, &RectBridge::setWidth>("width")
        .property<&RectBridge::height, &RectBridge::setHeight>("height")
        .property<&RectBridge::origin, &RectBridge::setOrigin>("origin")
        .property<&RectBridge::size, &RectBridge::setSize>("size");
}

VELMORA_INSTALL_BRIDGE(SizeBridge)
VELMORA_INSTALL_BRIDGE(PointBridge)
VELMORA_INSTALL_BRIDGE(RectBridge)

}  // namespace velmora
