/*
 * Converts a gradient to and from JSON and pairs its colours with their locations. The two are
 * held and stored as separate arrays whose lengths are not compared on reading, so
 * zippedGradient() is where a mismatch is settled.
 */
#include "VelmoraKit/widgets/LinearGradient.h"

#include "VelmoraKit/core/WidgetCoding.h"

#include <algorithm>

namespace velmora {

std::vector<std::pair<Color, double>> LinearGradient::zippedGradient() const {
    std::vector<std::pair<Color, double>> stops;
    // The shorter array decides: three colours with two locations give two stops, and the third
    // colour is left out.
    size_t n = std::min(colors.size(), locations.size());
    for (size_t i = 0; i < n; ++i) stops.emplace_back(colors[i], locations[i]);
    return stops;
}

nlohmann::json LinearGradient::toJSON() const {
    // Made an array explicitly so that a gradient without colours writes [] and not null.
    auto colorArray = nlohmann::json::array();
    for (const auto& c : colors) colorArray.push_back(c.toJSON());
    return {{"colors", colorArray},
            {"locations", locations},
            {"startPoint", velmora::toJSON(startPoint)},
            {"endPoint", velmora::toJSON(endPoint)}};
}

LinearGradient LinearGradient::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    LinearGradient g;
    // Each element is read with its own path, such as "colors[2]" below the gradient's path, so an
    // error names the exact entry.
    const auto& colorArray = r.array("colors");
    for (size_t i = 0; i < colorArray.size(); ++i)
        g.colors.push_back(Color::fromJSON(colorArray[i], r.childPath("colors") + "[" + std::to_string(i) + "]"));
    const auto& locationArray = r.array("locations");
    for (size_t i = 0; i < locationArray.size(); ++i)
        g.locations.push_back(
            WidgetJSONReader::asNumber(locationArray[i], r.childPath("locations") + "[" + std::to_string(i) + "]"));
    g.startPoint = pointFromJSON(r.requiredValue("startPoint"), r.childPath("startPoint"));
    g.endPoint = pointFromJSON(r.requiredValue("endPoint"), r.childPath("endPoint"));
    return g;
}

}  // namespace velmora
