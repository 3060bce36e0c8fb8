#pragma once
// The gallery's layout arithmetic, as plain functions of the width it lays out in and
// whether that width is compact (narrow windows). Featured and list sections scroll
// sideways a page of groups at a time, with the edge of the next group peeking in;
// links sections are a plain column.
//
//   columns c      1 below 600 wide, 2 from 600, 3 from 900 (floor(W / 300), capped)
//   peek p         0.07 compact, 0.017 otherwise
//   group width    W / (c + p)
//   featured       a 120-high card per group; paged (spacing 12, spacing footer) from
//                  W >= 600, else one full-width card (insets 3, hairline footer)
//   list           r rows of height h per group: single 1 × 103, double 2 × 88,
//                  triple 3 × 73; spacing 5; trailing inset W − 5(c − 1) − W c / (c + p)
//   links          rows estimated 50 high, no header, no footer

#include "Velmora/gallery/model/GalleryScript.h"
#include "Velmora/gallery/model/GalleryIndex.h"

#include <vector>

namespace velmora {

struct GallerySectionLayoutKind {
    enum class Kind { featured, scriptList, links };
    Kind kind = Kind::featured;
    GalleryScriptListSectionLayout listLayout = GalleryScriptListSectionLayout::double_;
    bool operator==(const GallerySectionLayoutKind&) const = default;
    // "featured", "single", "double", "triple" or "links".
    const char* name() const;
};

struct GallerySectionLayout {
    enum class Footer { none, hairline, spacing };
    int columns = 1;               // groups side by side per page
    double groupWidthFraction = 1; // of the container's width
    double groupWidth = 0;         // in pixels, for the container width given
    double groupHeight = 0;        // 0: each row sizes itself (links)
    int rowsPerGroup = 1;
    double itemHeight = 0;         // 0: estimated (links)
    double interGroupSpacing = 0;
    double leadingItemInset = 0, trailingItemInset = 0;  // inside each item
    double trailingSectionInset = 0;
    bool scrollsSideways = false;
    bool pages = false;            // scrolls a group at a time
    bool header = false;
    Footer footer = Footer::none;
};

int galleryColumns(double width);
double galleryPeekFraction(bool compact);
// The layout of one section at a container width; `showsTitle` decides the header.
GallerySectionLayout gallerySectionLayout(GallerySectionLayoutKind kind, double width, bool compact, bool showsTitle);

// The height of the screenshot strip of a script's details at `width` (280 on the page):
// the largest height-to-width ratio of the pictures times the width; pictures of zero,
// negative or non-finite size take no part; the width itself when none is left.
double galleryMaximumImageHeight(const std::vector<GalleryImage>& images, double width);
// The size a picture is shown at in that strip: `width` wide, its own ratio high, never
// higher than the strip; a picture without a usable size fills the strip.
double galleryImageHeight(const GalleryImage& image, double width, double stripHeight);

// The frames of a script list row (icon, title, subtitle, download button) in a content
// rectangle, from the measured title and subtitle heights; the subtitle shows only when
// at least 15 pixels (rounded) are left for it.
struct GalleryListRowFrames {
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
        double maxX() const { return x + width; }
        double maxY() const { return y + height; }
        bool operator==(const Rect&) const = default;
    };
    Rect icon, title, subtitle, button;
    bool showsSubtitle = false;
};
GalleryListRowFrames galleryListRowFrames(GalleryListRowFrames::Rect content, double buttonWidth, double buttonHeight,
                                          double titleHeight, std::optional<double> subtitleHeight);

}  // namespace velmora
