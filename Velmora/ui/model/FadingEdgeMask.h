#pragma once
// Where a view's content fades out at its left and right edges: a horizontal mask that is
// clear at both ends and opaque between, over the given lengths. Kept apart from GTK so the
// arithmetic is tested without a display.

#include <array>
#include <optional>

namespace velmora {

// The mask's four stops as fractions of the width, left to right: clear at the first,
// opaque from the second to the third, clear again at the fourth. None when neither
// length is above 0 (the content shows to both edges) or the view has no width yet.
std::optional<std::array<double, 4>> fadingEdgeStops(double width, double leadingLength, double trailingLength);

}  // namespace velmora
