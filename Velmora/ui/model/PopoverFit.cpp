#include "Velmora/ui/model/PopoverFit.h"

#include <algorithm>

namespace velmora::ui {

PopoverFit PopoverFit::fit(double width, double height, double anchorX, double anchorTop, double anchorBottom,
                           double windowWidth, double windowHeight, double margin) {
    PopoverFit result;
    const double below = windowHeight - margin - anchorBottom, above = anchorTop - margin;
    result.above = height > below && above > below;
    result.width = std::max(0.0, std::min(width, windowWidth - 2 * margin));
    const double left = anchorX - result.width / 2;
    const double lowest = margin, highest = windowWidth - margin - result.width;
    // A window narrower than the margins allow keeps the popover at its left margin.
    result.shift = std::clamp(left, lowest, std::max(lowest, highest)) - left;
    return result;
}

}  // namespace velmora::ui
