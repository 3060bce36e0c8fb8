/*
 * Computes the drawer's and the editor's frames from plain view and screen sizes. The only state
 * is the shown and the preferred area: drop sets both, while updateArea changes just the shown
 * one, to the bottom in a narrow window and back to the preferred one when there is room. The
 * frame functions are static, take the area as an argument and derive side columns from areaFrame,
 * so that highlight, panel and editor line up.
 */
#include "Velmora/editor/model/DrawerPlacement.h"

#include <algorithm>
#include <cmath>

namespace velmora {

bool DrawerPlacement::shouldForceBottomArea(double width, double screenWidth) {
    // Exactly half counts as narrow: on a screen 1920 wide, a window of 960 is forced to the
    // bottom and one of 961 is not.
    return screenWidth / 2 >= width;
}

std::optional<DrawerAreaChange> DrawerPlacement::updateArea(double width, double screenWidth) {
    if (shouldForceBottomArea(width, screenWidth)) {
        if (area_ == DrawerArea::bottom) return std::nullopt;
        area_ = DrawerArea::bottom;
        return DrawerAreaChange{area_, false};
    }
    if (area_ == preferred_) return std::nullopt;
    area_ = preferred_;
    return DrawerAreaChange{area_, false};
}

DrawerAreaChange DrawerPlacement::drop(DrawerArea area) {
    // Both change together, so the next updateArea in a wide enough window finds nothing to undo.
    area_ = preferred_ = area;
    return {area, true};
}

double DrawerPlacement::smallWidth(double viewWidth) {
    // Rounded down to a whole number: a view 800 wide gives 360, and from 834 on (375.3) the
    // preferred width is the cap. A negative width counts as zero.
    return std::min(kPreferredSmallWidth, std::floor(0.45 * std::max(0.0, viewWidth)));
}

DrawerArea DrawerPlacement::dropArea(double x, double y, double viewWidth, double viewHeight) {
    const double third = viewWidth / 3;
    if (y < 0 || y >= viewHeight) return DrawerArea::bottom;
    if (x >= 0 && x < third) return DrawerArea::left;
    if (x >= 2 * third && x < viewWidth) return DrawerArea::right;
    return DrawerArea::bottom;
}

DrawerRect DrawerPlacement::areaFrame(DrawerArea area, double viewWidth, double viewHeight, double collapsedHeight) {
    const double small = smallWidth(viewWidth);
    const double bottom = std::max(0.0, viewHeight - kSpacing);
    switch (area) {
    case DrawerArea::left: return {kSpacing, kSpacing, small, std::max(0.0, bottom - kSpacing)};
    case DrawerArea::right: return {viewWidth - kSpacing - small, kSpacing, small, std::max(0.0, bottom - kSpacing)};
    case DrawerArea::bottom: break;
    }
    return {kSpacing, std::max(0.0, bottom - collapsedHeight), std::max(0.0, viewWidth - 2 * kSpacing), collapsedHeight};
}

DrawerRect DrawerPlacement::editorFrame(DrawerArea area, double viewWidth, double viewHeight) {
    // Only x and width are read from the column, so the collapsed height can be 0.
    const DrawerRect column = areaFrame(area, viewWidth, viewHeight, 0);
    switch (area) {
    case DrawerArea::left: {
        // In a view 1000 wide the left column spans 15 to 390, so the editor starts at 405 and is
        // 595 wide.
        const double x = column.x + column.width + kEditorGap;
        return {x, 0, std::max(0.0, viewWidth - x), viewHeight};
    }
    case DrawerArea::right: return {0, 0, std::max(0.0, column.x - kEditorGap), viewHeight};
    case DrawerArea::bottom: break;
    }
    return {0, 0, viewWidth, viewHeight};
}

DrawerRect DrawerPlacement::drawerFrame(DrawerArea area, double viewWidth, double viewHeight, double height,
                                        bool isRepositioning) {
    const double bottom = std::max(0.0, viewHeight - kSpacing);
    if (area == DrawerArea::bottom) {
        const double width = isRepositioning ? smallWidth(viewWidth) : std::max(0.0, viewWidth - 2 * kSpacing);
        return {(viewWidth - width) / 2, std::max(0.0, bottom - height), width, height};
    }
    const DrawerRect column = areaFrame(area, viewWidth, viewHeight, 0);
    return {column.x, std::max(0.0, bottom - height), column.width, height};
}

std::pair<double, double> DrawerPlacement::rubberBand(double dx, double dy, double width, double height) {
    // Grows with the drag but stays below size: a drag of 60 in a width of 375 moves the drawer
    // about 11.6.
    auto band = [](double d, double size) {
        if (size <= 0) return 0.0;
        // The same curve both ways, so a drag to the left resists like one to the right.
        const double magnitude = (1 - 1 / (std::abs(d) * 0.2 / size + 1)) * size;
        return std::copysign(magnitude, d);
    };
    return {band(dx, width), band(dy, height)};
}

}  // namespace velmora
