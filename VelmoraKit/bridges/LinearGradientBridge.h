#pragma once
// The script's LinearGradient: colours, locations and the two end points of a
// gradient that widgets and stacks copy when it is assigned as their background.

#include "VelmoraKit/bridges/ColorBridge.h"
#include "VelmoraKit/bridges/GeometryBridges.h"
#include "VelmoraKit/widgets/LinearGradient.h"

#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class LinearGradientBridge : public BridgeObject {
    VELMORA_BRIDGE_CLASS(LinearGradientBridge)
public:
    static std::shared_ptr<LinearGradientBridge> make(LinearGradient gradient = {});

    const LinearGradient& gradient() const { return gradient_; }

    std::vector<std::shared_ptr<ColorBridge>> colors() const;
    void setColors(std::optional<std::vector<std::shared_ptr<ColorBridge>>> colors);
    std::vector<double> locations() const { return gradient_.locations; }
    void setLocations(std::optional<std::vector<double>> locations);
    std::shared_ptr<PointBridge> startPoint() const;
    void setStartPoint(std::shared_ptr<PointBridge> point);
    std::shared_ptr<PointBridge> endPoint() const;
    void setEndPoint(std::shared_ptr<PointBridge> point);

    static void declare(ClassBuilder<LinearGradientBridge>& c);

private:
    LinearGradient gradient_;
};

}  // namespace velmora
