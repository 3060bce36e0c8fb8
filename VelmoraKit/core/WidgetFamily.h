#pragma once
// Widget families and the size each is drawn at, in points.

#include "VelmoraKit/core/WidgetGeometry.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The size of a widget.
enum class WidgetFamily { systemSmall, systemMedium, systemLarge, systemExtraLarge, accessoryCircular, accessoryRectangular, accessoryInline };

// small 155×155, medium 329×155, large 329×329; any other family is drawn as small.
WidgetSize widgetSize(WidgetFamily family);
// "small", "medium", "large" ("small" for the families drawn as small).
const char* widgetFamilyName(WidgetFamily family);
std::optional<WidgetFamily> widgetFamilyFromName(std::string_view name);
// "small", "medium" or "large"; none for the families without a size of their own.
std::optional<std::string_view> widgetFamilyOwnName(WidgetFamily family);
// The name a widget configuration stores: "systemSmall", "accessoryInline", …
std::string widgetFamilyConfigurationName(WidgetFamily family);
std::optional<WidgetFamily> widgetFamilyFromConfigurationName(std::string_view name);

// The corner radius of the rounded container a widget is shown in.
inline constexpr double kWidgetCornerRadius = 21;

}  // namespace velmora
