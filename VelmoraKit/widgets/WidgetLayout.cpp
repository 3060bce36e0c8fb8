/*
 * Lays out and draws a tree of views with Cairo in two steps. A parent first proposes a size
 * through sizeThatFits, which cleans the numbers, looks in the view's cache and otherwise calls
 * measure; the parent then picks a rectangle and calls draw. In a proposal, a missing dimension
 * leaves the length to the child, 0 asks for its smallest and infinity for its largest. Containers
 * measure their children again while drawing, so both steps rely on the same cache. The factory
 * functions wrap views in one another, each wrapper owning its child.
 */
#include "VelmoraKit/widgets/WidgetLayout.h"

#include "VelmoraKit/widgets/WidgetRenderer.h"
#include "platform/CairoRef.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace velmora::layout {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Compares cache keys: two missing dimensions match, a missing one never matches a number, and NaN
// matches NaN, which == alone would deny.
bool sameDimension(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b || (std::isnan(*a) && std::isnan(*b));
}

// The main axis is the one along which a stack lines up its children, the cross axis the other
// one. These helpers let the stack and the spacer be written once for both directions.
double mainOf(const WidgetSize& s, Axis axis) { return axis == Axis::horizontal ? s.width : s.height; }
double crossOf(const WidgetSize& s, Axis axis) { return axis == Axis::horizontal ? s.height : s.width; }
const std::optional<double>& mainOf(const Proposal& p, Axis axis) {
    return axis == Axis::horizontal ? p.width : p.height;
}
const std::optional<double>& crossOf(const Proposal& p, Axis axis) {
    return axis == Axis::horizontal ? p.height : p.width;
}
Proposal makeProposal(Axis axis, std::optional<double> main, std::optional<double> cross) {
    return axis == Axis::horizontal ? Proposal{main, cross} : Proposal{cross, main};
}
WidgetSize makeSize(Axis axis, double main, double cross) {
    return axis == Axis::horizontal ? WidgetSize{main, cross} : WidgetSize{cross, main};
}

// With start 10, available 100 and used 40, center gives 40 and end gives 70. When used exceeds
// available the result lies before start: from 0 with 100 available and 140 used, center gives
// -20, so the overflow is split between both sides.
double aligned(Align align, double start, double available, double used) {
    switch (align) {
    case Align::start: return start;
    case Align::center: return start + (available - used) / 2;
    case Align::end: return start + available - used;
    }
    // Reached only by a value outside the enumerators.
    return start;
}

// A missing dimension stays missing and an infinite one stays infinite; a finite one stops at 0,
// so 10 shrunk by 16 gives 0.
std::optional<double> shrink(const std::optional<double>& value, double by) {
    if (!value) return std::nullopt;
    return std::max(0.0, *value - by);
}

// Stands for nothing at all: stacks leave it out entirely, so it costs no spacing either.
class EmptyView final : public View {
public:
    void draw(const Rect&, Context&) override {}
    bool isEmpty() const override { return true; }

protected:
    WidgetSize measure(const Proposal&, Context&) override { return {0, 0}; }
};

class SpacerView final : public View {
public:
    SpacerView(Axis axis, double minLength) : axis_(axis), minLength_(minLength) {}
    void draw(const Rect&, Context&) override {}
    bool isSpacer() const override { return true; }

protected:
    // Takes the whole main length it is offered, but at least the minimum, and only the minimum
    // when none is offered. The cross size of 0 keeps a spacer from making its stack thicker.
    WidgetSize measure(const Proposal& p, Context&) override {
        const auto& main = mainOf(p, axis_);
        double length = main ? std::max(minLength_, *main) : minLength_;
        return makeSize(axis_, length, 0);
    }

private:
    Axis axis_;
    double minLength_;
};

class StackView final : public View {
public:
    // saneLength keeps negative values, so negative spacing is allowed and makes neighbours
    // overlap.
    StackView(Axis axis, Align cross, double spacing, std::vector<ViewPtr> children)
        : axis_(axis), cross_(cross), spacing_(saneLength(spacing)), children_(std::move(children)) {}

