#include "Velmora/ui/model/LogWindow.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::size_t logWindowCapacity(double viewHeight, double fontSize) {
    // A row of text is never shorter than its font's size; a font too small to read still
    // counts as a few pixels, so a window never grows without bound.
    const double row = std::max(fontSize, 4.0);
    const double rows = std::ceil(std::max(viewHeight, 0.0) / row);
    return std::max(std::size_t(rows) + 1, kFewestWindowLines);
}

LogWindow logWindow(std::size_t lineCount, std::size_t capacity, bool followsEnd, std::size_t firstAskedFor) {
    capacity = std::max<std::size_t>(capacity, 1);
    if (lineCount <= capacity) return {0, lineCount, followsEnd, true};
    const std::size_t lastFirst = lineCount - capacity;
    // Scrolled to the last window, the view shows the end as a follower does.
    if (followsEnd || firstAskedFor >= lastFirst) return {lastFirst, capacity, true, false};
    return {firstAskedFor, capacity, false, false};
}

}  // namespace velmora
