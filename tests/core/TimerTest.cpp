/*
 * Checks FrameTimer on clocks moved by hand and Tween on steps passed in directly, so no result
 * depends on real time. The timer reads whichever clock platform::setClock has installed, so the
 * clock must be in place before the timer is created. Tween knows no clock: a test sets its
 * fields, places it with jumpTo and moves it with update.
 */
#include "core/FrameTimer.h"
#include "core/Tween.h"
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

namespace {

// A clock without a high-resolution counter: only the millisecond tick count moves.
class TickOnlyClock final : public platform::Clock {
public:
    // Counter and frequency both give 0, which FrameTimer takes as having no high-resolution
    // counter.
    std::int64_t performanceCounter() override { return 0; }
    std::int64_t performanceFrequency() override { return 0; }
    std::uint32_t tickCount() override { return ticks; }
    void sleep(std::uint32_t ms) override { ticks += ms; }
    platform::LocalTime localTime() override { return {}; }
    std::uint32_t ticks = 1000;
};

class FrameTimerTest : public ::testing::Test {
protected:
    void SetUp() override { platform::setClock(&clock); }
    // The installed clock is a member of the fixture, so it is taken out before it is destroyed.
    void TearDown() override { platform::setClock(nullptr); }
    platform::ManualClock clock;
};

} // namespace

TEST_F(FrameTimerTest, MeasuresTheTimeBetweenTicks) {
    clock.advanceMillis(500); // before creation: not counted
    FrameTimer timer;
    EXPECT_TRUE(timer.usesHighResolution());
    clock.advanceMillis(16.5);
    timer.tick();
    EXPECT_NEAR(timer.getRawDelta(), 0.0165, 1e-9);
    EXPECT_NEAR(timer.getDelta(), 0.0165, 1e-9);
    timer.tick(); // right after: close to 0 (the shell relies on it after a reset)
    EXPECT_EQ(timer.getRawDelta(), 0.0);

    // The speed scales only getDelta: 10 ms at speed 2 give 0.020.
    timer.setSpeed(2.0);
    clock.advanceMillis(10);
    timer.tick();
    EXPECT_NEAR(timer.getDelta(), 0.020, 1e-9);
    // A pause brings getDelta to 0, while the raw time still shows the 10 ms.
    timer.setPaused(true);
    clock.advanceMillis(10);
    timer.tick();
    EXPECT_EQ(timer.getDelta(), 0.0);
    EXPECT_NEAR(timer.getRawDelta(), 0.010, 1e-9);
}

TEST_F(FrameTimerTest, WithoutHighResolutionStepsInMilliseconds) {
    TickOnlyClock ticks;
    // Takes the place of the fixture's clock before the timer is created.
    platform::setClock(&ticks);
    FrameTimer timer;
    EXPECT_FALSE(timer.usesHighResolution());
    for (std::uint32_t step : {17u, 1u}) {
        ticks.ticks += step;
        timer.tick();
        EXPECT_DOUBLE_EQ(timer.getRawDelta(), step * 0.001);
    }
    // Across the wrap of the 32-bit tick count the frame time stays the short step it is.
    ticks.ticks = 0xFFFFFFF0u;
    // Takes in the long jump, so that the next tick measures only the step across the wrap.
    timer.tick();
    // 0xFFFFFFF0 + 0x20 wraps to 0x10, and the unsigned difference is still 0x20, or 32 ms.
    ticks.ticks += 0x20u;
    timer.tick();
    EXPECT_DOUBLE_EQ(timer.getRawDelta(), 0.032);
}

TEST(Tween, EasesTowardsTheTarget) {
    struct Case {
        double exponent;
        bool clamp;
        double duration;
        std::vector<double> steps;
        // Time over duration, raised to the exponent, gives the share of the way from 0 to 100:
        // 1.0 of 2.0 seconds at exponent 2 is 0.5 * 0.5, so 25.
        float x;
    } cases[] = {
        {2.0, false, 2.0, {1.0}, 25.f},
        {1.0, false, 2.0, {1.0}, 50.f},
        {1.0, false, 2.0, {0.5, 0.5, 1.0}, 100.f},
        {1.0, false, 2.0, {3.0}, 150.f}, // moves on past the target without clamp
        {1.0, true, 2.0, {3.0}, 100.f},
        {3.0, true, 2.0, {1.0, 5.0}, 100.f},
        {1.0, false, 0.0, {0.0}, 100.f}, // no duration: at the target at once
        {2.0, false, -1.0, {0.1}, 100.f},
    };
    for (const auto& c : cases) {
        Tween tw;
        tw.exponent = c.exponent;
        tw.clamp = c.clamp;
        tw.duration = c.duration;
        tw.target = {100.f, 0.f};
        tw.jumpTo({0.f, 0.f});
        for (double dt : c.steps)
            tw.update(dt);
        EXPECT_NEAR(tw.current.x, c.x, 1e-4) << "exponent " << c.exponent << " duration " << c.duration;
        EXPECT_EQ(tw.current.y, 0.f);
    }
}

TEST(Tween, JumpToRestartsTowardsTheSameTarget) {
    Tween tw;
    tw.duration = 1.0;
    tw.start = {0.f, 0.f};
    tw.target = {10.f, 20.f};
    tw.update(0.5);
    // The jump also sets the elapsed time back to 0. Half a second later y is halfway from 0 to
    // 20; had the first half second still counted, it would be 20 already.
    tw.jumpTo({10.f, 0.f});
    EXPECT_EQ(tw.current, (platform::Vec2{10.f, 0.f}));
    tw.update(0.5);
    EXPECT_NEAR(tw.current.x, 10.f, 1e-5);
    EXPECT_NEAR(tw.current.y, 10.f, 1e-5);
    EXPECT_EQ(tw.target, (platform::Vec2{10.f, 20.f}));
}