    // Shares out the final rectangle anew, since it may differ from the size proposed during
    // measuring. Children are placed from the leading edge; if together they are longer than the
    // rectangle, they run past its end, as nothing is clipped here.
    void draw(const Rect& rect, Context& c) override {
        auto visible = visibleChildren();
        auto sizes = layout(Proposal{rect.width, rect.height}, c, visible);
        double offset = axis_ == Axis::horizontal ? rect.x : rect.y;
        double crossStart = axis_ == Axis::horizontal ? rect.y : rect.x;
        double crossAvailable = axis_ == Axis::horizontal ? rect.height : rect.width;
        for (size_t i = 0; i < visible.size(); ++i) {
            double main = mainOf(sizes[i], axis_);
            double cross = crossOf(sizes[i], axis_);
            double crossPos = aligned(cross_, crossStart, crossAvailable, cross);
            Rect child = axis_ == Axis::horizontal ? Rect{offset, crossPos, main, cross}
                                                   : Rect{crossPos, offset, cross, main};
            visible[i]->draw(child, c);
            offset += main + spacing_;
        }
    }

protected:
    // Children of 40 and 60 with spacing 8 measure 40 + 60 + 8 = 108 along the main axis; the
    // cross size is that of the thickest child. One infinite child makes the sum infinite, which
    // sizeThatFits lets through.
    WidgetSize measure(const Proposal& p, Context& c) override {
        auto visible = visibleChildren();
        auto sizes = layout(p, c, visible);
        double main = 0, cross = 0;
        for (const auto& s : sizes) {
            main += mainOf(s, axis_);
            cross = std::max(cross, crossOf(s, axis_));
        }
        if (!visible.empty()) main += spacing_ * static_cast<double>(visible.size() - 1);
        return makeSize(axis_, main, cross);
    }

private:
    // The pointers are borrowed from children_. draw and measure pass the same list to layout, so
    // sizes[i] belongs to visible[i].
    std::vector<View*> visibleChildren() const {
        std::vector<View*> out;
        for (const auto& child : children_)
            if (!child->isEmpty()) out.push_back(child.get());
        return out;
    }

    // Returns one size for each visible child, in display order even though the children are
    // measured in order of flexibility.
    std::vector<WidgetSize> layout(const Proposal& p, Context& c, const std::vector<View*>& visible) {
        std::vector<WidgetSize> sizes(visible.size());
        if (visible.empty()) return sizes;
        const auto& main = mainOf(p, axis_);
        const auto& cross = crossOf(p, axis_);
        // Without a finite main length there is nothing to divide, so each child gets the same
        // missing or infinite proposal.
        if (!main || std::isinf(*main)) {
            for (size_t i = 0; i < visible.size(); ++i)
                sizes[i] = visible[i]->sizeThatFits(makeProposal(axis_, main, cross), c);
            return sizes;
        }
        // Share the space out: the least flexible child first, each taking its share
        // of what is left, so flexible children (spacers above all) get the rest.
        double remaining = *main - spacing_ * static_cast<double>(visible.size() - 1);
        std::vector<double> flexibility(visible.size());
        for (size_t i = 0; i < visible.size(); ++i) {
            // The answers to 0 and infinity bracket what the child can take: a fixed frame has
            // flexibility 0, a filling one infinity. These probes are repeated below at little
            // cost because the child caches them.
            double least = mainOf(visible[i]->sizeThatFits(makeProposal(axis_, 0.0, cross), c), axis_);
            double most = mainOf(visible[i]->sizeThatFits(makeProposal(axis_, kInfinity, cross), c), axis_);
            flexibility[i] = most - least;
        }
        std::vector<size_t> order(visible.size());
        std::iota(order.begin(), order.end(), 0);
        // The sort is stable, so equally flexible children are served in display order.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            // Spacers always go last: they only ever take what the others leave.
            if (visible[a]->isSpacer() != visible[b]->isSpacer()) return visible[b]->isSpacer();
            return flexibility[a] < flexibility[b];
        });
        // Spacers first keep their minimum length; the other children share the rest,
        // and the spacers then divide whatever those leave.
        size_t spacers = 0;
        for (size_t i = 0; i < visible.size(); ++i)
            if (visible[i]->isSpacer()) {
                ++spacers;
                remaining -= mainOf(visible[i]->sizeThatFits(makeProposal(axis_, 0.0, cross), c), axis_);
            }
        size_t left = visible.size() - spacers;
        // Example: 300 wide, spacing 10, a fixed 50, a spacer of minimum 20 and a filling view.
        // 300 - 20 spacing - 20 reserved leaves 260. The fixed child is offered 130 and takes 50,
        // the filling view is offered the remaining 210 and takes it, and the spacer gets 0 + 20.
        // With the spacing that makes 300 again.
        for (size_t index : order) {
            double share;
            if (visible[index]->isSpacer()) {
                // The minimum was already taken off above, and the full size is taken off again
                // below, so it is added back to avoid counting it twice. With 60 left and two
                // spacers of minimum 10, the first gets 60 / 2 + 10 = 40, leaving 60 + 10 - 40 =
                // 30, and the second gets 30 + 10 = 40.
                double minimum = mainOf(visible[index]->sizeThatFits(makeProposal(axis_, 0.0, cross), c), axis_);
                share = std::max(0.0, remaining / static_cast<double>(spacers) + minimum);
                remaining += minimum;
                --spacers;
            } else {
                // left cannot be 0 here, as it counts the non-spacers still to be served. An
                // earlier child that took more than its share can make remaining negative, hence
                // the floor of 0.
                share = std::max(0.0, remaining / static_cast<double>(left));
                --left;
            }
            // The child may take less or more than its share; the difference passes to the
            // children served after it.
            sizes[index] = visible[index]->sizeThatFits(makeProposal(axis_, share, cross), c);
            remaining -= mainOf(sizes[index], axis_);
        }
        return sizes;
    }

    Axis axis_;
    Align cross_;
    double spacing_;
    std::vector<ViewPtr> children_;
};

