#include "Velmora/editor/ScriptDrawer.h"

#include <string_view>

#include "Velmora/ui/PopoverInWindow.h"
#include "Velmora/ui/Screen.h"
#include "Velmora/ui/StoredSwitch.h"
#include "VelmoraKit/localization/Localizable.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include <cmath>
#include <tuple>
#include <utility>

namespace velmora {

namespace {

// Taps react only in the strip at the top of the panel.
constexpr double kTapStripHeight = 30;
constexpr double kTapSlop = 4;

bool isInside(Gtk::Widget* widget, Gtk::Widget* ancestor) {
    for (; widget; widget = widget->get_parent())
        if (widget == ancestor) return true;
    return false;
}

bool isInsideButton(Gtk::Widget* widget, Gtk::Widget* stop) {
    for (; widget && widget != stop; widget = widget->get_parent())
        if (dynamic_cast<Gtk::Button*>(widget) || dynamic_cast<Gtk::MenuButton*>(widget)) return true;
    return false;
}

}  // namespace

ScriptDrawer::ScriptDrawer(Gtk::Overlay& overlay, DrawerArea preferredArea)
    : overlay_(overlay),
      placement_(preferredArea),
      areaDeterminingRootPosition_(preferredArea),
      log_(localized(Localizable::appLogTitle())) {
    // A column is at full height from the start.
    if (preferredArea != DrawerArea::bottom) model_.snapToState(DrawerState::fullscreen);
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

    // Dragging the top strip (handle and header) up or down resizes, sideways moves the
    // drawer; a short press there is a tap. Only the bottom drawer changes its height.
    // The gesture is the panel's, which stays shown while the log it holds fades away.
    auto drag = Gtk::GestureDrag::create();
    drag->signal_drag_begin().connect([this, drag = drag.get()](double x, double y) {
        Gtk::Widget* picked = panel_.pick(x, y);
        dragIgnored_ = isInsideButton(picked, &panel_) || !(isInside(picked, &strip_) || isInside(picked, &header_));
        intention_ = Intention::undecided;
        if (dragIgnored_) return;
        std::tie(moveStartX_, moveStartY_) = pointerInOverlay(*drag, panel_);
        dragBegin(moveStartY_);
    });
    drag->signal_drag_update().connect([this, drag = drag.get()](double, double) {
        if (dragIgnored_) return;
        // Read in the overlay, which stays put: the panel moves (and grows) under the
        // pointer, so the gesture's own offsets, taken in the panel, would lag behind it.
        const auto [x, y] = pointerInOverlay(*drag, panel_);
        if (intention_ == Intention::undecided) {
            const double dx = x - moveStartX_, dy = y - moveStartY_;
            if (std::hypot(dx, dy) < kTapSlop) return;
            // A window too narrow for a column keeps the drawer where it is.
            intention_ = std::abs(dx) > std::abs(dy) && movingEnabled_ ? Intention::move : Intention::adjustHeight;
        }
        if (intention_ == Intention::move) moveUpdate(x, y);
        else if (placement_.area() == DrawerArea::bottom) dragUpdate(y);
    });
    drag->signal_drag_end().connect([this, drag = drag.get()](double, double) {
        if (dragIgnored_) return;
        if (intention_ == Intention::move) {
            const auto [x, y] = pointerInOverlay(*drag, panel_);
            moveEnd(x, y);
            return;
        }
        if (placement_.area() != DrawerArea::bottom) {
            // A column keeps its full height: taps and vertical drags do nothing there.
            model_.endDrag(0);
            model_.snapToState(DrawerState::fullscreen);
            return;
        }
        double startX = 0, startY = 0;
        drag->get_start_point(startX, startY);
        const auto [x, y] = pointerInOverlay(*drag, panel_);
        if (intention_ == Intention::undecided && std::hypot(x - moveStartX_, y - moveStartY_) < kTapSlop) {
            model_.endDrag(0);
            if (startY <= kTapStripHeight) setState(DrawerModel::stateAfterTap(model_.state()));
            else setState(model_.state());
            return;
        }
        dragEnd(y);
    });
    panel_.add_controller(drag);

    // Behind the panel: the three places a moving drawer may land.
    for (auto& highlight : highlights_) {
        highlight.add_css_class("velmora-drawer-area");
        highlight.set_can_target(false);
        highlight.set_visible(false);
        overlay_.add_overlay(highlight);
    }
    overlay_.add_overlay(panel_);
    overlay_.signal_get_child_position().connect(sigc::mem_fun(*this, &ScriptDrawer::placePanel), false);
    heightDidChange();
}

ScriptDrawer::~ScriptDrawer() {
    settings_.unparent();
    if (tick_) panel_.remove_tick_callback(tick_);
    heightReport_.disconnect();
    widthReport_.disconnect();
}

void ScriptDrawer::buildSettings() {
    ui::setAccessibleLabel(settings_, localized(Localizable::scriptEditorLogSettingsTitle()));
    settingsDataSource_.install(settingsTable_);
    settingsDataSource_.onShare = [this] {
        settings_.popdown();
        if (onShare) onShare();
    };
    // A choice that cannot be stored goes back to what is, and the user is told why.
    settingsDataSource_.onShowTimestampsChanged = [this](bool show) {
        SettingsStore store;
        if (auto failure = store.failureOf(store.setShowTimestampsInLog(show))) {
            // Once the switch has finished its own change.
            Glib::signal_idle().connect_once(sigc::track_obj(
                [this, failure = *failure] {
                    settingsDataSource_.showTimestamps(SettingsStore().showTimestampsInLog());
                    ui::presentSettingNotSaved(panel_, failure);
                },
                panel_));
        }
    };
    settingsTable_.set_size_request(260, -1);
    settings_.set_child(settingsTable_);
    // The popover's frame and its list are read as what they hold, not by their types.
    const auto title = localized(Localizable::scriptEditorLogSettingsTitle());
    ui::setAccessibleLabel(settingsTable_, title);
    for (auto* part = settings_.get_first_child(); part; part = part->get_next_sibling())
        if (std::string_view(G_OBJECT_TYPE_NAME(part->gobj())) == "GtkPopoverContent") ui::setAccessibleLabel(*part, title);
    settings_.set_parent(more_);
    more_.signal_clicked().connect([this] {
        ui::fitPopoverInWindow(settings_, more_);
        settings_.popup();
    });
    // The rows show the setting as it is when the popover opens.
    settings_.signal_show().connect([this] { settingsDataSource_.reload(SettingsStore().showTimestampsInLog()); });
}

bool ScriptDrawer::placePanel(Gtk::Widget* child, Gdk::Rectangle& allocation) {
    const double width = overlay_.get_width(), height = overlay_.get_height();
    for (int i = 0; i < 3; ++i) {
        if (child != &highlights_[i]) continue;
        const DrawerRect frame = DrawerPlacement::areaFrame(DrawerArea(i), width, height, model_.collapsedHeight());
        allocation = Gdk::Rectangle(int(frame.x), int(frame.y), int(frame.width), int(frame.height));
        return true;
    }
    if (child != &panel_) return false;
    if (width != lastWidth_) {
        lastWidth_ = width;
        // The area, and with it the editor's margins, change after this layout pass.
        widthReport_.disconnect();
        widthReport_ = Glib::signal_idle().connect([this, width] {
            widthDidChange(width);
            return false;
        });
    }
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
    const bool small = movingFreely_;
    const double panelWidth = small ? DrawerPlacement::smallWidth(width)
                                    : DrawerPlacement::drawerFrame(placement_.area(), width, height, 0, false).width;
    int minimum = 0, natural = 0, minBaseline = 0, natBaseline = 0;
    panel_.measure(Gtk::Orientation::VERTICAL, int(panelWidth), minimum, natural, minBaseline, natBaseline);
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
    if (movingFreely_) {
        // Lifted: the small drawer hangs from the pointer by the middle of its top strip.
        allocation = Gdk::Rectangle(int(std::round(pointerX_ - panelWidth / 2)), int(std::round(pointerY_ - kTapStripHeight / 2)),
                                    int(panelWidth), int(std::round(shown)));
        return true;
    }
    const DrawerRect frame = DrawerPlacement::drawerFrame(placement_.area(), width, height, shown, false);
    allocation = Gdk::Rectangle(int(std::round(frame.x + bandX_)), int(std::round(frame.y + bandY_)), int(frame.width),
                                int(std::round(shown)));
    return true;
}

std::pair<double, double> ScriptDrawer::pointerInOverlay(Gtk::GestureDrag& gesture, Gtk::Widget& area) {
    // Where the pointer is now, through the area's place now: the drawer moves under the
    // pointer, so offsets from where the drag began in the area would drift.
    double x = 0, y = 0, ox = 0, oy = 0;
    // Once the button is up the gesture may no longer know the point: the last one
    // known is where the drag ended.
    if (!gesture.get_point(gesture.get_current_sequence(), x, y) || !area.translate_coordinates(overlay_, x, y, ox, oy))
        return {lastPointerX_, lastPointerY_};
    lastPointerX_ = ox;
    lastPointerY_ = oy;
    return {ox, oy};
}

void ScriptDrawer::moveUpdate(double x, double y) {
    const double width = overlay_.get_width(), height = overlay_.get_height();
    const double dx = x - moveStartX_, dy = y - moveStartY_;
    if (!movingFreely_ && std::hypot(dx, dy) < DrawerPlacement::kMoveDeadZone) {
        // The drawer resists before it lifts.
        std::tie(bandX_, bandY_) = DrawerPlacement::rubberBand(dx, dy, panel_.get_width(), panel_.get_height());
        overlay_.queue_allocate();
        return;
    }
    if (!movingFreely_) {
        // Lifted: collapsed and small, it follows the pointer from here on.
        movingFreely_ = true;
        bandX_ = bandY_ = 0;
        if (tick_) {
            panel_.remove_tick_callback(tick_);
            tick_ = 0;
        }
        model_.endDrag(0);
        model_.snapToState(DrawerState::collapsed);
        panel_.add_css_class("moving");
        heightDidChange();
    }
    pointerX_ = x;
    pointerY_ = y;
    const DrawerArea under = DrawerPlacement::dropArea(x, y, width, height);
    if (intendedDropArea_ != under) {
        intendedDropArea_ = under;
        showHighlight(under);
        // The editor makes room for the column it would go to, or spans the view again.
        setAreaDeterminingRootPosition(under);
    }
    overlay_.queue_allocate();
}

void ScriptDrawer::moveEnd(double x, double y) {
    // Where the pointer lifts decides, also for a drag that never left the dead zone.
    const DrawerArea area = DrawerPlacement::dropArea(x, y, overlay_.get_width(), overlay_.get_height());
    const bool wasLifted = std::exchange(movingFreely_, false);
    bandX_ = bandY_ = 0;
    intendedDropArea_.reset();
    panel_.remove_css_class("moving");
    showHighlight(std::nullopt);
    heightDidChange();
    if (!wasLifted) {
        // The drawer never lifted: it rests where it was (a bottom drawer at its height).
        model_.endDrag(0);
        model_.snapToState(model_.state());
    }
    applyArea(placement_.drop(area));
}

void ScriptDrawer::widthDidChange(double width) {
    double screenWidth = 0;
    if (auto native = overlay_.get_native())
        if (auto surface = native->get_surface())
            if (auto monitor = surface->get_display()->get_monitor_at_surface(surface)) {
                Gdk::Rectangle geometry;
                monitor->get_geometry(geometry);
                screenWidth = geometry.get_width();
            }
    // Not on a screen yet: nothing forces the bottom.
    if (screenWidth > 0) {
        movingEnabled_ = !DrawerPlacement::shouldForceBottomArea(width, screenWidth);
        if (auto change = placement_.updateArea(width, screenWidth)) applyArea(*change);
    }
    updateRootPosition();
}

void ScriptDrawer::applyArea(DrawerAreaChange change) {
    if (change.area == DrawerArea::bottom) {
        // A forced move to the bottom collapses; a drop keeps what the move left.
        if (!change.shouldPersist) model_.snapToState(DrawerState::collapsed);
    } else {
        model_.snapToState(DrawerState::fullscreen);
    }
    setAreaDeterminingRootPosition(change.area);
    heightDidChange();
    if (onAreaChanged) onAreaChanged(change);
}

void ScriptDrawer::setAreaDeterminingRootPosition(DrawerArea area) {
    areaDeterminingRootPosition_ = area;
    updateRootPosition();
}

void ScriptDrawer::updateRootPosition() {
    Gtk::Widget* root = overlay_.get_child();
    const double width = overlay_.get_width();
    if (!root || width <= 0) return;
    const DrawerRect frame = DrawerPlacement::editorFrame(areaDeterminingRootPosition_, width, overlay_.get_height());
    const int start = int(std::round(frame.x)), end = int(std::round(width - frame.x - frame.width));
    if (root->get_margin_start() != start) root->set_margin_start(start);
    if (root->get_margin_end() != end) root->set_margin_end(end);
}

void ScriptDrawer::showHighlight(std::optional<DrawerArea> area) {
    for (int i = 0; i < 3; ++i) highlights_[i].set_visible(area && int(*area) == i);
}

void ScriptDrawer::heightDidChange() {
    const double p = DrawerModel::progress(model_.height(), model_.collapsedHeight(), model_.preferredExpandedHeight());
    toolbarHairline_.set_opacity(DrawerModel::toolbarHairlineAlpha(p));
    const double logAlpha = DrawerModel::logAlpha(p);
    logArea_.set_opacity(logAlpha);
    // A log faded out takes no clicks and is not read out: out of the accessibility
    // tree as well as out of sight.
    // While the drawer moves it stays shown all the same: the pointer's grab is on the
    // header the drag began in, and hiding it would end the drag.
    logArea_.set_can_target(logAlpha > 0);
    const bool shown = logAlpha > 0 || movingFreely_;
    if (logArea_.get_visible() != shown) logArea_.set_visible(shown);
    // A bottom drawer at full height covers the editor but for slivers at its edges (a
    // line cut in half above it): the editor fades out as the drawer gets there. A column
    // stands beside the editor, which stays.
    if (Gtk::Widget* editor = overlay_.get_child()) {
        const bool covers = placement_.area() == DrawerArea::bottom && !movingFreely_;
        const double alpha =
            covers ? DrawerModel::editorAlpha(model_.height(), model_.preferredExpandedHeight(), model_.containerHeight()) : 1;
        if (editor->get_opacity() != alpha) editor->set_opacity(alpha);
    }
    // The handle is for resizing, which only the bottom drawer does.
    handle_.set_opacity(placement_.area() == DrawerArea::bottom || movingFreely_ ? 1 : 0);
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

void ScriptDrawer::dragBegin(double y) {
    if (tick_) {
        panel_.remove_tick_callback(tick_);
        tick_ = 0;
    }
    model_.beginDrag();
    dragLastY_ = y;
    velocity_.begin(y, g_get_monotonic_time());
}

void ScriptDrawer::dragUpdate(double y) {
    velocity_.add(y, g_get_monotonic_time());
    const double step = y - dragLastY_;
    dragLastY_ = y;
    if (step == 0) return;
    model_.dragBy(step);
    heightDidChange();
}

void ScriptDrawer::dragEnd(double y) {
    dragUpdate(y);
    model_.endDrag(velocity_.at(g_get_monotonic_time()));
    startSpring();
}

}  // namespace velmora
