#pragma once
// Widget families and the size each is drawn at, in points.

#include "VelmoraKit/widgets/WidgetGeometry.h"

#include <optional>
#include <string_view>

namespace velmora {

enum class WidgetFamily { systemSmall, systemMedium, systemLarge };

// small 155×155, medium 329×155, large 329×329.
WidgetSize widgetSize(WidgetFamily family);
// "small", "medium", "large".
const char* widgetFamilyName(WidgetFamily family);
std::optional<WidgetFamily> widgetFamilyFromName(std::string_view name);

// The corner radius of the rounded container a widget is shown in.
inline constexpr double kWidgetCornerRadius = 21;

}  // namespace velmora