// Fixes one or both dimensions and aligns the child inside. A dimension given as none follows the
// child instead.
class FixedFrameView final : public View {
public:
    FixedFrameView(ViewPtr child, std::optional<double> width, std::optional<double> height, Align h, Align v)
        : child_(std::move(child)),
          width_(width ? std::optional<double>(saneExtent(*width)) : std::nullopt),
          height_(height ? std::optional<double>(saneExtent(*height)) : std::nullopt),
          h_(h),
          v_(v) {}

    // A frame keeps its place and its spacing in a stack even around an empty child.
    bool isEmpty() const override { return false; }

    // The child is measured against the fixed lengths, not the rectangle, and may come out larger
    // than the frame; it then sticks out according to the alignment, unclipped.
    void draw(const Rect& rect, Context& c) override {
        Proposal inner{width_ ? width_ : std::optional<double>(rect.width),
                       height_ ? height_ : std::optional<double>(rect.height)};
        auto size = child_->sizeThatFits(inner, c);
        child_->draw(Rect{aligned(h_, rect.x, rect.width, size.width), aligned(v_, rect.y, rect.height, size.height),
                          size.width, size.height},
                     c);
    }

protected:
    // A fixed length is reported whatever the parent proposes or the child answers.
    WidgetSize measure(const Proposal& p, Context& c) override {
        auto size = child_->sizeThatFits(Proposal{width_ ? width_ : p.width, height_ ? height_ : p.height}, c);
        return {width_.value_or(size.width), height_.value_or(size.height)};
    }

private:
    ViewPtr child_;
    std::optional<double> width_, height_;
    Align h_, v_;
};

// Claims all the space offered and centers the child in it. An infinite offer is answered with
// infinity, which puts it among the most flexible children of a stack; where no length is offered,
// the child's own is used.
class FillingFrameView final : public View {
public:
    explicit FillingFrameView(ViewPtr child) : child_(std::move(child)) {}

    void draw(const Rect& rect, Context& c) override {
        auto size = child_->sizeThatFits(Proposal{rect.width, rect.height}, c);
        child_->draw(Rect{rect.x + (rect.width - size.width) / 2, rect.y + (rect.height - size.height) / 2,
                          size.width, size.height},
                     c);
    }

protected:
    WidgetSize measure(const Proposal& p, Context& c) override {
        auto size = child_->sizeThatFits(p, c);
        return {p.width.value_or(size.width), p.height.value_or(size.height)};
    }

private:
    ViewPtr child_;
};

// Insets are taken off the proposal and added back to the answer: offered 100 with 10 on each
// side, the child sees 80, and if it takes 50 the result is 70. Negative insets are kept and give
// the child more room than was offered.
class PaddingView final : public View {
public:
    PaddingView(ViewPtr child, EdgeInsets insets)
        : child_(std::move(child)),
          insets_{saneLength(insets.top), saneLength(insets.leading), saneLength(insets.bottom),
                  saneLength(insets.trailing)} {}

    // Padding around nothing counts as nothing, so a stack does not reserve the insets.
    bool isEmpty() const override { return child_->isEmpty(); }

