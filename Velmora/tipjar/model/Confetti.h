#pragma once
// The arithmetic of the confetti overlay, without GTK.
//
// ConfettiRamp: the emitter's birth rate over one shot. It rises by 0.1 every 0.1 s
// until it reaches 2.0 (20 steps, 32-bit arithmetic ends just above 2.0), then falls
// by 0.05 every 0.1 s until it is clamped to 0 (41 steps); the overlay leaves its
// window 15 s after the last step, about 21.1 s after the shot.
//
// ConfettiEmitter: two kinds of particles (100 and 50 per second at birth rate 1) born
// along the top edge, each flying straight at 250 ± 10 points per second within π/4 of
// straight down, spinning, scaled 0.7 ± 0.3, gone after 5 s.

#include <cstddef>
#include <random>
#include <vector>

namespace velmora {

class ConfettiRamp {
public:
    enum class Next { intensify, decay, removeFromWindow };
    static constexpr int stepIntervalMs = 100;
    static constexpr int removalDelayMs = 15000;

    float birthRate() const { return birthRate_; }
    // Each step changes the rate and says what comes after it (in `stepIntervalMs`,
    // or in `removalDelayMs` for the removal).
    Next intensify();
    Next decay();

private:
    float birthRate_ = 0;
};

struct ConfettiEmitterCell {
    float birthRate = 0;
    double lifetime = 5;
    double velocity = 250;
    double velocityRange = 10;
    double emissionLongitude = 3.141592653589793;
    double emissionRange = 0.7853981633974483;
    double spin = 0.3;
    double spinRange = 10;
    double scale = 0.7;
    double scaleRange = 0.3;
};

struct ConfettiParticle {
    std::size_t cell = 0;  // 0 primary, 1 secondary
    double x = 0, y = 0;   // centre, in points from the view's top left
    double vx = 0, vy = 0; // points per second; y grows downwards
    double angle = 0, spin = 0, scale = 1;
    double age = 0, lifetime = 5;
};

class ConfettiEmitter {
public:
    ConfettiEmitter();
    ConfettiEmitterCell primaryEmitterCell, secondaryEmitterCell;
    // Multiplies the cells' rates; 0 emits nothing.
    float birthRate = 0;

    // The emitter line: along the top edge, as wide as the view.
    void layout(double width) { width_ = width; }
    double width() const { return width_; }

    // Moves time on by `seconds`: particles age, fly and spin, those past their
    // lifetime go, and new ones are born at the current rates.
    void advance(double seconds);
    const std::vector<ConfettiParticle>& particles() const { return particles_; }

private:
    void emit(std::size_t cellIndex, const ConfettiEmitterCell& cell, double seconds);
    double width_ = 0;
    double pending_[2] = {0, 0};
    std::vector<ConfettiParticle> particles_;
    std::mt19937 random_;
};

}  // namespace velmora
