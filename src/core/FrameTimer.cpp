/*
 * Turns differences between clock readings into a real and a scaled frame time, in seconds.
 */
#include "core/FrameTimer.h"

#include "platform/base/Clock.h"

FrameTimer::FrameTimer() {
    const std::int64_t frequency = platform::clock().performanceFrequency();
    highResolution = frequency > 0;
    secondsPerTick = highResolution ? 1.0 / double(frequency) : 0.001;
    lastCount = readCounter();
}

std::int64_t FrameTimer::readCounter() const {
    if (highResolution)
        return platform::clock().performanceCounter();
    return std::int64_t(std::uint64_t(platform::clock().tickCount()));
}

void FrameTimer::tick() {
    nowCount = readCounter();
    // On the millisecond clock, a step from 4294967290 to 4 gives -4294967286, which the 32-bit
    // cast below turns into 10.
    std::int64_t elapsed = nowCount - lastCount;
    // The millisecond tick count wraps every 49.7 days; the step across the wrap is still short.
    if (!highResolution)
        elapsed = std::int64_t(std::uint32_t(nowCount - lastCount));
    rawDelta = double(elapsed) * secondsPerTick;
    delta = paused ? 0.0 : rawDelta * speed;
    // Moves on during a pause too, so the first frame afterwards does not include the paused time.
    lastCount = nowCount;
}
