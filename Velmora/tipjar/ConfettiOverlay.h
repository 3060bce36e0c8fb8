#pragma once
// Confetti over a whole window: a transparent view laid over the window's content
// that lets every click through, rains two kinds of emoji from its top edge, ramps
// its rate up and down (ConfettiRamp) and takes itself away about 21 s after the shot.
// The caller need not keep the controller: its timers keep it until the view has gone.

#include "Velmora/tipjar/model/Confetti.h"

#include <gtkmm.h>

#include <memory>
#include <string>

namespace velmora {

class ConfettiView : public Gtk::DrawingArea {
public:
    ConfettiView();
    ~ConfettiView() override;
    ConfettiEmitter& emitter() { return emitter_; }
    // The particle images of the two kinds.
    void setContents(Cairo::RefPtr<Cairo::ImageSurface> primary, Cairo::RefPtr<Cairo::ImageSurface> secondary);

private:
    void draw(const Cairo::RefPtr<Cairo::Context>& cr, int width, int height);
    bool tick(const Glib::RefPtr<Gdk::FrameClock>& clock);

    ConfettiEmitter emitter_;
    Cairo::RefPtr<Cairo::ImageSurface> contents_[2];
    std::int64_t lastFrameTime_ = 0;
    guint tickId_ = 0;
};

class ConfettiOverlay : public std::enable_shared_from_this<ConfettiOverlay> {
public:
    static std::shared_ptr<ConfettiOverlay> create();
    ~ConfettiOverlay();

    // Starts the overlay over `window`; a controller shoots once, later calls do nothing.
    void shoot(const std::string& primaryEmoji, const std::string& secondaryEmoji, Gtk::Window& window);
    ConfettiView& view() { return *view_; }
    bool isShooting() const { return isShooting_; }
    const ConfettiRamp& ramp() const { return ramp_; }

    // The emoji drawn as an image in the headline font.
    static Cairo::RefPtr<Cairo::ImageSurface> image(const std::string& text, Gtk::Widget& widget);

private:
    ConfettiOverlay();
    void addToWindow(Gtk::Window& window);
    void schedule(ConfettiRamp::Next next);
    void removeFromWindow();

    std::unique_ptr<ConfettiView> view_;
    ConfettiRamp ramp_;
    bool isShooting_ = false;
    sigc::connection confettiDecayTimer_, removalFromWindowTimer_;
};

// The overlay laid over a window's content that confetti views are added to; made
// (around the content) on first use.
Gtk::Overlay& confettiHost(Gtk::Window& window);

}  // namespace velmora
