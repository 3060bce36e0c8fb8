/*
 * Places items top to bottom in columns that run left to right, section after section, leaving
 * room for a header above each section's columns. prepare() stores the item frames and has to run
 * before the other methods, which read them. headerFrame() and contentSize() also ask the delegate
 * again, so it should still give the answers that prepare() saw.
 */
#include "Velmora/scriptlist/model/HorizontalFloatingHeaderLayout.h"

#include <algorithm>

namespace velmora {

bool LayoutRect::intersects(const LayoutRect& other) const
{
    // Strict comparisons: rectangles that only share an edge do not intersect, so one ending at x
    // 100 misses one starting there.
    return x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
}

namespace {

// This helper and the four below turn an unset delegate callback into zero, so a delegate need
// only supply what it uses.
LayoutSize itemSize(const HorizontalFloatingHeaderLayoutDelegate& d, std::size_t s, std::size_t i)
{
    return d.itemSize ? d.itemSize(s, i) : LayoutSize{};
}
LayoutSize headerSize(const HorizontalFloatingHeaderLayoutDelegate& d, std::size_t s)
{
    return d.headerSize ? d.headerSize(s) : LayoutSize{};
}
LayoutInsets sectionInset(const HorizontalFloatingHeaderLayoutDelegate& d, std::size_t s)
{
    return d.sectionInset ? d.sectionInset(s) : LayoutInsets{};
}
double itemSpacing(const HorizontalFloatingHeaderLayoutDelegate& d, std::size_t s)
{
    return d.itemSpacing ? d.itemSpacing(s) : 0;
}
double columnSpacing(const HorizontalFloatingHeaderLayoutDelegate& d, std::size_t s)
{
    return d.columnSpacing ? d.columnSpacing(s) : 0;
}

}  // namespace

void HorizontalFloatingHeaderLayout::prepare(const std::vector<std::size_t>& itemCounts,
                                             const HorizontalFloatingHeaderViewport& viewport,
                                             const HorizontalFloatingHeaderLayoutDelegate& delegate)
{
    items_.clear();
    itemCounts_ = itemCounts;
    // The right edge reached by everything laid out so far. Kept across an empty
    // section, so a section after one without items never lands on top of earlier ones.
    double reachedX = 0;
    // Right inset of the last section that had items: if that section ends at 200 with a right
    // inset of 16, a section with a left inset of 10 starts at 226.
    double previousRight = 0;
    for (std::size_t s = 0; s < itemCounts.size(); ++s) {
        const LayoutInsets inset = sectionInset(delegate, s);
        const double columnTop = inset.top + headerSize(delegate, s).height;
        double minX = inset.left + reachedX + previousRight;
        double minY = columnTop;
        // Right edge of the widest column of this section; new columns start there.
        double maxX = minX;
        const double limit =
            viewport.boundsHeight - (inset.top + inset.bottom + viewport.contentInset.top + viewport.contentInset.bottom);
        // With a limit of 280, a column top of 40, items 100 high and a spacing of 10, two items
        // land at 40 and 150; the third would end at 360 and so opens a new column at 40.
        for (std::size_t i = 0; i < itemCounts[s]; ++i) {
            const LayoutSize size = itemSize(delegate, s, i);
            double x = minX;
            double y = minY;
            // An item too tall for any column still goes into the section's first
            // column instead of a column of its own left of the section.
            if (minY + size.height > limit && i > 0) {
                // Starts past the widest item so far, not the latest one, so a narrow last item
                // cannot cause an overlap.
                x = maxX + columnSpacing(delegate, s);
                y = columnTop;
            }
            items_[{s, i}] = LayoutRect{x, y, size.width, size.height};
            maxX = std::max(maxX, x + size.width);
            minX = x;
            minY = y + size.height + itemSpacing(delegate, s);
        }
        if (itemCounts[s] > 0) {
            reachedX = maxX;
            previousRight = inset.right;
        }
    }
}

std::optional<LayoutRect> HorizontalFloatingHeaderLayout::itemFrame(std::size_t section, std::size_t item) const
{
    auto it = items_.find({section, item});
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

LayoutRect HorizontalFloatingHeaderLayout::headerFrame(std::size_t section,
                                                       const HorizontalFloatingHeaderViewport& viewport,
                                                       const HorizontalFloatingHeaderLayoutDelegate& delegate) const
{
    const LayoutSize size = headerSize(delegate, section);
    // A section beyond those prepared counts as empty instead of reading past the end.
    const std::size_t n = section < itemCounts_.size() ? itemCounts_[section] : 0;
    auto first = itemFrame(section, 0);
    auto last = n > 0 ? itemFrame(section, n - 1) : std::nullopt;
    double x = sectionInset(delegate, section).left;
    if (first && last) {
        const double visibleLeft = viewport.safeAreaLeft + viewport.contentOffsetX + viewport.contentInset.left;
        // The header follows the visible left edge but stops at its items' ends: with items from
        // 100 to 500 and a header 120 wide, a left edge of 50 gives 100, 300 gives 300 and 450
        // gives 380.
        x = std::min(std::max(visibleLeft, first->x), last->maxX() - size.width);
    }
    return {x, 0, size.width, size.height};
}

std::vector<HorizontalFloatingHeaderLayout::IndexPath> HorizontalFloatingHeaderLayout::itemsIn(
    const LayoutRect& rect) const
{
    std::vector<IndexPath> result;
    for (const auto& [path, frame] : items_) {
        if (frame.intersects(rect))
            result.push_back(path);
    }
    return result;
}

LayoutSize HorizontalFloatingHeaderLayout::contentSize(const HorizontalFloatingHeaderViewport& viewport,
                                                       const HorizontalFloatingHeaderLayoutDelegate& delegate) const
{
    double width = 0;
    if (!itemCounts_.empty()) {
        const std::size_t s = itemCounts_.size() - 1;
        if (auto last = itemCounts_[s] > 0 ? itemFrame(s, itemCounts_[s] - 1) : std::nullopt)
            width = last->maxX();
        width += sectionInset(delegate, s).right;
    }
    // The height depends on the viewport alone, so an item too tall for its column does not make
    // the content taller.
    return {width, viewport.boundsHeight - viewport.contentInset.top - viewport.contentInset.bottom};
}

}  // namespace velmora
