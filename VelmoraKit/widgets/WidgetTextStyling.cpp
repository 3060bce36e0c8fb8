/*
 * Converts a text styling to and from JSON, both directions using the same keys, so a change to
 * one needs the matching change in the other. Nested colours, font and offset convert themselves.
 */
#include "VelmoraKit/widgets/WidgetTextStyling.h"

#include "VelmoraKit/core/WidgetCoding.h"

namespace velmora {

WidgetTextStyling::WidgetTextStyling() : identifier(makeWidgetIdentifier()) {}

nlohmann::json WidgetTextStyling::toJSON() const {
    nlohmann::json j = {{"identifier", identifier}};
    // The one key left out when unset; reading treats it as optional, so an absent colour stays
    // absent.
    if (textColor) j["textColor"] = textColor->toJSON();
    j["textOpacity"] = textOpacity;
    j["lineLimit"] = lineLimit;
    j["font"] = font.toJSON();
    j["shadowColor"] = shadowColor.toJSON();
    j["shadowRadius"] = shadowRadius;
    // Qualified because the member of the same name hides the free function here.
    j["shadowOffset"] = velmora::toJSON(shadowOffset);
    j["minimumScaleFactor"] = minimumScaleFactor;
    return j;
}

WidgetTextStyling WidgetTextStyling::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    WidgetTextStyling s;
    // Replaces the fresh identifier the constructor made, so a stored styling keeps its identity.
    s.identifier = r.string("identifier");
    if (const auto* c = r.optionalValue("textColor")) s.textColor = Color::fromJSON(*c, r.childPath("textColor"));
    s.textOpacity = r.number("textOpacity");
    s.lineLimit = r.integer("lineLimit");
    s.font = BackingFont::fromJSON(r.requiredValue("font"), r.childPath("font"));
    s.shadowColor = Color::fromJSON(r.requiredValue("shadowColor"), r.childPath("shadowColor"));
    s.shadowRadius = r.number("shadowRadius");
    s.shadowOffset = pointFromJSON(r.requiredValue("shadowOffset"), r.childPath("shadowOffset"));
    s.minimumScaleFactor = r.number("minimumScaleFactor");
    return s;
}

}  // namespace velmora
