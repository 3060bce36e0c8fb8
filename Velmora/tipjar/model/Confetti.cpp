/*
 * Works out how the confetti's rate rises and falls and how its particles fly, in plain numbers.
 * Each step of the ramp changes the rate and names the step to follow, while the timing is left to
 * the caller. The emitter does not read the ramp: its own birthRate has to be set from outside
 * before advance brings forth particles.
 */
#include "Velmora/tipjar/model/Confetti.h"

#include <algorithm>
#include <cmath>

namespace velmora {

ConfettiRamp::Next ConfettiRamp::intensify() {
    birthRate_ += 0.1f;
    return birthRate_ < 2.0f ? Next::intensify : Next::decay;
}

ConfettiRamp::Next ConfettiRamp::decay() {
    birthRate_ += -0.05f;
    // Repeated float steps need not land exactly on 0, hence the comparison and the clamp, which
    // keeps the rate from going negative.
    if (birthRate_ <= 0) {
        birthRate_ = 0;
        return Next::removeFromWindow;
    }
    return Next::decay;
}

ConfettiEmitter::ConfettiEmitter() : random_(std::random_device{}()) {
    primaryEmitterCell.birthRate = 100;
    secondaryEmitterCell.birthRate = 50;
}

void ConfettiEmitter::advance(double seconds) {
    if (seconds <= 0) return;
    for (auto& particle : particles_) {
        particle.age += seconds;
        particle.x += particle.vx * seconds;
        particle.y += particle.vy * seconds;
        particle.angle += particle.spin * seconds;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const ConfettiParticle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    // New particles come last because emit already moves them to their age; the loop above would
    // move them twice.
    emit(0, primaryEmitterCell, seconds);
    emit(1, secondaryEmitterCell, seconds);
}

void ConfettiEmitter::emit(std::size_t cellIndex, const ConfettiEmitterCell& cell, double seconds) {
    double rate = static_cast<double>(birthRate) * static_cast<double>(cell.birthRate);
    if (rate <= 0 || width_ <= 0) {
        pending_[cellIndex] = 0;
        return;
    }
    // Carries the fraction of a particle between frames. At 10 per second and 0.016 s a frame adds
    // 0.16, so the seventh frame reaches 1.12, emits one and keeps 0.12.
    pending_[cellIndex] += rate * seconds;
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_real_distribution<double> along(0.0, width_);
    // Born over the interval, so a long frame does not bunch them on one line.
    std::uniform_real_distribution<double> birth(0.0, seconds);
    while (pending_[cellIndex] >= 1) {
        pending_[cellIndex] -= 1;
        ConfettiParticle particle;
        particle.cell = cellIndex;
        particle.lifetime = cell.lifetime;
        double speed = cell.velocity + cell.velocityRange * unit(random_);
        // The longitude is measured from straight up, so π points straight down.
        double direction = cell.emissionLongitude + cell.emissionRange * unit(random_);
        particle.vx = speed * std::sin(direction);
        particle.vy = -speed * std::cos(direction);
        particle.spin = cell.spin + cell.spinRange * unit(random_);
        particle.scale = std::max(0.0, cell.scale + cell.scaleRange * unit(random_));
        particle.x = along(random_);
        particle.y = 0;
        double age = birth(random_);
        particle.age = age;
        particle.x += particle.vx * age;
        particle.y += particle.vy * age;
        particles_.push_back(particle);
    }
}

}  // namespace velmora
