/*
 * Builds font descriptions and converts them to and from JSON. Each factory fills the fields its
 * kind uses and gives the rest fixed defaults, toJSON() writes the used fields beside a type tag,
 * and fromJSON() finds the kind by that tag and calls the matching factory. Because unused fields
 * always get the same defaults, a description read back compares equal to the one written.
 */
#include "VelmoraKit/widgets/BackingFont.h"

#include "VelmoraKit/core/WidgetCoding.h"

#include <array>
#include <utility>

namespace velmora {

namespace {
// The one mapping between kinds and stored tags, used in both directions. A new kind needs a row
// here and a case in both switches. Changing a tag makes records already written with the old one
// fail as an unknown type. The monospaced kind's tag, "monospacedSystem", is shorter than its
// enumerator.
constexpr std::array<std::pair<BackingFont::Kind, const char*>, 7> kTags{{
    {BackingFont::Kind::system, "system"},
    {BackingFont::Kind::systemWithWeight, "systemWithWeight"},
    {BackingFont::Kind::italicSystem, "italicSystem"},
    {BackingFont::Kind::monospacedSystemWithWeight, "monospacedSystem"},
    {BackingFont::Kind::roundedSystem, "roundedSystem"},
    {BackingFont::Kind::textStyle, "textStyle"},
    {BackingFont::Kind::font, "font"},
}};
}  // namespace

BackingFont BackingFont::system(double size) { return {Kind::system, size, FontWeight::regular, {}, {}}; }
BackingFont BackingFont::systemWithWeight(double size, double weight) {
    return {Kind::systemWithWeight, size, weight, {}, {}};
}
BackingFont BackingFont::italicSystem(double size) { return {Kind::italicSystem, size, FontWeight::regular, {}, {}}; }
BackingFont BackingFont::monospacedSystemWithWeight(double size, double weight) {
    return {Kind::monospacedSystemWithWeight, size, weight, {}, {}};
}
BackingFont BackingFont::roundedSystem(double size, double weight) {
    return {Kind::roundedSystem, size, weight, {}, {}};
}
BackingFont BackingFont::textStyle(std::string style) {
    // The style name is kept as given, without a check against the FontTextStyle names. Size 0 is
    // only a filler, as toJSON() leaves it out for this kind.
    return {Kind::textStyle, 0, FontWeight::regular, std::move(style), {}};
}
BackingFont BackingFont::font(std::string name, double size) {
    return {Kind::font, size, FontWeight::regular, {}, std::move(name)};
}

const char* BackingFont::typeTag(Kind kind) {
    for (const auto& [k, tag] : kTags)
        if (k == kind) return tag;
    // Reached only for a value without a row in the table. Reading is stricter: fromJSON() rejects
    // an unknown tag instead of falling back.
    return "system";
}

nlohmann::json BackingFont::toJSON() const {
    nlohmann::json j = {{"type", typeTag(kind_)}};
    // Only the fields that matter to the kind are written. systemWithWeight(12, 700) gives type
    // "systemWithWeight", size 12 and weight 700, while system(12) has no weight key and gets 400
    // back from its factory when read.
    switch (kind_) {
    case Kind::system:
    case Kind::italicSystem:
        j["size"] = size_;
        break;
    case Kind::systemWithWeight:
    case Kind::monospacedSystemWithWeight:
    case Kind::roundedSystem:
        j["size"] = size_;
        j["weight"] = weight_;
        break;
    case Kind::textStyle:
        j["textStyle"] = textStyle_;
        break;
    case Kind::font:
        j["name"] = name_;
        j["size"] = size_;
        break;
    }
    return j;
}

BackingFont BackingFont::fromJSON(const nlohmann::json& value, const std::string& path) {
    WidgetJSONReader r(value, path);
    std::string type = r.string("type");
    for (const auto& [kind, tag] : kTags) {
        if (type != tag) continue;
        switch (kind) {
        case Kind::system: return system(r.number("size"));
        case Kind::italicSystem: return italicSystem(r.number("size"));
        case Kind::systemWithWeight: return systemWithWeight(r.number("size"), r.number("weight"));
        case Kind::monospacedSystemWithWeight:
            return monospacedSystemWithWeight(r.number("size"), r.number("weight"));
        case Kind::roundedSystem: return roundedSystem(r.number("size"), r.number("weight"));
        case Kind::textStyle: return textStyle(r.string("textStyle"));
        case Kind::font: return font(r.string("name"), r.number("size"));
        }
    }
    // No row matched the tag. The error carries the path of the "type" key, so it points at the
    // wrong value inside a larger record.
    WidgetJSONReader::fail(WidgetDataError::Kind::dataCorrupted, "Unknown font type \"" + type + "\".",
                           r.childPath("type"));
}

}  // namespace velmora
