/*
 * Checks the geometry of a grid that scrolls sideways and fills each column from top to bottom.
 * `prepare` takes the item count of each section and asks the delegate for sizes, insets and
 * spacing; the frame, content size and hit queries are then read from the prepared layout. Item
 * frames stay fixed after that, while a header's x also depends on the scroll offset of the
 * viewport passed in, so one prepared layout serves many offsets.
 */
#include "Velmora/scriptlist/model/HorizontalFloatingHeaderLayout.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The icon picker's shape: 42 x 42 glyphs, headers 30 high, insets 10/16.
HorizontalFloatingHeaderLayoutDelegate glyphDelegate(double spacing)
{
    // These numbers put the first item of a section at y = 40: 30 for the header plus the top
    // inset of 10. A section's first column starts 16 to the right of where the section begins.
    HorizontalFloatingHeaderLayoutDelegate d;
    d.itemSize = [](std::size_t, std::size_t) { return LayoutSize{42, 42}; };
    d.headerSize = [](std::size_t) { return LayoutSize{100, 30}; };
    d.sectionInset = [](std::size_t) { return LayoutInsets{10, 16, 10, 16}; };
    d.itemSpacing = [spacing](std::size_t) { return spacing; };
    d.columnSpacing = [spacing](std::size_t) { return spacing; };
    return d;
}

TEST(HorizontalFloatingHeaderLayout, ItemsFillColumnsTopToBottomThenStartANewColumn)
{
    struct Case {
        const char* name;
        double spacing;
        std::vector<LayoutRect> expected;
    };
    const Case cases[] = {
        // L = 300 - 20 = 280; the sixth item would end at 292.
        {"no spacing", 0,
         {{16, 40, 42, 42}, {16, 82, 42, 42}, {16, 124, 42, 42}, {16, 166, 42, 42}, {16, 208, 42, 42},
          {58, 40, 42, 42}}},
        // The fifth would end at 282 > 280.
        {"spacing 8", 8,
         {{16, 40, 42, 42}, {16, 90, 42, 42}, {16, 140, 42, 42}, {16, 190, 42, 42}, {66, 40, 42, 42},
          {66, 90, 42, 42}}},
    };
    // Height 300, no scrolling. Only the height decides where a column breaks, as the expected
    // frames show.
    const HorizontalFloatingHeaderViewport viewport{300, {}, 0, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto delegate = glyphDelegate(c.spacing);
        HorizontalFloatingHeaderLayout layout;
        // Spacing also separates columns: with 8 the second one starts at 16 + 42 + 8 = 66,
        // without it at 58.
        layout.prepare({c.expected.size()}, viewport, delegate);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(layout.itemFrame(0, i), c.expected[i]) << "item " << i;
        EXPECT_EQ(layout.headerFrame(0, viewport, delegate).y, 0);
        EXPECT_EQ(layout.contentSize(viewport, delegate).height, 300);
    }
}

TEST(HorizontalFloatingHeaderLayout, SectionsFollowLeftToRightAndEmptySectionsDoNotOverlap)
{
    const HorizontalFloatingHeaderViewport viewport{300, {}, 0, 0};
    const auto delegate = glyphDelegate(0);
    HorizontalFloatingHeaderLayout layout;
    // Six items make two columns (right edge 100); then an empty section; then one item.
    layout.prepare({6, 0, 1}, viewport, delegate);
    // 100 + 16 (right inset of section 0) + 16 (left inset of section 2).
    EXPECT_EQ(layout.itemFrame(2, 0), (LayoutRect{132, 40, 42, 42}));
    // An empty optional, not a zero rectangle, tells a caller that the item does not exist.
    EXPECT_EQ(layout.itemFrame(1, 0), std::nullopt);
    // The last column's right edge plus the right inset: 190. The empty section adds no width of
    // its own.
    EXPECT_EQ(layout.contentSize(viewport, delegate).width, 132 + 42 + 16);
    // The header of an empty section has no column to follow and stays at 16, not at the place
    // between its neighbours.
    EXPECT_EQ(layout.headerFrame(1, viewport, delegate).x, 16);
}

TEST(HorizontalFloatingHeaderLayout, HeadersFloatAtTheVisibleLeftEdgeWithinTheirSection)
{
    const auto delegate = glyphDelegate(0);
    HorizontalFloatingHeaderLayout layout;
    // 15 items: three columns, x = 16, 58, 100; the section ends at 142.
    layout.prepare({15, 5}, {300, {}, 0, 0}, delegate);
    struct Case {
        double offset;
        double headerX;
    };
    // The header is 100 wide, so it stops at 142 - 100 = 42.
    for (const Case c : {Case{0, 16}, Case{10, 16}, Case{30, 30}, Case{42, 42}, Case{120, 42}}) {
        SCOPED_TRACE(c.offset);
        // `prepare` is not called again for the new offset; `headerFrame` works from the viewport
        // it is given. The x follows the offset between 16 and 42: offset 10 gives 16, 30 gives
        // 30, and 120 gives 42.
        const HorizontalFloatingHeaderViewport scrolled{300, {}, c.offset, 0};
        EXPECT_EQ(layout.headerFrame(0, scrolled, delegate).x, c.headerX);
    }
}

TEST(HorizontalFloatingHeaderLayout, WithoutAnswersEverythingIsZeroAndATallItemStaysInItsSection)
{
    HorizontalFloatingHeaderLayout layout;
    const HorizontalFloatingHeaderViewport viewport{300, {}, 0, 0};
    // A delegate with no functions set must count as zero for every size, inset and spacing, so
    // even the second item lies at the origin.
    layout.prepare({2}, viewport, {});
    EXPECT_EQ(layout.itemFrame(0, 1), (LayoutRect{0, 0, 0, 0}));
    EXPECT_EQ(layout.headerFrame(0, viewport, {}), (LayoutRect{0, 0, 0, 0}));

    auto delegate = glyphDelegate(8);
    // Only section 1 gets items of height 500, taller than the 280 a column can hold, so no column
    // would ever fit them.
    delegate.itemSize = [](std::size_t section, std::size_t) { return LayoutSize{42, section == 1 ? 500.0 : 42.0}; };
    layout.prepare({1, 2}, viewport, delegate);
    // The first too-tall item stays at its section's left; the next one opens a column.
    EXPECT_EQ(layout.itemFrame(1, 0), (LayoutRect{16 + 42 + 16 + 16, 40, 42, 500}));
    // The section's left is 90, so the next column is at 140. Opening a column before the first
    // item as well would leave an empty one at 90.
    EXPECT_EQ(layout.itemFrame(1, 1), (LayoutRect{90 + 42 + 8, 40, 42, 500}));
    // The area ends at x = 60. The item of section 0 spans 16 to 58 and is found; section 1 starts
    // at 90.
    EXPECT_EQ(layout.itemsIn({0, 0, 60, 300}), (std::vector<HorizontalFloatingHeaderLayout::IndexPath>{{0, 0}}));
}

}  // namespace
}  // namespace velmora
