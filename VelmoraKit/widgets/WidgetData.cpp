/*
 * Converts a widget snapshot to and from JSON and makes copies of it with other images. WidgetData
 * puts the "type" tag around the keys that ListWidgetData writes and reads, so both directions
 * have to agree on key names. Text is parsed first, then its type is checked, and only a "list"
 * goes on to the list decoding. Optional values that are absent are left out when writing.
 */
#include "VelmoraKit/widgets/WidgetData.h"

namespace velmora {

nlohmann::json ListWidgetData::toJSON() const {
    nlohmann::json j = nlohmann::json::object();
    if (backgroundColor) j["backgroundColor"] = backgroundColor->toJSON();
    if (backgroundGradient) j["backgroundGradient"] = backgroundGradient->toJSON();
    if (backgroundImage) j["backgroundImage"] = backgroundImage->toJSON();
    // The namespace is needed: inside this member function a bare toJSON would find the member,
    // which takes no argument.
    if (padding) j["padding"] = velmora::toJSON(*padding);
    // Written even when 0, as fromJSON reads spacing, like elements, through an accessor that is
    // not one of the optional ones.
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
    // Reads back as unknown too, since fromJSON accepts no type but "list".
    if (!list_) return {{"type", "unknown"}};
    nlohmann::json j = list_->toJSON();
    j["type"] = "list";
    return j;
}

std::string WidgetData::toJSONText() const { return toJSON().dump(); }

WidgetData WidgetData::fromJSON(const nlohmann::json& value) {
    WidgetJSONReader r(value, "");
    auto type = value.find("type");
    // find gives end() for a value that is no object, so that counts as a missing type.
    if (type == value.end() || !type->is_string() || *type != "list") return unknown();
    return WidgetData(ListWidgetData::fromJSON(r));
}

namespace {

std::vector<ListWidgetElement> elementsWithImages(const std::vector<ListWidgetElement>& elements,
                                                  const std::function<CodableImagePtr(const CodableImagePtr&)>& replace) {
    std::vector<ListWidgetElement> replaced;
    replaced.reserve(elements.size());
    for (const auto& element : elements) {
        // A copy, so the widget the elements came from keeps its own images.
        ListWidgetElement::Payload payload = element.payload();
        if (auto* image = std::get_if<WidgetImageElement>(&payload)) {
            // An image element without an image still reaches `replace`, as a null pointer.
            image->codableImage = replace(image->codableImage);
        } else if (auto* stack = std::get_if<WidgetStackElement>(&payload)) {
            stack->backgroundImage = replace(stack->backgroundImage);
            stack->elements = elementsWithImages(stack->elements, replace);
        }
        replaced.emplace_back(std::move(payload));
    }
    return replaced;
}

}  // namespace

WidgetData WidgetData::withImages(const std::function<CodableImagePtr(const CodableImagePtr&)>& replace) const {
    // Unknown data holds no images: `replace` is not called.
    if (!list_) return *this;
    ListWidgetData list = *list_;
    list.backgroundImage = replace(list.backgroundImage);
    list.elements = elementsWithImages(list.elements, replace);
    return WidgetData(std::move(list));
}

WidgetData WidgetData::fromJSONText(std::string_view text) { return fromJSON(parseWidgetJSON(text)); }

}  // namespace velmora
