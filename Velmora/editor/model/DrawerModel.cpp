/*
 * Computes the drawer's height from drags, state changes and elapsed time. A drag moves the height
 * directly, with a rubber band past the limits; its end picks a state and sets a target, which
 * repeated step() calls approach with a damped spring. A target is present only while the drawer
 * settles, so starting a drag or snapping clears it.
 */
#include "Velmora/editor/model/DrawerModel.h"

#include <algorithm>
#include <cmath>

namespace velmora {

DrawerModel::DrawerModel(double collapsedHeight, double preferredExpandedHeight)
    : collapsed_(collapsedHeight), expanded_(preferredExpandedHeight), container_(std::max(collapsedHeight, preferredExpandedHeight)),
      height_(collapsedHeight) {}

void DrawerModel::setContainerHeight(double height) {
    if (!std::isfinite(height) || height < 0) height = 0;
    container_ = height;
    // During a drag the height follows the pointer; endDrag reads the new container height. While
    // settling, only the target moves, so the animation continues without a jump.
    if (dragging_) return;
    if (target_) target_ = restHeight(state_);
    else height_ = restHeight(state_);
}

void DrawerModel::setCollapsedHeight(double height) {
    if (std::isfinite(height) && height >= 0) collapsed_ = height;
    // The limit moves, the drawer does not (until its next state change).
}

double DrawerModel::clampedHeight(double value, DrawerState state) const {
    switch (state) {
    case DrawerState::collapsed: return std::min(value, collapsed_);
    // With an expanded height of 375, a container of 400 is only 25 away and is used whole, one of
    // 800 gives 375, and one of 300 gives 300.
    case DrawerState::expanded: return std::abs(value - expanded_) < kExpandedTolerance ? value : std::min(value, expanded_);
    case DrawerState::fullscreen: return value;
    }
    return value;
}

void DrawerModel::setState(DrawerState state) {
    state_ = state;
    target_ = restHeight(state);
    velocity_ -= kNudgeVelocity;
}

void DrawerModel::snapToState(DrawerState state) {
    state_ = state;
    target_.reset();
    velocity_ = 0;
    height_ = restHeight(state);
}

void DrawerModel::beginDrag() {
    dragging_ = true;
    target_.reset();
    velocity_ = 0;
    distanceToEdge_ = 0;
}

void DrawerModel::dragBy(double dy) {
    if (!dragging_ || !std::isfinite(dy)) return;
    // A proposal of no height would divide by zero below; the band then acts as at one point.
    const double proposed = std::max(height_ - dy, 1.0);
    if (proposed >= container_) {
        distanceToEdge_ += std::abs(dy);
        // The band yields about a fifth of a small pull: from 600 in a container of 600, a dy of
        // -10 proposes 610 and gives a height of about 602.
        height_ = container_ + (1 - 1 / (distanceToEdge_ * kRubberBandFactor / proposed + 1)) * proposed;
    } else if (proposed <= collapsed_) {
        distanceToEdge_ += dy;
        height_ = collapsed_ - (1 - 1 / (std::max(distanceToEdge_, 0.0) * kRubberBandFactor / proposed + 1)) * proposed;
    } else {
        // Between the limits the stretch is forgotten, so the next pull past an edge starts afresh
        // and endDrag uses the release velocity.
        distanceToEdge_ = 0;
        height_ = proposed;
    }
}

DrawerState DrawerModel::targetState(double velocity) const {
    // An upward fling (negative) picks the larger state; standing still never does.
    if (height_ < collapsed_) return DrawerState::collapsed;
    // With limits of 60, 375 and 800, a release at 200 expands on an upward fling and otherwise
    // collapses; at 500 it goes to fullscreen or back to expanded.
    if (height_ < expanded_) return velocity < 0 ? DrawerState::expanded : DrawerState::collapsed;
    if (height_ < container_) return velocity < 0 ? DrawerState::fullscreen : DrawerState::expanded;
    return DrawerState::fullscreen;
}

void DrawerModel::endDrag(double velocity) {
    if (!std::isfinite(velocity)) velocity = 0;
    dragging_ = false;
    state_ = targetState(velocity);
    target_ = restHeight(state_);
    if (distanceToEdge_ > 0) velocity_ = kNudgeVelocity;
    else if (distanceToEdge_ < 0) velocity_ = -kNudgeVelocity;
    else velocity_ = -velocity;
}

bool DrawerModel::step(double seconds) {
    if (!target_) return false;
    if (!std::isfinite(seconds) || seconds <= 0) return true;
    // Small fixed steps keep the integration stable on a long frame.
    const double dt = 1.0 / 240;
    // At most a quarter of a second is simulated per call, so a long stall costs no more than
    // about 60 steps; the last step takes the remainder.
    for (double left = std::min(seconds, 0.25); left > 0; left -= dt) {
        const double h = std::min(dt, left);
        // A resistance of 35 lies just above twice the root of the stiffness 300, about 34.6, so
        // the spring settles without oscillating.
        const double acceleration = -kStiffness * (height_ - *target_) - kResistance * velocity_;
        velocity_ += acceleration * h;
        height_ += velocity_ * h;
    }
    // Both tests are needed: a fast drawer may be passing the target, and a slow one may still be
    // far from it.
    if (std::abs(height_ - *target_) < 0.5 && std::abs(velocity_) < 5) {
        height_ = *target_;
        velocity_ = 0;
        target_.reset();
        return false;
    }
    return true;
}

DrawerState DrawerModel::stateAfterTap(DrawerState state) {
    switch (state) {
    case DrawerState::collapsed: return DrawerState::expanded;
    case DrawerState::expanded: return DrawerState::fullscreen;
    default: return DrawerState::collapsed;
    }
}

DrawerState DrawerModel::stateAfterLogButton(DrawerState state) {
    return state == DrawerState::collapsed ? DrawerState::expanded : DrawerState::collapsed;
}

double DrawerModel::progress(double height, double collapsed, double expanded) {
    // Equal limits would divide by zero, so progress becomes a plain switch at that height.
    if (expanded == collapsed) return height >= expanded ? 1 : 0;
    return (height - collapsed) / (expanded - collapsed);
}

double DrawerModel::toolbarHairlineAlpha(double p) {
    return std::min(1.0, std::max(0.0, p / 0.2));
}

double DrawerModel::logAlpha(double p) {
    // Zero up to a progress of 0.1 and full from 0.3; 0.2 gives one half.
    return std::min(1.0, std::max(0.0, (p - 0.1) / (0.3 - 0.1)));
}

double DrawerModel::editorAlpha(double height, double expanded, double container) {
    if (container <= expanded) return height >= container ? 0 : 1;
    return std::min(1.0, std::max(0.0, (container - height) / (container - expanded)));
}

double DrawerModel::editorBottomInset(double drawerHeight, double expandedHeight, double bottomSpacing) {
    // Growth beyond the expanded height adds no inset: a drawer of 800 with an expanded height of
    // 375 and a spacing of 10 gives 385.
    return std::min(drawerHeight, expandedHeight) + bottomSpacing;
}

}  // namespace velmora
