#include "Velmora/editor/ScriptDrawer.h"

#include "Velmora/ui/Screen.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include <cmath>

namespace velmora {

namespace {

// Taps react only in the strip at the top of the panel.
constexpr double kTapStripHeight = 30;
constexpr double kTapSlop = 4;

bool isInsideButton(Gtk::Widget* widget, Gtk::Widget* stop) {
    for (; widget && widget != stop; widget = widget->get_parent())
        if (dynamic_cast<Gtk::Button*>(widget) || dynamic_cast<Gtk::MenuButton*>(widget)) return true;
    return false;
}

}  // namespace

ScriptDrawer::ScriptDrawer(Gtk::Overlay& overlay) : overlay_(overlay) {
    panel_.add_css_class("velmora-drawer");
    panel_.set_overflow(Gtk::Overflow::HIDDEN);

    handle_.add_css_class("velmora-drawer-handle");
    handle_.set_size_request(36, 5);
    handle_.set_halign(Gtk::Align::CENTER);
    handle_.set_margin_top(5);
    handle_.set_margin_bottom(5);

    title_.set_text(localized(Localizable::scriptEditorConsoleTitle()));
    title_.add_css_class("title-3");
    title_.set_margin_start(5);
    title_.set_hexpand(true);
    title_.set_xalign(0);
    more_.set_icon_name("view-more-symbolic");
    more_.set_has_frame(false);
    more_.set_size_request(44, -1);
    ui::labelIconButton(more_, localized(Localizable::scriptEditorLogSettingsTitle()));
    header_.append(title_);
    header_.append(more_);
    header_.set_margin_bottom(5);
    buildSettings();

    strip_.append(handle_);
    logArea_.append(header_);
    logArea_.append(logHairline_);
    logArea_.append(log_.widget());
    // The log shrinks away under the toolbar while the panel is small.
    clip_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    clip_.set_propagate_natural_height(false);
    clip_.set_vexpand(true);
    clip_.set_child(logArea_);
    logArea_.set_vexpand(true);

    panel_.append(strip_);
    panel_.append(clip_);
    panel_.append(toolbarHairline_);
    panel_.append(toolbar_.widget());

    // Dragging the top strip (handle and header) resizes; a short press there is a tap.
    for (Gtk::Widget* area : std::initializer_list<Gtk::Widget*>{&strip_, &header_}) {
        auto drag = Gtk::GestureDrag::create();
        drag->signal_drag_begin().connect([this, area](double x, double y) {
            double px = 0, py = 0;
            area->translate_coordinates(panel_, x, y, px, py);
            Gtk::Widget* picked = panel_.pick(px, py);
            dragIgnored_ = isInsideButton(picked, &panel_);
            if (!dragIgnored_) dragBegin(px, py);
        });
        drag->signal_drag_update().connect([this](double dx, double dy) {
            if (!dragIgnored_) dragUpdate(dx, dy);
        });
        drag->signal_drag_end().connect([this, area, drag = drag.get()](double dx, double dy) {
            if (dragIgnored_) return;
            double startX = 0, startY = 0;
            drag->get_start_point(startX, startY);
            double px = 0, py = 0;
            area->translate_coordinates(panel_, startX, startY, px, py);
            if (std::hypot(dx, dy) < kTapSlop) {
                model_.endDrag(0);
                if (py <= kTapStripHeight) setState(DrawerModel::stateAfterTap(model_.state()));
                else setState(model_.state());
                return;
            }
            dragEnd(dx, dy);
        });
        area->add_controller(drag);
    }

    overlay_.add_overlay(panel_);
    overlay_.signal_get_child_position().connect(sigc::mem_fun(*this, &ScriptDrawer::placePanel), false);
    heightDidChange();
}

ScriptDrawer::~ScriptDrawer() {
    if (tick_) panel_.remove_tick_callback(tick_);
    heightReport_.disconnect();
}

void ScriptDrawer::buildSettings() {
    ui::setAccessibleLabel(settings_, localized(Localizable::scriptEditorLogSettingsTitle()));
    settingsDataSource_.install(settingsTable_);
    settingsDataSource_.onShare = [this] {
        settings_.popdown();
        if (onShare) onShare();
    };
    settingsDataSource_.onShowTimestampsChanged = [](bool show) { SettingsStore().setShowTimestampsInLog(show); };
    settingsTable_.set_size_request(260, -1);
    settings_.set_child(settingsTable_);
    more_.set_popover(settings_);
    // The rows show the setting as it is when the popover opens.
    settings_.signal_show().connect([this] { settingsDataSource_.reload(SettingsStore().showTimestampsInLog()); });
}

bool ScriptDrawer::placePanel(Gtk::Widget* child, Gdk::Rectangle& allocation) {
    if (child != &panel_) return false;
    const double width = overlay_.get_width(), height = overlay_.get_height();
    const double container = std::max(0.0, height - 2 * kSpacing);
    if (container != model_.containerHeight()) {
        model_.setContainerHeight(container);
        // Reported after this layout pass: the editor's margin is a layout change of its own.
        // The screen may close before then, and the report must not outlive the drawer.
        heightReport_.disconnect();
        heightReport_ = Glib::signal_idle().connect([this] {
            heightDidChange();
            return false;
        });
    }
    int minimum = 0, natural = 0, minBaseline = 0, natBaseline = 0;
    panel_.measure(Gtk::Orientation::VERTICAL, int(std::max(0.0, width - 2 * kSpacing)), minimum, natural, minBaseline,
                   natBaseline);
    if (double(minimum) != minimumHeight_) {
        // The toolbar needs more than the model's collapsed height: the editor keeps
        // its text clear of what shows, reported after this layout pass as above.
        minimumHeight_ = minimum;
        heightReport_.disconnect();
        heightReport_ = Glib::signal_idle().connect([this] {
            heightDidChange();
            return false;
        });
    }
    const double shown = std::clamp(model_.height(), double(minimum), std::max(double(minimum), height));
    allocation.set_x(int(kSpacing));
    allocation.set_width(int(std::max(0.0, width - 2 * kSpacing)));
    allocation.set_height(int(std::round(shown)));
    allocation.set_y(int(std::round(std::max(0.0, height - kSpacing - shown))));
    return true;
}

void ScriptDrawer::heightDidChange() {
    const double p = DrawerModel::progress(model_.height(), model_.collapsedHeight(), model_.preferredExpandedHeight());
    toolbarHairline_.set_opacity(DrawerModel::toolbarHairlineAlpha(p));
    const double logAlpha = DrawerModel::logAlpha(p);
    logArea_.set_opacity(logAlpha);
    // A hidden log takes no clicks and is not read out.
    logArea_.set_can_target(logAlpha > 0);
    overlay_.queue_allocate();
    if (shownHeight() != lastReported_) {
        lastReported_ = shownHeight();
        if (onHeightChanged) onHeightChanged(lastReported_);
    }
}

void ScriptDrawer::setState(DrawerState state) {
    model_.setState(state);
    startSpring();
}

void ScriptDrawer::startSpring() {
    if (tick_) return;
    lastFrame_ = 0;
    tick_ = panel_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
        const gint64 now = clock->get_frame_time();
        const double seconds = lastFrame_ ? double(now - lastFrame_) / 1e6 : 1.0 / 60;
        lastFrame_ = now;
        const bool moving = model_.step(seconds);
        heightDidChange();
        if (!moving) tick_ = 0;
        return moving;
    });
}

void ScriptDrawer::dragBegin(double, double) {
    if (tick_) {
        panel_.remove_tick_callback(tick_);
        tick_ = 0;
    }
    model_.beginDrag();
    dragLast_ = 0;
    dragLastTime_ = g_get_monotonic_time();
    velocity_ = 0;
}

void ScriptDrawer::dragUpdate(double, double dy) {
    const gint64 now = g_get_monotonic_time();
    const double step = dy - dragLast_;
    if (now > dragLastTime_) {
        // Smoothed, so the last jittery event does not decide the fling.
        const double instant = step / (double(now - dragLastTime_) / 1e6);
        velocity_ = 0.6 * instant + 0.4 * velocity_;
    }
    dragLast_ = dy;
    dragLastTime_ = now;
    model_.dragBy(step);
    heightDidChange();
}

void ScriptDrawer::dragEnd(double, double dy) {
    // A pause before lifting the finger is no fling.
    const bool paused = g_get_monotonic_time() - dragLastTime_ > 100000;
    dragUpdate(0, dy);
    if (paused) velocity_ = 0;
    model_.endDrag(velocity_);
    startSpring();
}

}  // namespace velmora
