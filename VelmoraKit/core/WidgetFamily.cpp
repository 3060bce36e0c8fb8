/*
 * Translates widget families to drawing sizes and to two kinds of names, a short one and the one
 * stored in configurations. Lookups by family go through namesOf and lookups by text scan the same
 * table, so both directions agree. Unknown text gives nullopt, whereas a family without a short
 * name is treated as small.
 */
#include "VelmoraKit/core/WidgetFamily.h"

namespace velmora {
namespace {

struct FamilyNames {
    WidgetFamily family;
    const char* configurationName;
    const char* name;  // null for families that have no size of their own
};

// The one table of family names; every reader and writer of a family's name uses it.
constexpr FamilyNames kFamilies[] = {
    {WidgetFamily::systemSmall, "systemSmall", "small"},
    {WidgetFamily::systemMedium, "systemMedium", "medium"},
    {WidgetFamily::systemLarge, "systemLarge", "large"},
    {WidgetFamily::systemExtraLarge, "systemExtraLarge", nullptr},
    {WidgetFamily::accessoryCircular, "accessoryCircular", nullptr},
    {WidgetFamily::accessoryRectangular, "accessoryRectangular", nullptr},
    {WidgetFamily::accessoryInline, "accessoryInline", nullptr},
};

// A value that matches no row falls back to the first one, so systemSmall has to stay at the top
// of the table.
const FamilyNames& namesOf(WidgetFamily family) {
    for (const auto& names : kFamilies)
        if (names.family == family) return names;
    return kFamilies[0];
}

}  // namespace

WidgetSize widgetSize(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::systemSmall: return {155, 155};
    case WidgetFamily::systemMedium: return {329, 155};
    case WidgetFamily::systemLarge: return {329, 329};
    default: break;
    }
    return {155, 155};
}

std::optional<std::string_view> widgetFamilyOwnName(WidgetFamily family) {
    const char* name = namesOf(family).name;
    if (!name) return std::nullopt;
    return std::string_view(name);
}

// Fills the gap that widgetFamilyOwnName reports as nullopt, in line with the size fallback in
// widgetSize.
const char* widgetFamilyName(WidgetFamily family) {
    const char* name = namesOf(family).name;
    return name ? name : "small";
}

std::optional<WidgetFamily> widgetFamilyFromName(std::string_view name) {
    // The null test must come first, because comparing a string_view with a null pointer is
    // undefined.
    for (const auto& names : kFamilies)
        if (names.name && name == names.name) return names.family;
    return std::nullopt;
}

std::string widgetFamilyConfigurationName(WidgetFamily family) { return namesOf(family).configurationName; }

std::optional<WidgetFamily> widgetFamilyFromConfigurationName(std::string_view name) {
    for (const auto& names : kFamilies)
        if (name == names.configurationName) return names.family;
    return std::nullopt;
}

}  // namespace velmora
