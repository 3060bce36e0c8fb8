#pragma once
// Everything that styles a widget text or date: colour, opacity, line limit, font,
// shadow and shrinking. Nothing is range-checked; values are stored as given.

#include "VelmoraKit/widgets/BackingFont.h"
#include "VelmoraKit/core/Color.h"
#include "VelmoraKit/core/WidgetGeometry.h"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The family every system font of a widget draws in. It needs all nine weights, from
// ultra light to black, or neighbouring weights draw alike; monospaced digits come from
// its tabular figures.
inline constexpr const char* kSystemFontFamily = "Inter";

class WidgetTextStyling {
public:
    // The default styling, with a fresh identifier of its own.
    WidgetTextStyling();

    nlohmann::json toJSON() const;
    static WidgetTextStyling fromJSON(const nlohmann::json& value, const std::string& path);

    std::string identifier;
    std::optional<Color> textColor;
    double textOpacity = 1;
    int64_t lineLimit = 0;
    BackingFont font = BackingFont::textStyle(FontTextStyle::body);
    Color shadowColor{0, 0, 0, 1};
    double shadowRadius = 0;
    WidgetPoint shadowOffset{0, 0};
    double minimumScaleFactor = 1;
};

}  // namespace velmora
