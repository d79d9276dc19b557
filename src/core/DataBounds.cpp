/*
 * Brings numbers into a usable range before callers rely on them as ints or counts.
 */
#include "core/DataBounds.h"

#include "core/Logger.h"

#include <cmath>
#include <limits>
#include <string>

namespace databounds {

int toIntChecked(double v, int fallback) {
    // Tested first because NaN fails both range comparisons and would reach the cast, which is
    // undefined for it.
    if (std::isnan(v))
        return fallback;
    constexpr double kLow = double(std::numeric_limits<int>::min());
    constexpr double kHigh = double(std::numeric_limits<int>::max());
    if (v <= kLow)
        return std::numeric_limits<int>::min();
    if (v >= kHigh)
        return std::numeric_limits<int>::max();
    return int(v);
}

// Needs low <= high. With limits 1 and 64, 0 becomes 1 and 200 becomes 64.
int clampCount(int value, int low, int high, int channel, std::string_view who, std::string_view key) {
    if (value >= low && value <= high)
        return value;
    const int result = value < low ? low : high;
    logLine(channel, 1,
            std::string(who) + "   " + std::string(key) + " " + std::to_string(value) + " clamped to " +
                std::to_string(result));
    return result;
}

} // namespace databounds