    void draw(const Rect& rect, Context& c) override {
        child_->draw(Rect{rect.x + insets_.leading, rect.y + insets_.top,
                          std::max(0.0, rect.width - insets_.leading - insets_.trailing),
                          std::max(0.0, rect.height - insets_.top - insets_.bottom)},
                     c);
    }

protected:
    WidgetSize measure(const Proposal& p, Context& c) override {
        double horizontal = insets_.leading + insets_.trailing;
        double vertical = insets_.top + insets_.bottom;
        auto size = child_->sizeThatFits(Proposal{shrink(p.width, horizontal), shrink(p.height, vertical)}, c);
        return {size.width + horizontal, size.height + vertical};
    }

private:
    ViewPtr child_;
    EdgeInsets insets_;
};

// Has the size of its child and paints behind it. The save and restore around paint_ keep a clip,
// color or transformation set there from reaching the child.
class BackgroundView final : public View {
public:
    BackgroundView(ViewPtr child, std::function<void(const Rect&, Context&)> paint)
        : child_(std::move(child)), paint_(std::move(paint)) {}

    void draw(const Rect& rect, Context& c) override {
        cairo_save(c.cr);
        paint_(rect, c);
        cairo_restore(c.cr);
        child_->draw(rect, c);
    }

protected:
    WidgetSize measure(const Proposal& p, Context& c) override { return child_->sizeThatFits(p, c); }

private:
    ViewPtr child_;
    std::function<void(const Rect&, Context&)> paint_;
};

// Changes neither size nor drawing of its child; it only records a tappable area while drawing,
// and only when the context has a list for links.
class LinkView final : public View {
public:
    LinkView(ViewPtr child, std::string url) : child_(std::move(child)), url_(std::move(url)) {}

    bool isEmpty() const override { return child_->isEmpty(); }

    void draw(const Rect& rect, Context& c) override {
        if (c.links) {
            // The link covers what is drawn, in the coordinates of the whole widget: only
            // the part its clipping stacks and the widget's edge leave, so a view larger
            // than its place does not take the taps of its neighbours and of the widget.
            Rect shown = intersection(rect, c.visible);
            double x = shown.x, y = shown.y, x2 = shown.x + shown.width, y2 = shown.y + shown.height;
            // Device coordinates include the offsets of enclosing transformations, and dividing by
            // the scale turns them back into points. At scale 2 with an origin moved by 30 points,
            // a local x of 10 becomes 80 and then 40. This holds for moved and scaled contexts,
            // not for rotated ones.
            cairo_user_to_device(c.cr, &x, &y);
            cairo_user_to_device(c.cr, &x2, &y2);
            double scaleX = 1, scaleY = 1;
            cairo_user_to_device_distance(c.cr, &scaleX, &scaleY);
            // Recorded before the child is drawn, so an outer link comes ahead of the links inside
            // it.
            c.links->push_back(WidgetLink{x / scaleX, y / scaleY, (x2 - x) / scaleX, (y2 - y) / scaleY, url_});
        }
        child_->draw(rect, c);
    }

protected:
    WidgetSize measure(const Proposal& p, Context& c) override { return child_->sizeThatFits(p, c); }

private:
    ViewPtr child_;
    std::string url_;
};
}  // namespace

// NaN is caught first because clamp would return it unchanged. Infinities become the largest
// length of their sign, and negative values stay negative.
double saneLength(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, -kLargestLength, kLargestLength);
}
// For sizes, which unlike positions and spacing may not be negative: -5 becomes 0.
double saneExtent(double value) { return std::max(0.0, saneLength(value)); }
// NaN and both infinities count as fully opaque; finite values are clamped, so 1.5 gives 1.
double saneOpacity(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 1.0; }
Rect saneRect(const Rect& r) { return {saneLength(r.x), saneLength(r.y), saneExtent(r.width), saneExtent(r.height)}; }

// Spans of 0 to 100 and 60 to 160 share 60 to 100, a width of 40. For 0 to 10 and 20 to 30 the
// start is pulled back from 20 to 10 and the width is 0.
Rect intersection(const Rect& a, const Rect& b) {
    double x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    double right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    // Rectangles that do not meet leave an empty one at the nearest place.
    x = std::min(x, right), y = std::min(y, bottom);
    return {x, y, std::max(0.0, right - x), std::max(0.0, bottom - y)};
}

namespace {
// Proposals stay infinite where a stack asks for a child's largest size; finite ones
// are made sane like every other length.
std::optional<double> saneProposal(const std::optional<double>& value) {
    // Only positive infinity passes; negative infinity, NaN and negative numbers become 0.
    if (!value || (std::isinf(*value) && *value > 0)) return value;
    return saneExtent(*value);
}
}  // namespace

