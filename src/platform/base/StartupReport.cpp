/*
 * Counts the frames shown and sums the sleep reported before the first of them, writing lines to
 * stderr only when the environment variable is present.
 */
#include "platform/base/StartupReport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform::startup {

namespace {

bool enabled() {
    // Read once, on the first call; an empty value still counts as set, because only null means
    // absent.
    static const bool on = std::getenv("DW_STARTUP_REPORT") != nullptr;
    return on;
}

std::atomic<std::uint64_t> gSleptMillis{0};
std::uint64_t gFrames = 0;
std::int64_t gLastLineNs = 0;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void noteSleep(std::uint32_t ms) {
    if (enabled() && gFrames == 0)
        gSleptMillis.fetch_add(ms, std::memory_order_relaxed);
}

void noteFrame() {
    if (!enabled())
        return;
    ++gFrames;
    const std::int64_t now = nowNs();
    if (gFrames == 1) {
        std::fprintf(stderr, "startup: frame 1 at %lld ns, %llu ms waited\n", static_cast<long long>(now),
                     static_cast<unsigned long long>(gSleptMillis.load()));
        gLastLineNs = now;
    } else if (now - gLastLineNs >= 1000000000) {
        std::fprintf(stderr, "startup: frame %llu at %lld ns\n", static_cast<unsigned long long>(gFrames),
                     static_cast<long long>(now));
        // Measured from the last line rather than the last frame, so frames 16 ms apart still give
        // one line after a full second.
        gLastLineNs = now;
    }
}

} // namespace platform::startup
