#pragma once
// The 42 themed categories the icon picker browses glyphs by.

#include "VelmoraKit/glyphs/ScriptIconGlyph.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ScriptIconGlyphCategory {
public:
    static const std::size_t count;

    // The category of exactly this kebab-case raw value ("audio-video"), or none.
    static std::optional<ScriptIconGlyphCategory> fromRawValue(std::string_view rawValue);
    // Declaration order: alphabetical, "accessibility" first and "writing" last.
    static std::vector<ScriptIconGlyphCategory> allCases();
    // The picker's section order: "emoji" first, "spinners" last.
    static std::vector<ScriptIconGlyphCategory> sortedCategories();

    std::string_view rawValue() const;
    // The category's glyphs in catalog order, duplicates kept; the caller owns the copy.
    std::vector<ScriptIconGlyph> icons() const;
    // The localized section title of the picker.
    std::string title() const;
    std::size_t position() const { return position_; }

    friend bool operator==(ScriptIconGlyphCategory a, ScriptIconGlyphCategory b) { return a.position_ == b.position_; }

private:
    explicit ScriptIconGlyphCategory(std::uint8_t position) : position_(position) {}
    std::uint8_t position_;
};

}  // namespace velmora

template <>
struct std::hash<velmora::ScriptIconGlyphCategory> {
    std::size_t operator()(const velmora::ScriptIconGlyphCategory& category) const noexcept {
        return std::hash<std::string_view>{}(category.rawValue());
    }
};
