/*
 * Exposes a gradient to scripts as an object with colours, locations and two end points. Getters
 * build new wrappers from the stored gradient and setters copy plain values out of wrappers, so a
 * script that changes a list or point it has read must assign it back.
 */
#include "VelmoraKit/bridges/LinearGradientBridge.h"

#include "VelmoraKit/runtime/Bridge.h"

namespace velmora {

std::shared_ptr<LinearGradientBridge> LinearGradientBridge::make(LinearGradient gradient) {
    auto g = std::make_shared<LinearGradientBridge>();
    g->gradient_ = std::move(gradient);
    return g;
}

std::vector<std::shared_ptr<ColorBridge>> LinearGradientBridge::colors() const {
    std::vector<std::shared_ptr<ColorBridge>> out;
    for (const auto& c : gradient_.colors) out.push_back(ColorBridge::make(c));
    return out;
}

void LinearGradientBridge::setColors(std::optional<std::vector<std::shared_ptr<ColorBridge>>> colors) {
    // Clearing first makes this a replacement, not an append, and lets null leave an empty list.
    gradient_.colors.clear();
    if (colors)
        for (const auto& c : *colors) gradient_.colors.push_back(c->color());
}

void LinearGradientBridge::setLocations(std::optional<std::vector<double>> locations) {
    // Null stores an empty list. The count is not compared with the colours, so a script can set
    // the two in either order.
    gradient_.locations = locations.value_or(std::vector<double>{});
}

std::shared_ptr<PointBridge> LinearGradientBridge::startPoint() const {
    return PointBridge::make(gradient_.startPoint.x, gradient_.startPoint.y);
}
// Copies the two coordinates, so moving the Point afterwards does not move the gradient.
void LinearGradientBridge::setStartPoint(std::shared_ptr<PointBridge> point) { gradient_.startPoint = point->point(); }
std::shared_ptr<PointBridge> LinearGradientBridge::endPoint() const {
    return PointBridge::make(gradient_.endPoint.x, gradient_.endPoint.y);
}
void LinearGradientBridge::setEndPoint(std::shared_ptr<PointBridge> point) { gradient_.endPoint = point->point(); }

void LinearGradientBridge::declare(ClassBuilder<LinearGradientBridge>& c) {
    c.constructor()
        .property<&LinearGradientBridge::colors, &LinearGradientBridge::setColors>("colors")
        .property<&LinearGradientBridge::locations, &LinearGradientBridge::setLocations>("locations")
        .property<&LinearGradientBridge::startPoint, &LinearGradientBridge::setStartPoint>("startPoint")
        .property<&LinearGradientBridge::endPoint, &LinearGradientBridge::setEndPoint>("endPoint");
}

VELMORA_INSTALL_BRIDGE(LinearGradientBridge)

}  // namespace velmora
