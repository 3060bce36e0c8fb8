#pragma once
// The script's small geometry values: Size, Point and Rect.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/core/WidgetGeometry.h"

#include <memory>

namespace velmora {

class SizeBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(SizeBridge)
public:
    static std::shared_ptr<SizeBridge> make(double width, double height);
    static std::shared_ptr<SizeBridge> construct(CallContext& call);

    double width() const { return width_; }
    double height() const { return height_; }
    // Values that are not numbers are dropped without an error.
    void setWidth(Lenient<double> width) {
        if (width) width_ = *width;
    }
    void setHeight(Lenient<double> height) {
        if (height) height_ = *height;
    }

    static void declare(ClassBuilder<SizeBridge>& c);

    double width_ = 0;
    double height_ = 0;
};

class PointBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(PointBridge)
public:
    static std::shared_ptr<PointBridge> make(double x, double y);
    static std::shared_ptr<PointBridge> construct(CallContext& call);

    double x() const { return x_; }
    double y() const { return y_; }
    void setX(Lenient<double> x) {
        if (x) x_ = *x;
    }
    void setY(Lenient<double> y) {
        if (y) y_ = *y;
    }
    WidgetPoint point() const { return {x_, y_}; }

    static void declare(ClassBuilder<PointBridge>& c);

    double x_ = 0;
    double y_ = 0;
};

class RectBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(RectBridge)
public:
    struct Value {
        double x = 0, y = 0, width = 0, height = 0;
    };
    static std::shared_ptr<RectBridge> make(Value value);
    static std::shared_ptr<RectBridge> construct(CallContext& call);

    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double x() const { return value_.x; }
    double y() const { return value_.y; }
    double width() const { return value_.width; }
    double height() const { return value_.height; }
    void setX(double v);
    void setY(double v);
    void setWidth(double v);
    void setHeight(double v);
    std::shared_ptr<PointBridge> origin() const;
    void setOrigin(CallContext& call);
    std::shared_ptr<SizeBridge> size() const;
    void setSize(CallContext& call);

    const Value& bridgedValue() const { return value_; }

    static void declare(ClassBuilder<RectBridge>& c);

private:
    // Writing one part stores the others standardized: extents become non-negative.
    void rebuild(double x, double y, double width, double height) { value_ = {x, y, width, height}; }
    Value value_;
};

}  // namespace velmora
