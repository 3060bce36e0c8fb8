#include "VelmoraKit/widgets/WidgetData.h"

namespace velmora {

nlohmann::json ListWidgetData::toJSON() const {
    nlohmann::json j = nlohmann::json::object();
    if (backgroundColor) j["backgroundColor"] = backgroundColor->toJSON();
    if (backgroundGradient) j["backgroundGradient"] = backgroundGradient->toJSON();
    if (backgroundImage) j["backgroundImage"] = backgroundImage->toJSON();
    if (padding) j["padding"] = velmora::toJSON(*padding);
    j["spacing"] = spacing;
    if (openURL) j["openURL"] = *openURL;
    if (refreshAfterDate) j["refreshAfterDate"] = secondsSinceReferenceDate(*refreshAfterDate);
    j["elements"] = elementsToJSON(elements);
    return j;
}

ListWidgetData ListWidgetData::fromJSON(const WidgetJSONReader& r) {
    ListWidgetData d;
    if (const auto* v = r.optionalValue("backgroundColor")) d.backgroundColor = Color::fromJSON(*v, r.childPath("backgroundColor"));
    if (const auto* v = r.optionalValue("backgroundGradient"))
        d.backgroundGradient = LinearGradient::fromJSON(*v, r.childPath("backgroundGradient"));
    if (const auto* v = r.optionalValue("backgroundImage"))
        d.backgroundImage = CodableImage::fromJSON(*v, r.childPath("backgroundImage"));
    if (const auto* v = r.optionalValue("padding")) d.padding = insetsFromJSON(*v, r.childPath("padding"));
    d.spacing = r.number("spacing");
    d.openURL = r.optionalString("openURL");
    d.refreshAfterDate = r.optionalDate("refreshAfterDate");
    d.elements = elementsFromJSON(r.array("elements"), r.childPath("elements"), 0);
    return d;
}

nlohmann::json WidgetData::toJSON() const {
    if (!list_) return {{"type", "unknown"}};
    nlohmann::json j = list_->toJSON();
    j["type"] = "list";
    return j;
}

std::string WidgetData::toJSONText() const { return toJSON().dump(); }

WidgetData WidgetData::fromJSON(const nlohmann::json& value) {
    WidgetJSONReader r(value, "");
    auto type = value.find("type");
    if (type == value.end() || !type->is_string() || *type != "list") return unknown();
    return WidgetData(ListWidgetData::fromJSON(r));
}

WidgetData WidgetData::fromJSONText(std::string_view text) { return fromJSON(parseWidgetJSON(text)); }

}  // namespace velmora
