/*
 * Checks the icon picker's data source in its two modes and the layout that draws it. While
 * browsing there is one section per sorted category. A search folds everything into a single
 * untitled section until it is cleared. The layout delegate takes its sizes from the same picker
 * object, so a search also changes what an existing delegate answers.
 */
#include "Velmora/scriptlist/model/ScriptIconPickerGlyphs.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(ScriptIconPickerGlyphs, BrowsingByCategoryAndSearching)
{
    ScriptIconPickerGlyphs glyphs;
    EXPECT_EQ(glyphs.sectionCount(), 42u);
    EXPECT_EQ(glyphs.itemCount(0), ScriptIconGlyphCategory::sortedCategories()[0].icons().size());
    EXPECT_FALSE(glyphs.headerTitle(0).empty());
    // With 42 sections the last valid one is 41; asking one past it gives no value.
    EXPECT_EQ(glyphs.glyph(42, 0), std::nullopt);

    glyphs.search("cal", false);
    ASSERT_TRUE(glyphs.isSearching());
    EXPECT_EQ(glyphs.sectionCount(), 1u);
    const auto broad = glyphs.itemCount(0);
    ASSERT_GT(broad, 0u);
    EXPECT_EQ(glyphs.headerTitle(0), "");
    glyphs.search("calendar", true);
    const auto narrow = glyphs.itemCount(0);
    EXPECT_GT(narrow, 0u);
    EXPECT_LE(narrow, broad);
    // A glyph counts as matched when at least one of its search terms contains the query, not only
    // when a term equals it.
    for (std::size_t i = 0; i < narrow; ++i) {
        bool matched = false;
        for (const auto& term : glyphs.glyph(0, i)->searchTerms())
            matched = matched || term.find("calendar") != std::string::npos;
        EXPECT_TRUE(matched) << glyphs.glyph(0, i)->rawValue();
    }
    glyphs.search("zzzzqq", false);
    EXPECT_TRUE(glyphs.isSearching()) << "no matches keeps the search";
    EXPECT_EQ(glyphs.itemCount(0), 0u);
    glyphs.clearSearch();
    EXPECT_EQ(glyphs.sectionCount(), 42u);
}

TEST(ScriptIconPickerGlyphs, LayoutSizesAndMeasuredHeadersAreCached)
{
    ScriptIconPickerGlyphs glyphs;
    int measured = 0;
    auto delegate = glyphs.layoutDelegate([&](const std::string& title) {
        ++measured;
        return 7.0 * title.size();
    });
    EXPECT_EQ(delegate.headerSize(3).height, 20);
    EXPECT_EQ(delegate.headerSize(3).width, 7.0 * glyphs.headerTitle(3).size());
    // Three calls for section 3 add up to one measurement: the first measures the title, the later
    // two reuse its size.
    delegate.headerSize(3);
    EXPECT_EQ(measured, 1);
    EXPECT_EQ(delegate.sectionInset(0).left, 0);
    EXPECT_EQ(delegate.sectionInset(1).left, 30);
    EXPECT_EQ(delegate.itemSize(0, 0).width, 42);

    HorizontalFloatingHeaderLayout layout;
    layout.prepare(glyphs.itemCounts(), {200, {}, 0, 0}, delegate);
    // Section 1 starts 30 right of the end of section 0.
    double end0 = 0;
    // The largest right edge is taken because the last item of a section need not be the one
    // furthest right.
    for (std::size_t i = 0; i < glyphs.itemCount(0); ++i)
        end0 = std::max(end0, layout.itemFrame(0, i)->maxX());
    EXPECT_EQ(layout.itemFrame(1, 0)->x, end0 + 30);

    glyphs.search("cal", false);
    EXPECT_EQ(delegate.headerSize(0).width, 0) << "search results have no header";
}

}  // namespace
}  // namespace velmora
