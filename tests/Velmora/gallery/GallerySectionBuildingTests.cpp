// What the gallery tab makes and when, without widgets: each section's estimated height
// and its cells, the sections near the view, the budget of what is made ahead of it,
// the layout of a sideways row at the tab's width, and the paging of a row through a
// change of width.

#include "Velmora/gallery/model/GallerySectionBuilding.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = GallerySectionLayoutKind::Kind;
using List = GalleryScriptListSectionLayout;
using Section = GallerySectionBuilding::Section;

TEST(GallerySectionBuildingTests, EstimatedHeightsAndCellsBySectionKind) {
    struct Case {
        const char* name;
        Section section;
        double height;
        std::size_t cells;
    };
    const std::vector<Case> cases = {
        {"links, three rows", {{Kind::links}, 3, true}, 150, 3},
        {"featured with a title", {{Kind::featured}, 4, true}, 45 + 120 + 20, 4},
        {"single list without a title", {{Kind::scriptList, List::single}, 9, false}, 103 + 20, 9},
        {"triple list with a title", {{Kind::scriptList, List::triple}, 27, true}, 45 + 219 + 20, 27},
        {"a list of thousands makes at most the cap", {{Kind::scriptList, List::double_}, 4000, true}, 45 + 176 + 20, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GallerySectionBuilding building({c.section});
        EXPECT_DOUBLE_EQ(building.estimatedHeight(0), c.height);
        EXPECT_EQ(building.cellsOf(0), c.cells);
    }
}

// Ten sections of 100 pixels each (links of two rows), 100 high views.
GallerySectionBuilding tenLinkSections() { return GallerySectionBuilding(std::vector<Section>(10, {{Kind::links}, 2, false})); }

TEST(GallerySectionBuildingTests, SectionsNearTheViewSpanAPageAboveAndTwoBelowMeasuredWhereKnown) {
    struct Case {
        const char* name;
        std::vector<double> measured;
        GallerySectionBuilding::View view;
        std::vector<std::size_t> built;
        std::vector<std::size_t> near;
    };
    const std::vector<Case> cases = {
        {"at the top: down to two pages below", {}, {0, 100}, {}, {0, 1, 2}},
        {"in the middle: a page above too", {}, {500, 100}, {}, {3, 4, 5, 6, 7}},
        {"made ones are not made again", {}, {500, 100}, {4, 5}, {3, 6, 7}},
        // The first two sections turned out 300 high: the view at 500 lies in the second.
        {"measured heights move what is near", {300, 300}, {500, 100}, {}, {1, 2, 3}},
        // No height yet: the fallback page of 200 stands in.
        {"a view without a height", {}, {0, 0}, {}, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto building = tenLinkSections();
        for (auto s : c.built) building.markBuilt(s);
        EXPECT_EQ(building.sectionsNearView(c.measured, c.view, 200), c.near);
    }
}

TEST(GallerySectionBuildingTests, WhatIsMadeAheadIsTheNearestBelowThenAboveWithinABudgetOfCells) {
    // Sections of 150 cells each (single lists, 123 high).
    GallerySectionBuilding building(std::vector<Section>(12, {{Kind::scriptList, List::single}, 150, false}));
    const GallerySectionBuilding::View view{5 * 123, 123};  // section 5 shown
    building.markBuilt(5);
    std::vector<std::size_t> order;
    while (auto next = building.nextSectionAhead({}, view)) {
        order.push_back(*next);
        building.markBuilt(*next);
    }
    // Three below (450 cells reach the budget of 400 after the third), then three above.
    EXPECT_EQ(order, (std::vector<std::size_t>{6, 7, 8, 4, 3, 2}));
    EXPECT_FALSE(building.isBuilt(9));
    EXPECT_FALSE(building.isBuilt(1));

    // A short index is made whole.
    GallerySectionBuilding few(std::vector<Section>(3, {{Kind::links}, 2, false}));
    std::size_t made = 0;
    while (auto next = few.nextSectionAhead({}, {0, 50})) few.markBuilt(*next), ++made;
    EXPECT_EQ(made, 2u) << "the section in view is the near-view's to make";
}

TEST(GallerySectionBuildingTests, SideLayoutsTakeThePageAfterTheInsetAndCompactBelowSixHundred) {
    GallerySectionBuilding building({{{Kind::scriptList, List::double_}, 18, true}, {{Kind::featured}, 2, false}});
    struct Case {
        double tabWidth;
        int columns;
        double peek;
    };
    for (const auto& c : std::vector<Case>{{500, 1, 0.07}, {599, 1, 0.07}, {612, 2, 0.017}, {611, 1, 0.017}, {1250, 3, 0.017}}) {
        SCOPED_TRACE(c.tabWidth);
        const auto layout = building.sideLayout(0, c.tabWidth);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_NEAR(layout.groupWidth, (c.tabWidth - 12) / (c.columns + c.peek), 1e-9);
        EXPECT_TRUE(layout.header);
        EXPECT_FALSE(building.sideLayout(1, c.tabWidth).header);
    }
}

TEST(GallerySectionBuildingTests, ARowRestsOnTheNearestGroupAndKeepsItAcrossANewWidth) {
    struct Case {
        double offset, stride;
        std::size_t group;
    };
    for (const auto& c : std::vector<Case>{{0, 300, 0}, {149, 300, 0}, {151, 300, 1}, {390, 300, 1}, {-20, 300, 0}, {50, 0, 0}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(galleryGroupNearest(c.offset, c.stride), c.group);
    }
    EXPECT_DOUBLE_EQ(galleryGroupOffset(2, 300, 5000), 600);
    EXPECT_DOUBLE_EQ(galleryGroupOffset(9, 300, 1000), 1000) << "never past the end";
    EXPECT_DOUBLE_EQ(galleryGroupOffset(3, 0, 1000), 0);

    // The first group shown at 890 wide stays the first at 1250 and back; the second
    // stays the second.
    const double narrow = gallerySectionLayout({Kind::scriptList, List::double_}, 878, false, true).groupWidth + 5;
    const double wide = gallerySectionLayout({Kind::scriptList, List::double_}, 1238, false, true).groupWidth + 5;
    for (std::size_t group : {0u, 1u}) {
        const auto atWide = galleryGroupNearest(galleryGroupOffset(group, narrow, 1e6), narrow);
        EXPECT_EQ(galleryGroupNearest(galleryGroupOffset(atWide, wide, 1e6), wide), group);
    }
}

}  // namespace
}  // namespace velmora
