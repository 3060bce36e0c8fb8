/*
 * Runs the confetti simulation without a display or a real clock. A ramp changes the birth rate by
 * one step per call, and an emitter turns a birth rate into moving particles when it is advanced
 * by a number of seconds. The emitter needs a width from layout and a rate above zero before
 * advance gives birth to anything.
 */
#include "Velmora/tipjar/model/Confetti.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

TEST(ConfettiRamp, RisesInTwentyStepsFallsInFortyOneAndThenAsksForTheRemoval) {
    ConfettiRamp ramp;
    // Starts at 1 because the call that ends the loop is a step too, but never reaches the
    // increment.
    int intensifySteps = 1;
    while (ramp.intensify() == ConfettiRamp::Next::intensify) ++intensifySteps;
    EXPECT_EQ(intensifySteps, 20);
    EXPECT_GE(ramp.birthRate(), 2.0f);
    EXPECT_LT(ramp.birthRate(), 2.01f);
    int decaySteps = 1;
    while (ramp.decay() == ConfettiRamp::Next::decay) ++decaySteps;
    EXPECT_EQ(decaySteps, 41);
    EXPECT_EQ(ramp.birthRate(), 0.0f);
    // From the shot: 0.1 s to the first step, 61 steps 0.1 s apart, then the removal delay.
    EXPECT_EQ((intensifySteps + decaySteps) * ConfettiRamp::stepIntervalMs + ConfettiRamp::removalDelayMs, 21100);
}

TEST(ConfettiEmitter, AFreshEmitterEmitsNothingAndRateOneGivesAHundredAndFiftyASecond) {
    ConfettiEmitter emitter;
    emitter.layout(400);
    for (int i = 0; i < 100; ++i) emitter.advance(0.01);
    EXPECT_TRUE(emitter.particles().empty());

    emitter.birthRate = 1;
    for (int i = 0; i < 100; ++i) emitter.advance(0.01);
    const auto& particles = emitter.particles();
    std::size_t primary = 0;
    for (const auto& p : particles) primary += p.cell == 0;
    EXPECT_NEAR(double(particles.size()), 150, 2);
    EXPECT_NEAR(double(primary), 100, 2);
    for (const auto& p : particles) {
        double speed = std::hypot(p.vx, p.vy);
        EXPECT_GE(speed, 240 - 1e-9);
        EXPECT_LE(speed, 260 + 1e-9);
        // Downwards, within π/4 of straight down.
        EXPECT_GT(p.vy, 0);
        EXPECT_LE(std::abs(std::atan2(p.vx, p.vy)), 0.7853981633974483 + 1e-9);
        // Born on the top edge, across the width, and flown on since.
        EXPECT_NEAR(p.y, p.vy * p.age, 1e-6);
        EXPECT_GE(p.x - p.vx * p.age, -1e-6);
        EXPECT_LE(p.x - p.vx * p.age, 400 + 1e-6);
        EXPECT_GE(p.scale, 0.4 - 1e-9);
        EXPECT_LE(p.scale, 1.0 + 1e-9);
    }
}

TEST(ConfettiEmitter, ParticlesLiveFiveSecondsAndFollowTheWidth) {
    ConfettiEmitter emitter;
    emitter.layout(100);
    emitter.birthRate = 1;
    emitter.advance(0.1);
    ASSERT_FALSE(emitter.particles().empty());
    emitter.birthRate = 0;
    // The particles are at most 0.1 s old here, so 4.8 s more leaves them at 4.9 s or less. The
    // next 0.2 s takes even the youngest to 5 s.
    emitter.advance(4.8);
    EXPECT_FALSE(emitter.particles().empty());
    emitter.advance(0.2);
    EXPECT_TRUE(emitter.particles().empty());

    emitter.layout(1000);
    emitter.birthRate = 2;
    emitter.advance(0.5);
    double widest = 0;
    // Taking off the distance flown gives the birthplace. One beyond 500 can't come from the old
    // width of 100.
    for (const auto& p : emitter.particles()) widest = std::max(widest, p.x - p.vx * p.age);
    EXPECT_GT(widest, 500);
    // No width (not laid out yet): nothing is born, nothing piles up for later.
    ConfettiEmitter unlaid;
    unlaid.birthRate = 1;
    // Ten seconds at rate 1 would be 1500 births. Only the 0.01 s after layout may count, about
    // 1.5 births.
    unlaid.advance(10);
    unlaid.layout(100);
    unlaid.advance(0.01);
    EXPECT_LE(unlaid.particles().size(), 2u);
}
