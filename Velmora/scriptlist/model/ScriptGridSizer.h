#pragma once
// The grid of script tiles: spacing, insets and the tile size for a given width. The
// column count follows the width (one column per ~349 px, at least one), so resizing
// the window or changing the text size reflows the grid.

#include <cmath>

namespace velmora {

struct GridInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
};

struct GridSize {
    double width = 0, height = 0;
    bool operator==(const GridSize&) const = default;
};

struct ScriptGridSizer {
    static constexpr double lineSpacing = 9;
    static constexpr double interitemSpacing = 9;
    static constexpr double preferredColumnWidth = 349;
    static constexpr double baseItemHeight = 75;
    static GridInsets contentInset() { return {0, 16, 9, 16}; }

    static int columns(double width);
    // `fontScale` is the text size relative to the default (1.0); tiles never get
    // shorter than the base height. Never negative, even in a window narrower than the
    // insets.
    static GridSize itemSize(GridSize constrainedTo, GridInsets contentInset, double fontScale = 1.0);
};

}  // namespace velmora
