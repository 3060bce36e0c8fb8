#pragma once
// Widget families and the size each is drawn at, in points.

#include "VelmoraKit/runtime/ExecutorHooks.h"  // WidgetFamily
#include "VelmoraKit/widgets/WidgetGeometry.h"

#include <optional>
#include <string_view>

namespace velmora {

// small 155×155, medium 329×155, large 329×329; any other family is drawn as small.
WidgetSize widgetSize(WidgetFamily family);
// "small", "medium", "large" ("small" for the families drawn as small).
const char* widgetFamilyName(WidgetFamily family);
std::optional<WidgetFamily> widgetFamilyFromName(std::string_view name);

// The corner radius of the rounded container a widget is shown in.
inline constexpr double kWidgetCornerRadius = 21;

}  // namespace velmora
