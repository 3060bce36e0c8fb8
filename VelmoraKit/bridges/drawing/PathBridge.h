#pragma once
// `Path`: a vector path a script builds from lines, curves, rectangles and ellipses,
// then hands to a DrawContext to fill or stroke.

#include "VelmoraKit/bridges/GeometryBridges.h"
#include "VelmoraKit/runtime/ClassBuilder.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class PathBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(PathBridge)
public:
    // One element of the path, in the coordinates it was added with.
    struct Element {
        enum class Kind { move, line, curve, close };
        Kind kind;
        WidgetPoint points[3];  // curve: control 1, control 2, end; move and line: points[0]
    };

    static void declare(ClassBuilder<PathBridge>& c);

    void move(std::shared_ptr<PointBridge> point);
    void addLine(std::shared_ptr<PointBridge> point);
    void addRect(std::shared_ptr<RectBridge> rect);
    void addEllipse(std::shared_ptr<RectBridge> rect);
    void addRoundedRect(std::shared_ptr<RectBridge> rect, double cornerWidth, double cornerHeight);
    void addCurve(std::shared_ptr<PointBridge> point, std::shared_ptr<PointBridge> control1,
                  std::shared_ptr<PointBridge> control2);
    void addQuadCurve(std::shared_ptr<PointBridge> point, std::shared_ptr<PointBridge> control);
    void addLines(std::vector<std::shared_ptr<PointBridge>> points);
    void addRects(std::vector<std::shared_ptr<RectBridge>> rects);
    void closeSubpath();

    const std::vector<Element>& bridgedValue() const { return elements_; }
    // Appends the path to the current path of `cr`.
    void appendTo(cairo_t* cr) const;

private:
    void moveTo(WidgetPoint p);
    void lineTo(WidgetPoint p);
    void curveTo(WidgetPoint c1, WidgetPoint c2, WidgetPoint p);
    void rect(const RectBridge::Value& r);
    void roundedRect(const RectBridge::Value& r, double cornerWidth, double cornerHeight);

    std::vector<Element> elements_;
    std::optional<WidgetPoint> current_;
    WidgetPoint subpathStart_{};
};

}  // namespace velmora
