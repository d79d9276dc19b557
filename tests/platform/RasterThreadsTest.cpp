#include "platform/gpu/RasterThreads.h"
#include "platform/gpu/Raster.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <iterator>
#include <thread>

namespace {

using platform::gpu::allowedProcessorCount;
using platform::gpu::rasterWorkersFrom;

TEST(RasterThreads, TheVariableSetsTheCountWhenItIsUsable) {
    struct Case {
        const char* value;
        int cpus;
        int expected;
    };
    const Case cases[] = {
        {nullptr, 6, 6},                 // not set: the processors allowed
        {"3", 6, 3},     {"12", 6, 12},  // more workers than processors is the player's choice
        {"1", 6, 1},     {"500", 6, 64}, // capped
        {"0", 6, 6},     {"-2", 6, 6},    {"", 6, 6},         {"four", 6, 6},
        {"4x", 6, 6},    {nullptr, 0, 1}, {nullptr, 200, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rasterWorkersFrom(c.value, c.cpus), c.expected)
            << (c.value ? c.value : "(unset)") << " with " << c.cpus << " processors";
}

TEST(RasterThreads, AProcessPinnedToOneProcessorCountsOne) {
    // The mask is per thread; a thread of its own keeps the test binary's mask as it is.
    int seen = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
        seen = allowedProcessorCount();
    }).join();
    EXPECT_EQ(seen, 1);
}

TEST(RasterThreads, BandsFollowTheJobsWeightAndTheTargetsHeight) {
    using platform::gpu::kBandCost;
    struct Case {
        std::uint64_t cost;
        int height, workers, bands;
    };
    const Case cases[] = {
        {2 * kBandCost, 768, 8, 2},     // light: two bands, one helper woken
        {5 * kBandCost, 768, 8, 5},     // five bands' worth
        {1000 * kBandCost, 768, 8, 16}, // heavy: two per worker
        {1000 * kBandCost, 192, 8, 16}, // a quarter-size pass still has rows enough
        {1000 * kBandCost, 20, 8, 5},   // a short target: four rows a band at least
        {1000 * kBandCost, 3, 8, 1},    {1000 * kBandCost, 768, 1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::gpu::bandCount(c.cost, c.height, c.workers), c.bands)
            << c.cost << " on " << c.height << " rows, " << c.workers << " workers";
}

} // namespace

TEST(RasterKernels, AFillSetsExactlyItsPixelsWhateverTheStartAndLength) {
    // Starts off the vector alignment and lengths around the store widths, with a colour of one
    // repeated byte (filled byte-wise) and one of four different bytes.
    const std::uint32_t colours[] = {0x00000000u, 0xFFFFFFFFu, 0xFF203040u, 0x80FF0000u};
    const int starts[] = {0, 1, 3, 7, 8, 13};
    const int lengths[] = {0, 1, 7, 8, 9, 31, 32, 33, 127, 128, 129, 300};
    for (std::uint32_t colour : colours)
        for (int start : starts)
            for (int length : lengths) {
                alignas(32) std::uint32_t buffer[480];
                std::fill(std::begin(buffer), std::end(buffer), 0x12345678u);
                platform::gpu::fillSpan(buffer + 16 + start, std::size_t(length), colour);
                for (int i = 0; i < 480; ++i) {
                    const bool inside = i >= 16 + start && i < 16 + start + length;
                    ASSERT_EQ(buffer[i], inside ? colour : 0x12345678u)
                        << "pixel " << i << ", colour " << std::hex << colour << std::dec << ", start "
                        << start << ", length " << length;
                }
            }
}
