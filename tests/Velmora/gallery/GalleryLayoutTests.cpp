// The gallery's layout arithmetic by table: columns and peek by width, each section
// layout's groups, spacing, insets and footers, the screenshot strip, the list row frames.

#include "Velmora/gallery/model/GalleryLayout.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Kind = GallerySectionLayoutKind::Kind;
using Footer = GallerySectionLayout::Footer;
using List = GalleryScriptListSectionLayout;

// Runs each kind of section at a chosen width and compares the whole layout that comes out. The
// groups are the horizontal steps of a section, and the fraction is the share of the width that
// one group takes.
TEST(GalleryLayoutTests, SectionLayoutsByKindWidthAndSizeClass) {
    struct Case {
        const char* name;
        GallerySectionLayoutKind kind;
        double width;
        bool compact;
        int columns;
        double groupWidthFraction, groupHeight, spacing, trailingInset;
        Footer footer;
    };
    // With two or three columns a group takes 1/2.017 or 1/3.017 of the width, a little less than
    // an even share, so the next group peeks in. The single compact column uses 1/1.07. The
    // trailing inset of a script list is what remains after the columns and the gaps between them:
    // at 700 that is 700 - 2 * 347.05 - 5, about 0.9.
    const std::vector<Case> cases = {
        {"featured 599 single card", {Kind::featured}, 599, false, 1, 1.0, 120, 0, 0, Footer::hairline},
        {"featured 600 paged", {Kind::featured}, 600, false, 2, 1 / 2.017, 120, 12, 0, Footer::spacing},
        {"featured 800 paged", {Kind::featured}, 800, false, 2, 1 / 2.017, 120, 12, 0, Footer::spacing},
        {"featured 950 three", {Kind::featured}, 950, false, 3, 1 / 3.017, 120, 12, 0, Footer::spacing},
        {"triple 400 compact", {Kind::scriptList, List::triple}, 400, true, 1, 1 / 1.07, 219, 5, 400 - 400 / 1.07, Footer::hairline},
        {"single 700", {Kind::scriptList, List::single}, 700, false, 2, 1 / 2.017, 103, 5, 700 - 5 - 1400 / 2.017, Footer::hairline},
        {"double 1000", {Kind::scriptList, List::double_}, 1000, false, 3, 1 / 3.017, 176, 5, 1000 - 10 - 3000 / 3.017, Footer::hairline},
        {"links", {Kind::links}, 700, false, 1, 1.0, 0, 0, 0, Footer::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument says whether the section has a title. It is true for the table, so a
        // missing header there comes from the kind alone.
        auto layout = gallerySectionLayout(c.kind, c.width, c.compact, true);
        EXPECT_EQ(layout.columns, c.columns);
        EXPECT_NEAR(layout.groupWidthFraction, c.groupWidthFraction, 1e-9);
        EXPECT_NEAR(layout.groupWidth, c.width * c.groupWidthFraction, 1e-6);
        EXPECT_EQ(layout.groupHeight, c.groupHeight);
        EXPECT_EQ(layout.interGroupSpacing, c.spacing);
        EXPECT_NEAR(layout.trailingSectionInset, c.trailingInset, 1e-9);
        EXPECT_EQ(layout.footer, c.footer);
        // Links get neither a header nor sideways scrolling, even when they have a title.
        EXPECT_EQ(layout.header, c.kind.kind != Kind::links);
        EXPECT_EQ(layout.scrollsSideways, c.kind.kind != Kind::links);
    }
    // The same insets as plain numbers, so that a mistake shared by the formula and the table
    // would show: 400 - 400 / 1.07 is 26.17.
    EXPECT_NEAR(gallerySectionLayout({Kind::scriptList, List::triple}, 400, true, true).trailingSectionInset, 26.17, 0.01);
    EXPECT_NEAR(gallerySectionLayout({Kind::scriptList, List::single}, 700, false, true).trailingSectionInset, 0.9, 0.01);
    // Three columns and two gaps of 5 need slightly more than 1000, as 1000 - 10 - 994.37 is about
    // -4.4. The inset may be negative and is not cut off at zero.
    EXPECT_NEAR(gallerySectionLayout({Kind::scriptList, List::single}, 1000, false, true).trailingSectionInset, -4.4, 0.05);
    EXPECT_EQ(gallerySectionLayout({Kind::featured}, 599, false, true).leadingItemInset, 3);
    EXPECT_FALSE(gallerySectionLayout({Kind::featured}, 800, false, false).header) << "no title, no header";
    EXPECT_EQ(gallerySectionLayout({Kind::featured}, 800, false, false).footer, Footer::spacing) << "the footer stays";
}

TEST(GalleryLayoutTests, ColumnsByWidth) {
    // Both limits belong to the wider side: 600 already gives two columns and 900 three. Below
    // that there is at least one column, even at width 0, and no width tried gives more than
    // three.
    const std::vector<std::pair<double, int>> cases = {{0, 1}, {599.9, 1}, {600, 2}, {899, 2}, {900, 3}, {5000, 3}};
    for (auto [width, columns] : cases) EXPECT_EQ(galleryColumns(width), columns) << width;
}

// Each picture is scaled to the strip's width of 280, and the tallest result sets the height. A
// picture counts only when both its sides are positive and finite.
TEST(GalleryLayoutTests, TheScreenshotStripTakesTheTallestUsablePicture) {
    auto image = [](double w, double h) { return GalleryImage{"u", {w, h}}; };
    struct Case {
        const char* name;
        std::vector<GalleryImage> images;
        double height;
    };
    // A 640 by 1136 picture becomes 280 * 1136 / 640 = 497 high, and a 1 by 2 picture 560. With no
    // usable picture the height equals the width, 280, so the strip never divides by a zero width
    // or collapses.
    const std::vector<Case> cases = {
        {"no pictures", {}, 280},
        {"one portrait", {image(640, 1136)}, 280 * 1136.0 / 640},
        {"tallest wins", {image(2, 1), image(1, 2), image(1, 1)}, 560},
        {"zero width skipped", {image(0, 100), image(2, 1)}, 140},
        {"negative size skipped", {image(-1, 5), image(4, -3), image(1, 1)}, 280},
        {"only unusable sizes", {image(0, 0), image(-0.0, 1)}, 280},
        {"infinite skipped", {image(1, INFINITY), image(1, 1)}, 280},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(galleryMaximumImageHeight(c.images, 280), c.height) << c.name;
    // For a single picture the last argument is the height used when its size is unusable. A
    // usable 2 by 1 picture gives 280 / 2 = 140 and ignores it.
    EXPECT_EQ(galleryImageHeight(image(0, 5), 280, 400), 400);
    EXPECT_EQ(galleryImageHeight(image(2, 1), 280, 400), 140);
}

TEST(GalleryLayoutTests, ListRowsShowTheSubtitleOnlyWithFifteenPixelsToSpare) {
    const GalleryListRowFrames::Rect content{0, 0, 300, 70};
    struct Case {
        const char* name;
        double titleHeight;
        std::optional<double> subtitleHeight;
        bool shows;
    };
    // What is left for the subtitle is the row height less the title and a gap of 2. A title of
    // 53.5 leaves 70 - 53.5 - 2 = 14.5 and the subtitle shows, while 53.6 leaves 14.4 and hides
    // it. The subtitle wants 30 in both cases, so the space left decides and not its own height.
    const std::vector<Case> cases = {
        {"title and subtitle", 20, 16, true},
        {"no subtitle", 20, std::nullopt, false},
        {"14.5 left shows", 53.5, 30, true},
        {"14.4 left hides", 53.6, 30, false},
        {"title taller than the row", 90, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = galleryListRowFrames(content, 80, 30, c.titleHeight, c.subtitleHeight);
        EXPECT_EQ(frames.showsSubtitle, c.shows);
        EXPECT_EQ(frames.icon, (GalleryListRowFrames::Rect{0, 0, 70, 70}));
        // The button sits at the right edge, 300 - 80 = 220, centred in the height, (70 - 30) / 2
        // = 20.
        EXPECT_EQ(frames.button, (GalleryListRowFrames::Rect{220, 20, 80, 30}));
        EXPECT_EQ(frames.title.x, 80);
        // The title starts 10 after the square icon and ends at 210, 10 before the button, which
        // leaves it 130 wide.
        EXPECT_EQ(frames.title.width, 220 - 70 - 20);
        EXPECT_LE(frames.title.height, 70);
        if (frames.showsSubtitle) {
            EXPECT_EQ(frames.subtitle.width, frames.title.width + 5);
            EXPECT_EQ(frames.subtitle.y, frames.title.maxY() + 2);
            // A subtitle that wants more than is left is cut to end inside the row. The tiny
            // margin allows for floating point rounding.
            EXPECT_LE(frames.subtitle.maxY(), 70 + 1e-9);
        } else {
            // Without a subtitle the title's middle lies at half the row height. The title of 90
            // is first limited to 70, so it starts at 0.
            EXPECT_DOUBLE_EQ(frames.title.y + frames.title.height / 2, 35) << "centred alone";
        }
    }
}

}  // namespace
}  // namespace velmora
