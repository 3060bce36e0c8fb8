/*
 * Computes the gallery's sizes from plain numbers, with no widget and no stored state, so the same
 * input gives the same layout. Section layouts start from the column count and the peek, which
 * together fix the group width; the fixed heights and spacings come from the kind of section. The
 * other functions size the screenshot strip, the pictures in it and the parts of a list row.
 */
#include "Velmora/gallery/model/GalleryLayout.h"

#include <algorithm>
#include <cmath>

namespace velmora {

const char* GallerySectionLayoutKind::name() const {
    switch (kind) {
    case Kind::featured: return "featured";
    case Kind::links: return "links";
    case Kind::scriptList: return galleryLayoutName(listLayout);
    }
    return "featured";
}

int galleryColumns(double width) {
    double n = std::floor(width / 300);
    if (n < 2) return 1;
    if (n < 3) return 2;
    return 3;
}

// The fraction is of a group's width, not of the container's: it is added to the column count in
// the divisor.
double galleryPeekFraction(bool compact) { return compact ? 0.07 : 0.017; }

GallerySectionLayout gallerySectionLayout(GallerySectionLayoutKind kind, double width, bool compact, bool showsTitle) {
    GallerySectionLayout layout;
    const int c = galleryColumns(width);
    const double p = galleryPeekFraction(compact);
    switch (kind.kind) {
    case GallerySectionLayoutKind::Kind::links:
        // One full-width column of self-sizing rows, nothing around it.
        layout.groupWidth = width;
        return layout;
    case GallerySectionLayoutKind::Kind::featured:
        layout.header = showsTitle;
        layout.scrollsSideways = layout.pages = true;
        layout.groupHeight = layout.itemHeight = 120;
        // The same threshold at which galleryColumns gives 2. Below it the defaults of one column
        // and the full width stay in force, and only the insets set the card off from the edges.
        if (std::floor(width / 300) >= 2) {
            layout.columns = c;
            // Makes c groups and a sliver of the next fill the width: at 640, not compact, a group
            // is 640 / 2.017, about 317 wide.
            layout.groupWidthFraction = 1 / (c + p);
            layout.interGroupSpacing = 12;
            layout.footer = GallerySectionLayout::Footer::spacing;
        } else {
            layout.leadingItemInset = layout.trailingItemInset = 3;
            layout.footer = GallerySectionLayout::Footer::hairline;
        }
        break;
    case GallerySectionLayoutKind::Kind::scriptList: {
        layout.header = showsTitle;
        layout.scrollsSideways = layout.pages = true;
        switch (kind.listLayout) {
        case GalleryScriptListSectionLayout::single: layout.rowsPerGroup = 1, layout.itemHeight = 103; break;
        case GalleryScriptListSectionLayout::double_: layout.rowsPerGroup = 2, layout.itemHeight = 88; break;
        case GalleryScriptListSectionLayout::triple: layout.rowsPerGroup = 3, layout.itemHeight = 73; break;
        }
        // Needs the rows and the item height from the switch above; the double layout gives 2 × 88
        // = 176.
        layout.groupHeight = layout.rowsPerGroup * layout.itemHeight;
        layout.columns = c;
        layout.groupWidthFraction = 1 / (c + p);
        layout.interGroupSpacing = 5;
        // What is left of the width after c groups and the c − 1 gaps between them. At 400 and
        // compact, one group takes 400 / 1.07, about 374, which leaves about 26.
        layout.trailingSectionInset = width - 5.0 * (c - 1) - width * c / (c + p);
        layout.footer = GallerySectionLayout::Footer::hairline;
        break;
    }
    }
    // Comes after the switch because the fraction is chosen there; links have returned already.
    layout.groupWidth = width * layout.groupWidthFraction;
    return layout;
}

namespace {
// Guards the divisions by width below and keeps infinite or NaN ratios out of the results.
bool usableSize(const GalleryImage::Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}
}  // namespace

// At width 280, pictures of 100 × 200 and 300 × 300 have the ratios 2 and 1, so the strip is 560
// high.
double galleryMaximumImageHeight(const std::vector<GalleryImage>& images, double width) {
    double ratio = 0;
    for (const auto& image : images)
        if (usableSize(image.size)) ratio = std::max(ratio, image.size.height / image.size.width);
    return ratio > 0 ? ratio * width : width;
}

double galleryImageHeight(const GalleryImage& image, double width, double stripHeight) {
    if (!usableSize(image.size)) return stripHeight;
    // In a strip 560 high at width 280, a 200 × 100 picture is 140 high, while a 100 × 300 one
    // would be 840 and is cut to 560.
    return std::min(stripHeight, image.size.height / image.size.width * width);
}

// Places the icon as a square at the left, the button at the right and the text between them. In a
// 300 × 60 row at the origin with a 50 × 30 button, a title 20 high and a subtitle 30 high, the
// button starts at x 250 and the text at 70; the text block is 52 high, so the title sits at y 4
// and the subtitle at 26.
GalleryListRowFrames galleryListRowFrames(GalleryListRowFrames::Rect r, double buttonWidth, double buttonHeight,
                                          double titleHeight, std::optional<double> subtitleHeight) {
    GalleryListRowFrames frames;
    frames.icon = {r.x, r.y, r.height, r.height};
    frames.button = {r.maxX() - buttonWidth, r.y + (r.height - buttonHeight) * 0.5, buttonWidth, buttonHeight};
    const double gap = frames.button.x - frames.icon.maxX();
    const double textX = frames.icon.maxX() + 10;
    const double titleH = std::min(titleHeight, r.height);
    const double room = r.height - 2 - titleH;
    // The room is rounded first, so 14.5 is enough. The title has priority: it takes its height
    // before the subtitle gets the rest.
    if (subtitleHeight && *subtitleHeight > 0 && std::round(room) >= 15) {
        const double subtitleH = std::min(*subtitleHeight, room);
        const double block = titleH + 2 + subtitleH;
        // Subtracting 20 covers the 10 before the text and leaves 10 before the button; the
        // subtitle subtracts 15 and ends 5 before it.
        frames.title = {textX, r.y + (r.height - block) * 0.5, gap - 20, titleH};
        frames.subtitle = {textX, frames.title.maxY() + 2, gap - 15, subtitleH};
        frames.showsSubtitle = true;
    } else {
        frames.title = {textX, r.y + (r.height - titleH) * 0.5, gap - 20, titleH};
    }
    return frames;
}

}  // namespace velmora
