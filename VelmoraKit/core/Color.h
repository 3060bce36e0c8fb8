#pragma once
// A widget colour: one variant for the light and one for the dark appearance, so a
// widget follows the appearance without running its script again.

#include <nlohmann/json.hpp>

#include <string>

namespace velmora {

enum class WidgetAppearance { light, dark };

class Color {
public:
    struct Components {
        double red = 0;
        double green = 0;
        double blue = 0;
        double alpha = 1;
        bool operator==(const Components&) const = default;
    };

    Color() = default;  // opaque black in both appearances
    Color(Components light, Components dark) : lightComponents(light), darkComponents(dark) {}
    Color(double red, double green, double blue, double alpha)
        : lightComponents{red, green, blue, alpha}, darkComponents{red, green, blue, alpha} {}

    // The variant shown in an appearance: dark components in the dark one only.
    const Components& resolved(WidgetAppearance appearance) const {
        return appearance == WidgetAppearance::dark ? darkComponents : lightComponents;
    }

    nlohmann::json toJSON() const;
    static Color fromJSON(const nlohmann::json& value, const std::string& path);

    bool operator==(const Color&) const = default;

    Components lightComponents;
    Components darkComponents;
};

}  // namespace velmora
