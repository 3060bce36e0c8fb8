#pragma once
// The rounded panel over the editor that holds the log and the toolbar, along the
// bottom or in a column on the left or right. At the bottom the user drags its top
// strip up and down to resize it (it settles collapsed, expanded or full height by a
// spring) and taps the strip to cycle the three heights. Dragged sideways, the drawer
// resists a little, then lifts and follows the pointer, the area under the pointer
// lights up, and where it is dropped it stays: the bottom, or a column at full height
// beside which the editor narrows. The log's settings open from the "more" button in
// its header. The arithmetic is DrawerModel's and DrawerPlacement's; this class places
// the panel inside the overlay it is given and animates it per frame.

#include "Velmora/editor/LogSettingsDataSource.h"
#include "Velmora/editor/RunLogView.h"
#include "Velmora/editor/ScriptToolbar.h"
#include "Velmora/editor/model/DragVelocity.h"
#include "Velmora/editor/model/DrawerModel.h"
#include "Velmora/editor/model/DrawerPlacement.h"

#include <gtkmm.h>

#include <algorithm>
#include <functional>

namespace velmora {

class ScriptDrawer {
public:
    static constexpr double kSpacing = 15;  // around the panel

    // Puts the panel over the overlay's child (the editor) in `preferredArea`.
    explicit ScriptDrawer(Gtk::Overlay& overlay, DrawerArea preferredArea = DrawerArea::bottom);
    ~ScriptDrawer();

    Gtk::Widget& widget() { return panel_; }
    ScriptToolbar& toolbar() { return toolbar_; }
    RunLogView& log() { return log_; }
    const DrawerModel& model() const { return model_; }

    // Moves to a state by the spring (the log button, a tap).
    void setState(DrawerState state);
    // The height the panel shows at: the model's, but never less than the toolbar needs.
    double shownHeight() const { return std::max(model_.height(), minimumHeight_); }
    // Told whenever the shown height changes (the editor keeps its text clear of it).
    std::function<void(double height)> onHeightChanged;
    std::function<void()> onShare;
    // Told when the drawer's area changes: by the user's drop (to be remembered) or
    // because the window became too narrow for a column or wide enough again.
    std::function<void(DrawerAreaChange change)> onAreaChanged;
    DrawerArea area() const { return placement_.area(); }
    // Whether the drawer follows the pointer to a new area now.
    bool isMovingDrawer() const { return movingFreely_; }

    Gtk::Button& settingsButton() { return more_; }
    Gtk::Popover& settingsPopover() { return settings_; }

private:
    bool placePanel(Gtk::Widget* child, Gdk::Rectangle& allocation);
    void heightDidChange();
    // After a layout pass that found a new width: the area a window that wide gets.
    void widthDidChange(double width);
    void applyArea(DrawerAreaChange change);
    // The editor makes room for a column in `area`, or spans the view again.
    void setAreaDeterminingRootPosition(DrawerArea area);
    void updateRootPosition();
    void showHighlight(std::optional<DrawerArea> area);
    // The pointer of `gesture`, in the overlay's coordinates.
    std::pair<double, double> pointerInOverlay(Gtk::GestureDrag& gesture, Gtk::Widget& area);
    void moveUpdate(double x, double y);
    void moveEnd(double x, double y);
    void startSpring();
    // The pointer's height in the overlay at the start, at each step and at the release.
    void dragBegin(double y);
    void dragUpdate(double y);
    void dragEnd(double y);
    void buildSettings();

    Gtk::Overlay& overlay_;
    DrawerModel model_;
    DrawerPlacement placement_;
    DrawerArea areaDeterminingRootPosition_;
    // Left, right, bottom: what lights up under a moving drawer.
    Gtk::Box highlights_[3];
    Gtk::Box panel_{Gtk::Orientation::VERTICAL};
    Gtk::Box strip_{Gtk::Orientation::VERTICAL};
    Gtk::Box handle_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label title_;
    // A plain button that opens the settings: a menu button is read out as a button with
    // no action (its inner button has it).
    Gtk::Button more_;
    Gtk::Popover settings_;
    ui::SectionedTableView settingsTable_;
    LogSettingsDataSource settingsDataSource_;
    Gtk::Separator logHairline_, toolbarHairline_;
    Gtk::ScrolledWindow clip_;
    Gtk::Box logArea_{Gtk::Orientation::VERTICAL};
    RunLogView log_;
    ScriptToolbar toolbar_;
    guint tick_ = 0;
    sigc::connection heightReport_;  // the report after a layout pass, not yet run
    gint64 lastFrame_ = 0;
    double dragLastY_ = 0;
    DragVelocity velocity_;
    bool dragIgnored_ = false;
    // What a drag does, decided by its first movement: resize (up or down) or move (sideways).
    enum class Intention { undecided, adjustHeight, move } intention_ = Intention::undecided;
    double moveStartX_ = 0, moveStartY_ = 0;      // the pointer where the drag began, in the overlay
    double bandX_ = 0, bandY_ = 0;                // the dead zone's stretch of the panel
    double pointerX_ = 0, pointerY_ = 0;          // where a freely moving drawer is
    double lastPointerX_ = 0, lastPointerY_ = 0;  // the pointer at the drag's last event
    bool movingFreely_ = false;
    bool movingEnabled_ = true;
    std::optional<DrawerArea> intendedDropArea_;
    double lastWidth_ = -1;
    sigc::connection widthReport_;
    double lastReported_ = -1;
    double minimumHeight_ = 0;
};

}  // namespace velmora
