/*
 * Rounds the width to a column count, then shares the remaining space among the tiles.
 */
#include "Velmora/scriptlist/model/ScriptGridSizer.h"

#include <algorithm>

namespace velmora {

int ScriptGridSizer::columns(double width)
{
    // lround has no usable result for infinity or NaN.
    if (!std::isfinite(width))
        return 1;
    return std::max(1, static_cast<int>(std::lround(width / preferredColumnWidth)));
}

GridSize ScriptGridSizer::itemSize(GridSize constrainedTo, GridInsets inset, double fontScale)
{
    const int n = columns(constrainedTo.width);
    // With width 800 and side insets of 16, two columns leave 759, so tiles are 379 wide.
    const double free = constrainedTo.width - inset.left - inset.right - (n - 1) * interitemSpacing;
    const double width = std::max(0.0, std::floor(free / n));
    const double scale = std::isfinite(fontScale) ? fontScale : 1.0;
    return {width, std::max(baseItemHeight, baseItemHeight * scale)};
}

}  // namespace velmora
