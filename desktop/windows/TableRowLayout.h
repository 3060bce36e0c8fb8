#pragma once
// How a table row divides its width among its cells: the gaps between neighbours
// first, then the rest by width weight. A cell without a usable weight (0, negative
// or not finite) counts as the smallest positive weight of its row; when no cell has
// one, every cell gets an equal share.

#include <vector>

namespace velmora::windows {

std::vector<double> tableCellWidths(double rowWidth, double cellSpacing, const std::vector<double>& weights);

}  // namespace velmora::windows
