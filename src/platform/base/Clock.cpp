/*
 * Serves time through one replaceable current clock, the steady one until another is set. Its
 * counter and ticks are monotonic, so changing the system time does not move them; only the time
 * of day follows the system clock.
 */
#include "platform/base/Clock.h"

#include "platform/base/StartupReport.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

std::int64_t SteadyClock::performanceCounter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t SteadyClock::performanceFrequency() {
    return 1000000000;
}

std::uint32_t SteadyClock::tickCount() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // Wraps to 0 after 2^32 ms, about 49.7 days, so differences need unsigned 32-bit subtraction.
    return std::uint32_t(std::uint64_t(ms));
}

void SteadyClock::sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    // Reports the requested time, not the measured one, once the sleep is over.
    startup::noteSleep(ms);
}

LocalTime SteadyClock::localTime() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return {tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms)};
}

LocalTime ManualClock::localTime() {
    std::int64_t total =
        ((std::int64_t(localBase_.hour) * 60 + localBase_.minute) * 60 + localBase_.second) * 1000 +
        localBase_.millisecond + micros_ / 1000;
    // Wraps at midnight: 23:59:59.500 plus 700000 microseconds is 86400200 ms, which leaves 200,
    // or 00:00:00.200.
    total %= 24LL * 3600 * 1000;
    LocalTime t;
    t.millisecond = int(total % 1000);
    total /= 1000;
    t.second = int(total % 60);
    total /= 60;
    t.minute = int(total % 60);
    t.hour = int(total / 60);
    return t;
}

namespace {
SteadyClock gSteady;
Clock* gCurrent = &gSteady;
} // namespace

Clock& clock() {
    return *gCurrent;
}
void setClock(Clock* c) {
    // Null restores the steady clock. Only the pointer is kept, so a clock set here must outlive
    // its use.
    gCurrent = c ? c : &gSteady;
}

} // namespace platform
