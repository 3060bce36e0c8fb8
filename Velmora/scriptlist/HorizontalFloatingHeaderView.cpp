#include "Velmora/scriptlist/HorizontalFloatingHeaderView.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

HorizontalFloatingHeaderViewport viewportOf(double height, double offset)
{
    HorizontalFloatingHeaderViewport viewport;
    viewport.boundsHeight = height;
    viewport.contentOffsetX = offset;
    return viewport;
}

// GTK wants every child measured before it is allocated, and never smaller than its minimum.
void place(Gtk::Widget& child, const LayoutRect& frame)
{
    int minimumWidth = 0, naturalWidth = 0, minimumHeight = 0, naturalHeight = 0, b1 = -1, b2 = -1;
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimumWidth, naturalWidth, b1, b2);
    child.measure(Gtk::Orientation::VERTICAL, -1, minimumHeight, naturalHeight, b1, b2);
    Gtk::Allocation allocation(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                               std::max(minimumWidth, static_cast<int>(std::lround(frame.width))),
                               std::max(minimumHeight, static_cast<int>(std::lround(frame.height))));
    child.size_allocate(allocation, -1);
}

}  // namespace

HorizontalFloatingHeaderView::HorizontalFloatingHeaderView() : Glib::ObjectBase("VelmoraHorizontalFloatingHeaderView")
{
    set_overflow(Gtk::Overflow::HIDDEN);
    // Managed, the view is deleted only once GTK has finalized it, which it refuses to do
    // cleanly with children left: they go as GTK disposes of it.
    signal_destroy().connect([this] {
        removeChildren();
        disposed_ = true;
    });
}

HorizontalFloatingHeaderView::~HorizontalFloatingHeaderView()
{
    scrolled_.disconnect();
    if (!disposed_) removeChildren();
}

void HorizontalFloatingHeaderView::removeChildren()
{
    // Unparenting a managed child destroys it.
    while (auto* child = get_first_child())
        child->unparent();
    headers_.clear();
    items_.clear();
}

void HorizontalFloatingHeaderView::reload(std::vector<Gtk::Widget*> headers,
                                          std::vector<std::vector<Gtk::Widget*>> items,
                                          HorizontalFloatingHeaderLayoutDelegate delegate)
{
    removeChildren();
    headers.resize(items.size(), nullptr);
    // Children in reading order (each header before its items), which is also the order
    // a screen reader walks them.
    for (std::size_t s = 0; s < items.size(); ++s) {
        if (headers[s])
            headers[s]->set_parent(*this);
        for (auto* item : items[s])
            item->set_parent(*this);
    }
    headers_ = std::move(headers);
    items_ = std::move(items);
    delegate_ = std::move(delegate);
    if (horizontal_)
        horizontal_->set_value(0);
    queue_resize();
}

void HorizontalFloatingHeaderView::followScrolling(const Glib::RefPtr<Gtk::Adjustment>& horizontal)
{
    scrolled_.disconnect();
    horizontal_ = horizontal;
    // The viewport only moves the whole content; the headers' places change with the
    // offset, so every scroll step lays the children out again.
    if (horizontal_)
        scrolled_ = horizontal_->signal_value_changed().connect([this] { queue_allocate(); });
}

std::vector<std::size_t> HorizontalFloatingHeaderView::itemCounts() const
{
    std::vector<std::size_t> counts;
    for (const auto& section : items_)
        counts.push_back(section.size());
    return counts;
}

int HorizontalFloatingHeaderView::minimumHeight() const
{
    // Tall enough for each section's header and its first item.
    double height = 0;
    for (std::size_t s = 0; s < items_.size(); ++s) {
        const LayoutInsets inset = delegate_.sectionInset ? delegate_.sectionInset(s) : LayoutInsets{};
        const double header = delegate_.headerSize ? delegate_.headerSize(s).height : 0;
        const double item = delegate_.itemSize && !items_[s].empty() ? delegate_.itemSize(s, 0).height : 0;
        height = std::max(height, inset.top + header + item + inset.bottom);
    }
    return static_cast<int>(std::ceil(height));
}

Gtk::SizeRequestMode HorizontalFloatingHeaderView::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::WIDTH_FOR_HEIGHT;
}

void HorizontalFloatingHeaderView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                                 int& natural, int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = natural = minimumHeight();
        return;
    }
    // The width is whatever the columns need at the height given.
    const double height = forSize >= 0 ? forSize : minimumHeight();
    HorizontalFloatingHeaderLayout layout;
    const auto viewport = viewportOf(height, 0);
    layout.prepare(itemCounts(), viewport, delegate_);
    minimum = natural = static_cast<int>(std::ceil(layout.contentSize(viewport, delegate_).width));
}

void HorizontalFloatingHeaderView::size_allocate_vfunc(int, int height, int)
{
    const auto viewport = viewportOf(height, horizontal_ ? horizontal_->get_value() : 0);
    layout_.prepare(itemCounts(), viewport, delegate_);
    for (std::size_t s = 0; s < items_.size(); ++s) {
        for (std::size_t i = 0; i < items_[s].size(); ++i) {
            if (auto frame = layout_.itemFrame(s, i))
                place(*items_[s][i], *frame);
        }
        if (headers_[s])
            place(*headers_[s], layout_.headerFrame(s, viewport, delegate_));
    }
}

}  // namespace velmora
