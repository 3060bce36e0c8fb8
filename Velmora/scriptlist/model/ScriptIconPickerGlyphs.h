#pragma once
// The glyph grid of the icon picker: browsing shows one section per category in the
// picker's fixed order (a glyph of several categories appears in each), searching shows
// one section of matches without a header. Header widths are measured once per section
// by the caller's text measure and kept, since a section index always names the same
// category.

#include "Velmora/scriptlist/model/HorizontalFloatingHeaderLayout.h"
#include "VelmoraKit/glyphs/ScriptIconGlyphCategory.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ScriptIconPickerGlyphs {
public:
    static constexpr double itemSide = 42;
    static constexpr double headerHeight = 20;
    static constexpr double sectionSpacing = 30;

    ScriptIconPickerGlyphs();

    bool isSearching() const { return searchResults_.has_value(); }
    std::size_t sectionCount() const;
    std::size_t itemCount(std::size_t section) const;
    std::optional<ScriptIconGlyph> glyph(std::size_t section, std::size_t item) const;
    // The category title in upper case; empty while searching.
    std::string headerTitle(std::size_t section) const;

    // A refinement narrows the last matches; otherwise every glyph is searched.
    void search(const std::string& query, bool isRefinement);
    void clearSearch();

    // Sizes and insets for the sideways layout; `measureTitleWidth` gives the width of
    // a header title as drawn. The answers read this object, which must outlive them.
    HorizontalFloatingHeaderLayoutDelegate layoutDelegate(std::function<double(const std::string&)> measureTitleWidth);
    std::vector<std::size_t> itemCounts() const;

private:
    std::vector<ScriptIconGlyphCategory> categories_;
    std::optional<std::vector<ScriptIconGlyph>> searchResults_;
    std::map<std::size_t, double> cachedHeaderWidths_;
};

}  // namespace velmora
