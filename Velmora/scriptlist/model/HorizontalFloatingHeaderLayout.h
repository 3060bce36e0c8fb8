#pragma once
// A sideways-scrolling layout: within a section items run down a column and start a
// new column to the right when the next one would pass the bottom; sections follow
// left to right, each with a header that floats at the visible left edge while its
// section is partly scrolled off, but never leaves the section's span. Sizes, insets
// and spacings come from a delegate, asked again on every pass; missing answers are 0.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace velmora {

struct LayoutRect {
    double x = 0, y = 0, width = 0, height = 0;
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    bool intersects(const LayoutRect& other) const;
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutInsets {
    double top = 0, left = 0, bottom = 0, right = 0;
};

struct LayoutSize {
    double width = 0, height = 0;
};

// Each answer may be left empty; the layout then uses zero.
struct HorizontalFloatingHeaderLayoutDelegate {
    std::function<LayoutSize(std::size_t section, std::size_t item)> itemSize;
    std::function<LayoutSize(std::size_t section)> headerSize;
    std::function<LayoutInsets(std::size_t section)> sectionInset;
    std::function<double(std::size_t section)> itemSpacing;
    std::function<double(std::size_t section)> columnSpacing;
};

// What the layout reads of the view it lays out.
struct HorizontalFloatingHeaderViewport {
    double boundsHeight = 0;
    LayoutInsets contentInset;
    double contentOffsetX = 0;
    double safeAreaLeft = 0;
};

class HorizontalFloatingHeaderLayout {
public:
    using IndexPath = std::pair<std::size_t, std::size_t>;  // (section, item)

    // Recomputes every item's frame. `itemCounts[s]` is the number of items of section s.
    void prepare(const std::vector<std::size_t>& itemCounts, const HorizontalFloatingHeaderViewport& viewport,
                 const HorizontalFloatingHeaderLayoutDelegate& delegate);

    std::optional<LayoutRect> itemFrame(std::size_t section, std::size_t item) const;
    // Computed afresh from the viewport's current scroll position.
    LayoutRect headerFrame(std::size_t section, const HorizontalFloatingHeaderViewport& viewport,
                           const HorizontalFloatingHeaderLayoutDelegate& delegate) const;
    // Items whose frame meets `rect`, in index order.
    std::vector<IndexPath> itemsIn(const LayoutRect& rect) const;
    LayoutSize contentSize(const HorizontalFloatingHeaderViewport& viewport,
                           const HorizontalFloatingHeaderLayoutDelegate& delegate) const;

private:
    std::map<IndexPath, LayoutRect> items_;
    std::vector<std::size_t> itemCounts_;
};

}  // namespace velmora