// Stacks probe each child several times at every level, so without the cache the work would
// multiply with nesting depth. The key is the cleaned proposal alone: measure must give the same
// answer for the same proposal whatever the context, and a child must not change once it has been
// measured.
WidgetSize View::sizeThatFits(const Proposal& rawProposal, Context& context) {
    Proposal proposal{saneProposal(rawProposal.width), saneProposal(rawProposal.height)};
    for (const auto& [p, size] : measured_)
        if (sameDimension(p.width, proposal.width) && sameDimension(p.height, proposal.height)) return size;
    auto measured = measure(proposal, context);
    // An infinite size stands for "as large as offered"; every other size is made sane.
    WidgetSize size{std::isinf(measured.width) && measured.width > 0 ? measured.width : saneExtent(measured.width),
                    std::isinf(measured.height) && measured.height > 0 ? measured.height : saneExtent(measured.height)};
    measured_.emplace_back(proposal, size);
    return size;
}

// extraAlpha multiplies the color's own alpha: 0.5 with an alpha of 0.8 paints at 0.4.
void Context::setColor(const Color& color, double extraAlpha) const {
    const auto& c = color.resolved(appearance);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * extraAlpha);
}

ViewPtr emptyView() { return std::make_unique<EmptyView>(); }
ViewPtr spacer(Axis axis, double minLength) { return std::make_unique<SpacerView>(axis, minLength); }
ViewPtr stack(Axis axis, Align crossAlignment, double spacing, std::vector<ViewPtr> children) {
    return std::make_unique<StackView>(axis, crossAlignment, spacing, std::move(children));
}
ViewPtr fixedFrame(ViewPtr child, std::optional<double> width, std::optional<double> height, Align horizontal,
                   Align vertical) {
    return std::make_unique<FixedFrameView>(std::move(child), width, height, horizontal, vertical);
}
ViewPtr fillingFrame(ViewPtr child) { return std::make_unique<FillingFrameView>(std::move(child)); }
ViewPtr padding(ViewPtr child, EdgeInsets insets) { return std::make_unique<PaddingView>(std::move(child), insets); }
ViewPtr background(ViewPtr child, std::function<void(const Rect&, Context&)> paint) {
    return std::make_unique<BackgroundView>(std::move(child), std::move(paint));
}
ViewPtr link(ViewPtr child, std::string url) { return std::make_unique<LinkView>(std::move(child), std::move(url)); }

// Only adds a closed outline to the path; filling, stroking or clipping is left to the caller. The
// radius is limited to half the shorter side, so 21 on a 100×20 rectangle becomes 10, and a radius
// of 0 or less gives plain corners.
void roundedRectPath(cairo_t* cr, const Rect& rect, double radius) {
    Rect r = saneRect(rect);
    radius = std::min({saneLength(radius), r.width / 2, r.height / 2});
    if (!(radius > 0)) {
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
        return;
    }
    // Keeps Cairo from drawing a line from an earlier current point to the first arc. The arcs run
    // clockwise from the top right corner, and Cairo joins them with the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.x + r.width - radius, r.y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.x + r.width - radius, r.y + r.height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.x + radius, r.y + r.height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.x + radius, r.y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// start and end are fractions of the rectangle: with x 10 and width 200, a start.x of 0.5 lies at
// 110. Without stops nothing is painted.
void paintGradient(cairo_t* cr, const Rect& r, const std::vector<std::pair<Color, double>>& stops, WidgetPoint start,
                   WidgetPoint end, WidgetAppearance appearance) {
    if (stops.empty()) return;
    auto patternRef = adoptGRef(cairo_pattern_create_linear(
        saneLength(r.x + start.x * r.width), saneLength(r.y + start.y * r.height), saneLength(r.x + end.x * r.width),
        saneLength(r.y + end.y * r.height)));
    cairo_pattern_t* pattern = patternRef.get();
    for (const auto& [color, location] : stops) {
        if (!std::isfinite(location)) continue;
        const auto& c = color.resolved(appearance);
        cairo_pattern_add_color_stop_rgba(pattern, location, c.red, c.green, c.blue, c.alpha);
    }
    // cairo_fill also fills whatever path was already open and then clears it, so call this with
    // an empty path. The gradient stays the context's source afterwards.
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
}

}  // namespace velmora::layout
