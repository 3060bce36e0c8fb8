#include "Velmora/ui/model/FadingEdgeMask.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::optional<std::array<double, 4>> fadingEdgeStops(double width, double leadingLength, double trailingLength) {
    const bool leading = leadingLength > 0, trailing = trailingLength > 0;
    if (!leading && !trailing) return std::nullopt;
    if (!(width > 0) || !std::isfinite(width)) return std::nullopt;
    // A length wider than the view makes the two fades meet; the stops stay in order.
    const double start = leading ? std::min(leadingLength / width, 1.0) : 0.0;
    const double end = trailing ? std::max((width - trailingLength) / width, 0.0) : 1.0;
    return std::array<double, 4>{0.0, start, std::max(start, end), 1.0};
}

}  // namespace velmora
