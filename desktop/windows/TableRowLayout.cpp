/*
 * Computes cell widths in one pass over cleaned-up weights, so the widths and the gaps together
 * fill the row.
 */
#include "desktop/windows/TableRowLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::windows {

std::vector<double> tableCellWidths(double rowWidth, double cellSpacing, const std::vector<double>& weights) {
    if (weights.empty()) return {};
    // n cells have n - 1 gaps; the early return for no weights keeps this subtraction from
    // wrapping around.
    const double gaps = std::isfinite(cellSpacing) ? std::max(0.0, cellSpacing) * double(weights.size() - 1) : 0;
    const double available = std::isfinite(rowWidth) ? std::max(0.0, rowWidth - gaps) : 0;
    double smallest = std::numeric_limits<double>::infinity();
    for (double weight : weights)
        if (std::isfinite(weight) && weight > 0) smallest = std::min(smallest, weight);
    std::vector<double> used;
    for (double weight : weights) {
        // Still infinite means no weight was usable. For width 320, spacing 10 and weights 1, 0,
        // 3, 300 is left, the weights become 1, 1, 3 and the widths 60, 60, 180.
        if (!std::isfinite(smallest)) used.push_back(1);
        else used.push_back(std::isfinite(weight) && weight > 0 ? weight : smallest);
    }
    double total = 0;
    for (double weight : used) total += weight;
    std::vector<double> widths;
    for (double weight : used) widths.push_back(available * weight / total);
    return widths;
}

}  // namespace velmora::windows
