/*
 * Feeds the picker's grid from either the sorted categories or the matches of the last search.
 * Whether searchResults_ holds a value decides which, for counts, glyphs, titles and header sizes
 * alike, so search and clearSearch switch the whole grid at once and the layout has to be prepared
 * again with fresh itemCounts afterwards.
 */
#include "Velmora/scriptlist/model/ScriptIconPickerGlyphs.h"

#include "VelmoraKit/glyphs/GlyphSearch.h"
#include "platform/GRef.h"

#include <glib.h>

#include <memory>

namespace velmora {

ScriptIconPickerGlyphs::ScriptIconPickerGlyphs() : categories_(ScriptIconGlyphCategory::sortedCategories()) {}

std::size_t ScriptIconPickerGlyphs::sectionCount() const
{
    // A search without matches still counts as searching: one section with no items.
    return searchResults_ ? 1 : categories_.size();
}

std::size_t ScriptIconPickerGlyphs::itemCount(std::size_t section) const
{
    if (searchResults_)
        return section == 0 ? searchResults_->size() : 0;
    return section < categories_.size() ? categories_[section].icons().size() : 0;
}

std::optional<ScriptIconGlyph> ScriptIconPickerGlyphs::glyph(std::size_t section, std::size_t item) const
{
    if (searchResults_) {
        if (section == 0 && item < searchResults_->size())
            return (*searchResults_)[item];
        return std::nullopt;
    }
    if (section >= categories_.size())
        return std::nullopt;
    const auto icons = categories_[section].icons();
    if (item >= icons.size())
        return std::nullopt;
    return icons[item];
}

std::string ScriptIconPickerGlyphs::headerTitle(std::size_t section) const
{
    if (searchResults_ || section >= categories_.size())
        return {};
    const std::string title = categories_[section].title();
    GCharPtr upper(g_utf8_strup(title.c_str(), -1));
    return upper.get();
}

void ScriptIconPickerGlyphs::search(const std::string& query, bool isRefinement)
{
    // A refinement with no earlier matches to narrow falls back to all glyphs.
    const auto candidates = (isRefinement && searchResults_) ? *searchResults_ : ScriptIconGlyph::allCases();
    searchResults_ = filterGlyphs(query, candidates);
}

void ScriptIconPickerGlyphs::clearSearch()
{
    searchResults_.reset();
}

std::vector<std::size_t> ScriptIconPickerGlyphs::itemCounts() const
{
    std::vector<std::size_t> counts;
    for (std::size_t s = 0; s < sectionCount(); ++s)
        counts.push_back(itemCount(s));
    return counts;
}

HorizontalFloatingHeaderLayoutDelegate ScriptIconPickerGlyphs::layoutDelegate(
    std::function<double(const std::string&)> measureTitleWidth)
{
    HorizontalFloatingHeaderLayoutDelegate d;
    d.itemSize = [](std::size_t, std::size_t) { return LayoutSize{itemSide, itemSide}; };
    // The first section starts flush left; each later one is set off from its neighbour by its
    // left inset.
    d.sectionInset = [](std::size_t section) { return LayoutInsets{0, section == 0 ? 0 : sectionSpacing, 0, 0}; };
    d.headerSize = [this, measure = std::move(measureTitleWidth)](std::size_t section) {
        // Leaves before the cache is touched: headerTitle is empty during a search, and its width
        // would otherwise be kept for section 0 once browsing resumes.
        if (searchResults_)
            return LayoutSize{};
        auto cached = cachedHeaderWidths_.find(section);
        // Without a measure function the width is 0, and that is kept as well.
        if (cached == cachedHeaderWidths_.end())
            cached = cachedHeaderWidths_.emplace(section, measure ? measure(headerTitle(section)) : 0).first;
        return LayoutSize{cached->second, headerHeight};
    };
    return d;
}

}  // namespace velmora
