#pragma once
// The script's small geometry values: Size, Point and Rect.

#include "VelmoraKit/runtime/ClassBuilder.h"
#include "VelmoraKit/core/WidgetGeometry.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>

namespace velmora {

class SizeBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(SizeBridge)
public:
    static std::shared_ptr<SizeBridge> make(double width, double height);
    static std::shared_ptr<SizeBridge> construct(OrRaiseLater<double> width, OrRaiseLater<double> height);

    double width() const { return values_[0]; }
    double height() const { return values_[1]; }
    // Values that are not numbers are dropped without an error.
    void setWidth(Lenient<double> width) {
        if (width) values_[0] = *width;
    }
    void setHeight(Lenient<double> height) {
        if (height) values_[1] = *height;
    }

    // Scripts read width and height straight from these numbers (ClassBuilder's
    // HasPropertyValues).
    static constexpr std::array<std::string_view, 2> valueProperties{"width", "height"};
    std::span<double> propertyValues() { return values_; }

    static void declare(ClassBuilder<SizeBridge>& c);

private:
    std::array<double, 2> values_{};
};

class PointBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(PointBridge)
public:
    static std::shared_ptr<PointBridge> make(double x, double y);
    static std::shared_ptr<PointBridge> construct(OrRaiseLater<double> x, OrRaiseLater<double> y);

    double x() const { return values_[0]; }
    double y() const { return values_[1]; }
    void setX(Lenient<double> x) {
        if (x) values_[0] = *x;
    }
    void setY(Lenient<double> y) {
        if (y) values_[1] = *y;
    }
    WidgetPoint point() const { return {x(), y()}; }

    // Scripts read x and y straight from these numbers (ClassBuilder's HasPropertyValues).
    static constexpr std::array<std::string_view, 2> valueProperties{"x", "y"};
    std::span<double> propertyValues() { return values_; }

    static void declare(ClassBuilder<PointBridge>& c);

private:
    std::array<double, 2> values_{};
};

class RectBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(RectBridge)
public:
    struct Value {
        double x = 0, y = 0, width = 0, height = 0;
    };
    static std::shared_ptr<RectBridge> make(Value value);
    static std::shared_ptr<RectBridge> construct(OrRaiseLater<double> x, OrRaiseLater<double> y, OrRaiseLater<double> width,
                                                 OrRaiseLater<double> height);

    double minX() const;
    double minY() const;
    double maxX() const;
    double maxY() const;
    double x() const { return values_[0]; }
    double y() const { return values_[1]; }
    double width() const { return values_[2]; }
    double height() const { return values_[3]; }
    void setX(double v);
    void setY(double v);
    void setWidth(double v);
    void setHeight(double v);
    std::shared_ptr<PointBridge> origin() const;
    void setOrigin(OrRaiseLater<std::shared_ptr<PointBridge>> point);
    std::shared_ptr<SizeBridge> size() const;
    void setSize(std::shared_ptr<SizeBridge> size);

    Value bridgedValue() const { return {values_[0], values_[1], values_[2], values_[3]}; }

    // Scripts read these straight from the numbers below (ClassBuilder's
    // HasPropertyValues), so a setter that standardizes the others shows at once.
    static constexpr std::array<std::string_view, 4> valueProperties{"x", "y", "width", "height"};
    std::span<double> propertyValues() { return values_; }

    static void declare(ClassBuilder<RectBridge>& c);

private:
    // Writing one part stores the others standardized: extents become non-negative.
    void rebuild(double x, double y, double width, double height) { values_ = {x, y, width, height}; }
    std::array<double, 4> values_{};
};

}  // namespace velmora
