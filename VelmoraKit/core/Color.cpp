/*
 * Writes a colour as two JSON objects of four numbers, one per appearance, and reads it back
 * through the widget reader. Writing and reading must use the same key names.
 */
#include "VelmoraKit/core/Color.h"

#include "VelmoraKit/core/WidgetCoding.h"

namespace velmora {

namespace {
nlohmann::json componentsJSON(const Color::Components& c) {
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    return {{"red", c.red}, {"green", c.green}, {"blue", c.blue}, {"alpha", c.alpha}};
}

Color::Components componentsFromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    return {r.number("red"), r.number("green"), r.number("blue"), r.number("alpha")};
}
}  // namespace

nlohmann::json Color::toJSON() const {
    return {{"lightComponents", componentsJSON(lightComponents)}, {"darkComponents", componentsJSON(darkComponents)}};
}

Color Color::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    // Each variant is read with its own path, extended by its key.
    auto light = componentsFromJSON(r.requiredValue("lightComponents"), r.childPath("lightComponents"));
    auto dark = componentsFromJSON(r.requiredValue("darkComponents"), r.childPath("darkComponents"));
    return Color(light, dark);
}

}  // namespace velmora
