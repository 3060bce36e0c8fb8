/*
 * Lets emoji particles move over a window's content for a while and then takes them away.
 * ConfettiOverlay puts its view into an overlay around the content and steps a ramp by timers,
 * copying each new birth rate into the view's emitter until the ramp asks for removal. The view
 * runs on the frame clock meanwhile: its ticks advance the emitter by the time passed, and draw
 * paints the particles.
 */
#include "Velmora/tipjar/ConfettiOverlay.h"

#include "platform/GRef.h"

#include <pangomm.h>

namespace velmora {

ConfettiView::ConfettiView() {
    // Clicks go to what lies beneath.
    set_can_target(false);
    set_can_focus(false);
    set_hexpand(true);
    set_vexpand(true);
    set_draw_func(sigc::mem_fun(*this, &ConfettiView::draw));
    add_css_class("confetti-view");
    tickId_ = add_tick_callback(sigc::mem_fun(*this, &ConfettiView::tick));
}

ConfettiView::~ConfettiView() {
    if (tickId_) remove_tick_callback(tickId_);
}

void ConfettiView::setContents(Cairo::RefPtr<Cairo::ImageSurface> primary, Cairo::RefPtr<Cairo::ImageSurface> secondary) {
    contents_[0] = std::move(primary);
    contents_[1] = std::move(secondary);
}

bool ConfettiView::tick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
    auto now = clock->get_frame_time();
    // Frame times are in microseconds, so a difference of 16,667 is about 0.017 s. The first tick
    // has no earlier time and advances by 0; a gap of 2 s is cut to 0.1 s below.
    double seconds = lastFrameTime_ ? static_cast<double>(now - lastFrameTime_) / 1e6 : 0;
    lastFrameTime_ = now;
    // The emitter line follows the view's width.
    emitter_.layout(get_width());
    // A stalled clock (a window shown again after long) must not flood the view.
    emitter_.advance(std::min(seconds, 0.1));
    if (!emitter_.particles().empty() || emitter_.birthRate > 0) queue_draw();
    return true;
}

void ConfettiView::draw(const Cairo::RefPtr<Cairo::Context>& cr, int, int) {
    for (const auto& particle : emitter_.particles()) {
        const auto& image = contents_[particle.cell];
        if (!image) continue;
        cr->save();
        cr->translate(particle.x, particle.y);
        cr->rotate(particle.angle);
        cr->scale(particle.scale, particle.scale);
        // Puts the middle of the image on the particle, so it turns and scales about its centre: a
        // 20 by 24 image starts at -10, -12.
        cr->set_source(image, -image->get_width() / 2.0, -image->get_height() / 2.0);
        cr->paint();
        cr->restore();
    }
}

Gtk::Overlay& confettiHost(Gtk::Window& window) {
    // A window wrapped by an earlier call keeps its host, which is found again here by its class
    // instead of being wrapped a second time.
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(window.get_child()); overlay && overlay->has_css_class("confetti-host"))
        return *overlay;
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->add_css_class("confetti-host");
    if (auto* content = window.get_child()) {
        // Moved into the overlay; the reference keeps it alive in between.
        GRef<GtkWidget> kept(content->gobj());
        // A GTK widget has one parent at a time, so the content must leave the window before the
        // overlay can take it.
        window.unset_child();
        overlay->set_child(*content);
    }
    window.set_child(*overlay);
    return *overlay;
}

std::shared_ptr<ConfettiOverlay> ConfettiOverlay::create() {
    // Shared from the start, because schedule calls shared_from_this.
    return std::shared_ptr<ConfettiOverlay>(new ConfettiOverlay());
}

ConfettiOverlay::ConfettiOverlay() : view_(std::make_unique<ConfettiView>()) {}

ConfettiOverlay::~ConfettiOverlay() {
    confettiDecayTimer_.disconnect();
    removalFromWindowTimer_.disconnect();
    removeFromWindow();
}

Cairo::RefPtr<Cairo::ImageSurface> ConfettiOverlay::image(const std::string& text, Gtk::Widget& widget) {
    auto layout = widget.create_pango_layout(text);
    Pango::FontDescription font = layout->get_context()->get_font_description();
    font.set_weight(Pango::Weight::SEMIBOLD);
    font.set_size(17 * PANGO_SCALE);
    layout->set_font_description(font);
    int width = 0, height = 0;
    layout->get_pixel_size(width, height);
    // Empty text can measure 0 wide; the surface still gets at least one pixel each way.
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, std::max(width, 1), std::max(height, 1));
    auto cr = Cairo::Context::create(surface);
    cr->move_to(0, 0);
    layout->show_in_cairo_context(cr);
    return surface;
}

void ConfettiOverlay::shoot(const std::string& primaryEmoji, const std::string& secondaryEmoji, Gtk::Window& window) {
    if (isShooting_) return;
    isShooting_ = true;
    // The view joins the window before the images are made, as image takes its Pango context, and
    // with it the base font, from the view.
    addToWindow(window);
    view_->setContents(image(primaryEmoji, *view_), image(secondaryEmoji, *view_));
    confettiDecayTimer_.disconnect();
    view_->emitter().birthRate = 0;
    schedule(ConfettiRamp::Next::intensify);
}

void ConfettiOverlay::addToWindow(Gtk::Window& window) {
    if (view_->get_parent()) return;
    confettiHost(window).add_overlay(*view_);
}

// Each pending step holds the controller, so nobody else needs to.
void ConfettiOverlay::schedule(ConfettiRamp::Next next) {
    auto self = shared_from_this();
    if (next == ConfettiRamp::Next::removeFromWindow) {
        confettiDecayTimer_.disconnect();
        removalFromWindowTimer_ = Glib::signal_timeout().connect(
            [self] {
                self->removeFromWindow();
                return false;
            },
            ConfettiRamp::removalDelayMs);
        return;
    }
    confettiDecayTimer_ = Glib::signal_timeout().connect(
        [self, next] {
            // Each timer fires once, and the ramp names the step that follows, so the chain goes
            // on until that step is the removal. The removal schedules nothing more, which lets go
            // of the last reference held by a timer.
            auto after = next == ConfettiRamp::Next::intensify ? self->ramp_.intensify() : self->ramp_.decay();
            self->view_->emitter().birthRate = self->ramp_.birthRate();
            self->schedule(after);
            return false;
        },
        ConfettiRamp::stepIntervalMs);
}

void ConfettiOverlay::removeFromWindow() {
    // A child added with add_overlay is taken out with remove_overlay. Without a parent neither
    // branch runs, so the destructor can call this again after the timer has.
    if (auto* overlay = dynamic_cast<Gtk::Overlay*>(view_->get_parent()))
        overlay->remove_overlay(*view_);
    else if (view_->get_parent())
        view_->unparent();
}

}  // namespace velmora
