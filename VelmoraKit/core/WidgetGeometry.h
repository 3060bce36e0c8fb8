#pragma once
// Plain geometry values of the widget model and their serialized forms: points and
// sizes as arrays of two numbers, edge insets as arrays of four.

#include <nlohmann/json.hpp>

#include <string>

namespace velmora {

struct WidgetPoint {
    double x = 0;
    double y = 0;
    bool operator==(const WidgetPoint&) const = default;
};

struct WidgetSize {
    double width = 0;
    double height = 0;
    bool operator==(const WidgetSize&) const = default;
};

// Directional insets: leading and trailing follow the layout direction.
struct EdgeInsets {
    double top = 0;
    double leading = 0;
    double bottom = 0;
    double trailing = 0;
    bool operator==(const EdgeInsets&) const = default;
};

nlohmann::json toJSON(const WidgetPoint& point);
nlohmann::json toJSON(const WidgetSize& size);
nlohmann::json toJSON(const EdgeInsets& insets);
WidgetPoint pointFromJSON(const nlohmann::json& value, const std::string& path);
WidgetSize sizeFromJSON(const nlohmann::json& value, const std::string& path);
EdgeInsets insetsFromJSON(const nlohmann::json& value, const std::string& path);

}  // namespace velmora
