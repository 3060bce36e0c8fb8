#pragma once
// A linear gradient behind a widget or a stack, in unit coordinates of the filled area.

#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/core/WidgetGeometry.h"

#include <utility>
#include <vector>

namespace velmora {

class LinearGradient {
public:
    // Pairs of colour and location, as many as the shorter list holds; surplus entries
    // of the longer list take no part in drawing.
    std::vector<std::pair<Color, double>> zippedGradient() const;

    nlohmann::json toJSON() const;
    static LinearGradient fromJSON(const nlohmann::json& value, const std::string& path);

    bool operator==(const LinearGradient&) const = default;

    std::vector<Color> colors;
    std::vector<double> locations;
    WidgetPoint startPoint{0, 0};
    WidgetPoint endPoint{0, 1};
};

}  // namespace velmora
