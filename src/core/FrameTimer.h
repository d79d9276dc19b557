#pragma once
// The time between frames, read from the layer's clock (platform::clock()). The hub owns the one
// instance; the shell ticks it once per frame and every animated part reads the frame time.
#include <cstdint>

class FrameTimer {
public:
    /// Speed 1.0, not paused; the clock starts here (the first tick measures from now).
    FrameTimer();

    /// Measures the real time since the previous tick (or creation) and the scaled frame time.
    void tick();

    /// The scaled frame time of the last tick in seconds: raw x speed, 0 while paused.
    double getDelta() const { return delta; }
    /// The real time between the last two ticks in seconds.
    double getRawDelta() const { return rawDelta; }

    double getSpeed() const { return speed; }
    void setSpeed(double s) { speed = s; }
    void setPaused(bool p) { paused = p; }
    /// Whether the high-resolution counter is used (else the millisecond tick count).
    bool usesHighResolution() const { return highResolution; }

private:
    std::int64_t readCounter() const;

    double speed = 1.0;
    bool paused = false;
    double delta = 0.0;
    double rawDelta = 0.0;
    bool highResolution = false;
    double secondsPerTick = 0.001;
    std::int64_t lastCount = 0;
    std::int64_t nowCount = 0;
};
