#pragma once
// The log drawer at the bottom of the script screen, as arithmetic: its three rest
// states and their heights, the rubber band of a drag beyond its limits, the state a
// released drag settles in, and the spring that carries the drawer to rest. The view
// feeds it drag translations and frame times and lays the drawer out at `height()`.

#include <optional>

namespace velmora {

enum class DrawerState { collapsed, expanded, fullscreen };

class DrawerModel {
public:
    // Within this many points of the preferred expanded height, expanding takes the
    // whole container instead (a sliver of editor above would be useless).
    static constexpr double kExpandedTolerance = 50;
    static constexpr double kRubberBandFactor = 0.2;
    static constexpr double kStiffness = 300;  // per second squared, per point
    static constexpr double kResistance = 35;  // per second
    static constexpr double kNudgeVelocity = 100;

    DrawerModel(double collapsedHeight = 60, double preferredExpandedHeight = 375);

    DrawerState state() const { return state_; }
    double height() const { return height_; }
    double collapsedHeight() const { return collapsed_; }
    double preferredExpandedHeight() const { return expanded_; }
    double containerHeight() const { return container_; }
    bool isSettling() const { return target_.has_value(); }
    bool isDragging() const { return dragging_; }

    // The height available to the drawer; the current height is clamped to the state.
    void setContainerHeight(double height);
    // A new collapsed limit; the current height stays.
    void setCollapsedHeight(double height);

    // `value` limited by `state`'s rest rule.
    double clampedHeight(double value, DrawerState state) const;
    double restHeight(DrawerState state) const { return clampedHeight(container_, state); }

    // Moves to a state by the spring, with a small nudge to start it.
    void setState(DrawerState state);
    // Jumps to a state's rest height without animating.
    void snapToState(DrawerState state);

    void beginDrag();
    // `dy` is the finger's movement since the last step, positive downwards.
    void dragBy(double dy);
    // `velocity` in points per second, positive downwards.
    void endDrag(double velocity);
    DrawerState targetState(double velocity) const;

    // Advances the spring by `seconds`; false once at rest (height exactly at rest).
    bool step(double seconds);

    // The state a tap on the drawer's top strip and the log button lead to.
    static DrawerState stateAfterTap(DrawerState state);
    static DrawerState stateAfterLogButton(DrawerState state);
    // 0 collapsed, 1 expanded (beyond either end while stretched).
    static double progress(double height, double collapsed, double expanded);
    // The fades over the toolbar, and of the log with its header, at progress p.
    static double toolbarHairlineAlpha(double p);
    static double logAlpha(double p);
    // The editor behind a bottom drawer growing from its expanded height to the whole
    // container: fully shown up to the expanded height, gone at full height, where only
    // slivers of it would show, cut by the drawer's edges.
    static double editorAlpha(double height, double expanded, double container);
    // The room the editor leaves at its bottom for the drawer (keyboard hidden).
    static double editorBottomInset(double drawerHeight, double expandedHeight, double bottomSpacing);

private:
    double collapsed_, expanded_;
    double container_;
    DrawerState state_ = DrawerState::collapsed;
    double height_;
    double velocity_ = 0;  // of the height, points per second (positive grows)
    double distanceToEdge_ = 0;
    std::optional<double> target_;
    bool dragging_ = false;
};

}  // namespace velmora
