/*
 * Groups the glyphs into named, titled sections for the icon picker. A category is an index into
 * the generated category tables, and its name, title and glyph list are all looked up by that
 * index. Two hand-written lists accompany the data: kPickerOrder refers to categories by name, so
 * its order is free, while kTitles is matched by position and has to follow the generated order.
 * Adding or removing a category means updating both lists together with the tables.
 */
#include "VelmoraKit/glyphs/ScriptIconGlyphCategory.h"

#include "VelmoraKit/localization/Localizable.h"

#include "GlyphTables.h"

#include <stdexcept>
#include <unordered_map>

namespace velmora {

namespace tables = glyph_tables;

const std::size_t ScriptIconGlyphCategory::count = tables::kCategoryCount;

namespace {

// The order in which the picker shows its sections: faces and people first, the
// abstract categories last.
constexpr std::string_view kPickerOrder[] = {
    "emoji", "users-people", "hands", "gender", "animals", "medical", "health", "education", "mathematics",
    "sports", "chess", "religion", "computers", "files", "code", "design", "interfaces", "editors", "writing",
    "communication", "chat", "business", "marketing", "payments-shopping", "charity", "currency", "travel",
    "buildings", "vehicles", "automotive", "moving", "logistics", "maps", "date-time", "images",
    "audio-video", "accessibility", "objects", "status", "shapes", "arrows", "spinners",
};
// Compares the lengths only. A misspelt name passes here and surfaces when sortedCategories first
// resolves the list; a name listed twice in place of another is not detected by either check.
static_assert(std::size(kPickerOrder) == tables::kCategoryCount);

// Titles in declaration order, one member per category.
using TitleMember = const Localizable& (*)();
// Entry i is the title of the category at position i, so a new title belongs at the same index as
// its name in kCategoryNames. Storing function pointers rather than texts leaves the lookup until
// a title is requested.
constexpr TitleMember kTitles[] = {
    &Localizable::scriptIconPickerGlyphCategoryTitleAccessibility,
    &Localizable::scriptIconPickerGlyphCategoryTitleAnimals,
    &Localizable::scriptIconPickerGlyphCategoryTitleArrows,
    &Localizable::scriptIconPickerGlyphCategoryTitleAudioVideo,
    &Localizable::scriptIconPickerGlyphCategoryTitleAutomotive,
    &Localizable::scriptIconPickerGlyphCategoryTitleBuildings,
    &Localizable::scriptIconPickerGlyphCategoryTitleBusiness,
    &Localizable::scriptIconPickerGlyphCategoryTitleCharity,
    &Localizable::scriptIconPickerGlyphCategoryTitleChat,
    &Localizable::scriptIconPickerGlyphCategoryTitleChess,
    &Localizable::scriptIconPickerGlyphCategoryTitleCode,
    &Localizable::scriptIconPickerGlyphCategoryTitleCommunication,
    &Localizable::scriptIconPickerGlyphCategoryTitleComputers,
    &Localizable::scriptIconPickerGlyphCategoryTitleCurrency,
    &Localizable::scriptIconPickerGlyphCategoryTitleDateTime,
    &Localizable::scriptIconPickerGlyphCategoryTitleDesign,
    &Localizable::scriptIconPickerGlyphCategoryTitleEditors,
    &Localizable::scriptIconPickerGlyphCategoryTitleEducation,
    &Localizable::scriptIconPickerGlyphCategoryTitleEmoji,
    &Localizable::scriptIconPickerGlyphCategoryTitleFiles,
    &Localizable::scriptIconPickerGlyphCategoryTitleGender,
    &Localizable::scriptIconPickerGlyphCategoryTitleHands,
    &Localizable::scriptIconPickerGlyphCategoryTitleHealth,
    &Localizable::scriptIconPickerGlyphCategoryTitleImages,
    &Localizable::scriptIconPickerGlyphCategoryTitleInterfaces,
    &Localizable::scriptIconPickerGlyphCategoryTitleLogistics,
    &Localizable::scriptIconPickerGlyphCategoryTitleMaps,
    &Localizable::scriptIconPickerGlyphCategoryTitleMarketing,
    &Localizable::scriptIconPickerGlyphCategoryTitleMathematics,
    &Localizable::scriptIconPickerGlyphCategoryTitleMedical,
    &Localizable::scriptIconPickerGlyphCategoryTitleMoving,
    &Localizable::scriptIconPickerGlyphCategoryTitleObjects,
    &Localizable::scriptIconPickerGlyphCategoryTitlePaymentsShopping,
    &Localizable::scriptIconPickerGlyphCategoryTitleReligion,
    &Localizable::scriptIconPickerGlyphCategoryTitleShapes,
    &Localizable::scriptIconPickerGlyphCategoryTitleSpinners,
    &Localizable::scriptIconPickerGlyphCategoryTitleSports,
    &Localizable::scriptIconPickerGlyphCategoryTitleStatus,
    &Localizable::scriptIconPickerGlyphCategoryTitleTravel,
    &Localizable::scriptIconPickerGlyphCategoryTitleUsersPeople,
    &Localizable::scriptIconPickerGlyphCategoryTitleVehicles,
    &Localizable::scriptIconPickerGlyphCategoryTitleWriting,
};
// Catches a missing or surplus title at compile time, which also keeps the index in title() within
// bounds. Two swapped entries would still compile and show each other's titles.
static_assert(std::size(kTitles) == tables::kCategoryCount);

// Built on the first lookup and shared afterwards; initialisation of the local static is
// thread-safe. The keys refer to the generated names without copying them, and positions are held
// in 8 bits, so the tables may hold at most 256 categories.
const std::unordered_map<std::string_view, std::uint8_t>& nameTable() {
    static const auto table = [] {
        std::unordered_map<std::string_view, std::uint8_t> map;
        for (std::size_t i = 0; i < tables::kCategoryCount; ++i) map.emplace(tables::kCategoryNames[i], std::uint8_t(i));
        return map;
    }();
    return table;
}

}  // namespace

// Matches the complete name, including case: "date-time" is found, "Date-Time" is not.
std::optional<ScriptIconGlyphCategory> ScriptIconGlyphCategory::fromRawValue(std::string_view rawValue) {
    const auto& table = nameTable();
    auto it = table.find(rawValue);
    if (it == table.end()) return std::nullopt;
    return ScriptIconGlyphCategory(it->second);
}

// Lists the categories in table order, the order that kTitles follows; sortedCategories gives the
// order for display.
std::vector<ScriptIconGlyphCategory> ScriptIconGlyphCategory::allCases() {
    std::vector<ScriptIconGlyphCategory> result;
    for (std::size_t i = 0; i < tables::kCategoryCount; ++i) result.push_back(ScriptIconGlyphCategory(std::uint8_t(i)));
    return result;
}

std::vector<ScriptIconGlyphCategory> ScriptIconGlyphCategory::sortedCategories() {
    // Resolved once: a name in the picker order that the data lacks is a build fault.
    static const std::vector<ScriptIconGlyphCategory> sorted = [] {
        std::vector<ScriptIconGlyphCategory> result;
        for (auto name : kPickerOrder) {
            auto category = fromRawValue(name);
            if (!category) throw std::logic_error("picker order names an unknown category");
            result.push_back(*category);
        }
        return result;
    }();
    return sorted;
}

std::string_view ScriptIconGlyphCategory::rawValue() const {
    return tables::kCategoryNames[position_];
}

// The glyphs of a category form one run in kCategoryGlyphs, from its own offset up to the next
// category's: offsets 10 and 13 select entries 10, 11 and 12. Equal offsets give an empty list,
// and the last category needs a closing offset after it.
std::vector<ScriptIconGlyph> ScriptIconGlyphCategory::icons() const {
    std::vector<ScriptIconGlyph> result;
    auto begin = tables::kCategoryOffsets[position_];
    auto end = tables::kCategoryOffsets[position_ + 1];
    result.reserve(end - begin);
    // Entries are catalog positions, not glyphs, so they pass through atPosition, which throws
    // std::out_of_range if the category data points past the glyph catalog.
    for (auto i = begin; i < end; ++i) result.push_back(ScriptIconGlyph::atPosition(tables::kCategoryGlyphs[i]));
    return result;
}

// Calls the title function on each request instead of keeping its result, so no text is cached in
// the category.
std::string ScriptIconGlyphCategory::title() const {
    return localized(kTitles[position_]());
}

}  // namespace velmora
