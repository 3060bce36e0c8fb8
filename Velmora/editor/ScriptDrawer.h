#pragma once
// The rounded panel over the bottom of the editor that holds the log and the toolbar.
// The user drags its top strip to resize it (it settles collapsed, expanded or full
// height by a spring), taps the strip to cycle the three heights, and opens the log's
// settings from the "more" button in its header. The arithmetic is DrawerModel's; this
// class places the panel inside the overlay it is given and animates it per frame.

#include "Velmora/editor/LogSettingsDataSource.h"
#include "Velmora/editor/LogView.h"
#include "Velmora/editor/ScriptToolbar.h"
#include "Velmora/editor/model/DrawerModel.h"

#include <gtkmm.h>

#include <algorithm>
#include <functional>

namespace velmora {

class ScriptDrawer {
public:
    static constexpr double kSpacing = 15;  // around the panel

    // Puts the panel over `content` in `overlay`.
    explicit ScriptDrawer(Gtk::Overlay& overlay);
    ~ScriptDrawer();

    Gtk::Widget& widget() { return panel_; }
    ScriptToolbar& toolbar() { return toolbar_; }
    LogView& log() { return log_; }
    const DrawerModel& model() const { return model_; }

    // Moves to a state by the spring (the log button, a tap).
    void setState(DrawerState state);
    // The height the panel shows at: the model's, but never less than the toolbar needs.
    double shownHeight() const { return std::max(model_.height(), minimumHeight_); }
    // Told whenever the shown height changes (the editor keeps its text clear of it).
    std::function<void(double height)> onHeightChanged;
    std::function<void()> onShare;

    Gtk::MenuButton& settingsButton() { return more_; }

private:
    bool placePanel(Gtk::Widget* child, Gdk::Rectangle& allocation);
    void heightDidChange();
    void startSpring();
    void dragBegin(double x, double y);
    void dragUpdate(double dx, double dy);
    void dragEnd(double dx, double dy);
    void buildSettings();

    Gtk::Overlay& overlay_;
    DrawerModel model_;
    Gtk::Box panel_{Gtk::Orientation::VERTICAL};
    Gtk::Box strip_{Gtk::Orientation::VERTICAL};
    Gtk::Box handle_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL};
    Gtk::Label title_;
    Gtk::MenuButton more_;
    Gtk::Popover settings_;
    ui::TableView settingsTable_;
    LogSettingsDataSource settingsDataSource_;
    Gtk::Separator logHairline_, toolbarHairline_;
    Gtk::ScrolledWindow clip_;
    Gtk::Box logArea_{Gtk::Orientation::VERTICAL};
    LogView log_;
    ScriptToolbar toolbar_;
    guint tick_ = 0;
    sigc::connection heightReport_;  // the report after a layout pass, not yet run
    gint64 lastFrame_ = 0;
    double dragLast_ = 0;
    gint64 dragLastTime_ = 0;
    double velocity_ = 0;
    bool dragIgnored_ = false;
    double lastReported_ = -1;
    double minimumHeight_ = 0;
};

}  // namespace velmora
