/*
 * Settles how many raster workers to use: the environment value wins when it is a whole number of
 * at least 1, otherwise the processors this process may run on decide. Both paths are limited to 1
 * to 64.
 */
#include "platform/gpu/RasterThreads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace platform::gpu {

namespace {
constexpr int kMaxWorkers = 64;
}

int rasterWorkersFrom(const char* value, int cpusAllowed) {
    const int fallback = std::clamp(cpusAllowed, 1, kMaxWorkers);
    if (!value)
        return fallback;
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    // strtol must have consumed something and stopped at the terminator, so an empty string and
    // "8x" are refused. A number too large for long comes back as LONG_MAX and ends up as 64.
    const bool number = end != value && *end == '\0';
    if (number && n >= 1)
        return int(std::min<long>(n, kMaxWorkers));
    std::fprintf(stderr, "%s=\"%s\" is not a worker count from 1 to %d; using %d\n", kRasterWorkersVariable,
                 value, kMaxWorkers, fallback);
    return fallback;
}

int allowedProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

int defaultRasterWorkers() {
    return rasterWorkersFrom(std::getenv(kRasterWorkersVariable), allowedProcessorCount());
}

} // namespace platform::gpu
