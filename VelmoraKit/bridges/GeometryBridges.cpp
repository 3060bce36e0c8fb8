#include "VelmoraKit/bridges/GeometryBridges.h"

#include "VelmoraKit/runtime/Bridge.h"

#include <cmath>

namespace velmora {

namespace {
// Constructor arguments: a non-number raises the type error and counts as 0.
double numberArgument(CallContext& call, size_t index) {
    return typeCheckArgument<double>(call.argument(index)).value_or(0);
}
}  // namespace

// --- Size -------------------------------------------------------------------------

std::shared_ptr<SizeBridge> SizeBridge::make(double width, double height) {
    auto s = std::make_shared<SizeBridge>();
    s->values_ = {width, height};
    return s;
}

std::shared_ptr<SizeBridge> SizeBridge::construct(CallContext& call) {
    double width = numberArgument(call, 0);
    double height = numberArgument(call, 1);
    return make(width, height);
}

void SizeBridge::declare(ClassBuilder<SizeBridge>& c) {
    c.constructor<&SizeBridge::construct>({"width: number", "height: number"})
        .property<&SizeBridge::width, &SizeBridge::setWidth>("width")
        .property<&SizeBridge::height, &SizeBridge::setHeight>("height");
}

// --- Point ------------------------------------------------------------------------

std::shared_ptr<PointBridge> PointBridge::make(double x, double y) {
    auto p = std::make_shared<PointBridge>();
    p->values_ = {x, y};
    return p;
}

std::shared_ptr<PointBridge> PointBridge::construct(CallContext& call) {
    double x = numberArgument(call, 0);
    double y = numberArgument(call, 1);
    return make(x, y);
}

void PointBridge::declare(ClassBuilder<PointBridge>& c) {
    c.constructor<&PointBridge::construct>({"x: number", "y: number"})
        .property<&PointBridge::x, &PointBridge::setX>("x")
        .property<&PointBridge::y, &PointBridge::setY>("y");
}

// --- Rect -------------------------------------------------------------------------

std::shared_ptr<RectBridge> RectBridge::make(Value value) {
    auto r = std::make_shared<RectBridge>();
    r->rebuild(value.x, value.y, value.width, value.height);
    return r;
}

std::shared_ptr<RectBridge> RectBridge::construct(CallContext& call) {
    Value v;
    v.x = numberArgument(call, 0);
    v.y = numberArgument(call, 1);
    v.width = numberArgument(call, 2);
    v.height = numberArgument(call, 3);
    return make(v);
}

double RectBridge::minX() const { return width() < 0 ? x() + width() : x(); }
double RectBridge::minY() const { return height() < 0 ? y() + height() : y(); }
double RectBridge::maxX() const { return width() > 0 ? x() + width() : x(); }
double RectBridge::maxY() const { return height() > 0 ? y() + height() : y(); }

void RectBridge::setX(double v) { rebuild(v, y(), std::fabs(width()), std::fabs(height())); }
void RectBridge::setY(double v) { rebuild(x(), v, std::fabs(width()), std::fabs(height())); }
void RectBridge::setWidth(double v) { rebuild(x(), y(), v, std::fabs(height())); }
void RectBridge::setHeight(double v) { rebuild(x(), y(), std::fabs(width()), v); }

std::shared_ptr<PointBridge> RectBridge::origin() const { return PointBridge::make(x(), y()); }

void RectBridge::setOrigin(CallContext& call) {
    // Not a Point: the error is raised and the rebuild runs with the stored origin.
    auto point = typeCheckArgument<std::shared_ptr<PointBridge>>(call.argument(0));
    const double newX = point ? (*point)->x() : x(), newY = point ? (*point)->y() : y();
    rebuild(newX, newY, std::fabs(width()), std::fabs(height()));
}

std::shared_ptr<SizeBridge> RectBridge::size() const { return SizeBridge::make(width(), height()); }

void RectBridge::setSize(CallContext& call) {
    auto size = typeCheckArgument<std::shared_ptr<SizeBridge>>(call.argument(0));
    if (!size) return;
    rebuild(x(), y(), (*size)->width(), (*size)->height());
}

void RectBridge::declare(ClassBuilder<RectBridge>& c) {
    c.constructor<&RectBridge::construct>({"x: number", "y: number", "width: number", "height: number"})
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
