#include "platform/gpu/RasterThreads.h"
#include "platform/gpu/Raster.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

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

/// A command that only takes up rows and cost.
struct Weight final : platform::gpu::DrawCommand {
    Weight(int top, int bottom, std::uint64_t c) {
        bounds = {0, top, 16, bottom};
        cost = c;
    }
    void draw(const platform::gpu::RasterTarget&, const platform::gpu::Band&) const override {}
};

TEST(RasterThreads, BandsShareTheRowsThatHoldTheWork) {
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> commands; // top, bottom, cost
        int height, bands;
        std::vector<int> edges;
    };
    const std::vector<Case> cases = {
        {"even work: even bands", {{0, 800, 8000}}, 800, 4, {0, 200, 400, 600, 800}},
        // A clear of the whole target and a pass drawn into its top half, eight times the clear's
        // weight: most bands go to the top half.
        {"a pass in the top half", {{0, 800, 1000}, {0, 400, 8000}}, 800, 4, {0, 106, 212, 318, 800}},
        {"nothing to weigh", {}, 100, 4, {0, 100}},
        {"one band", {{0, 50, 10}}, 100, 1, {0, 100}},
        // Work on two rows only: bands four rows high at least, and no cut after the work.
        {"all the work in two rows", {{10, 12, 1000}}, 40, 4, {0, 11, 40}},
    };
    for (const Case& c : cases) {
        platform::gpu::DrawList list;
        for (const auto& cmd : c.commands)
            list.push_back(std::make_unique<Weight>(cmd[0], cmd[1], std::uint64_t(cmd[2])));
        std::vector<int> edges;
        platform::gpu::cutBands(list, c.height, c.bands, edges);
        EXPECT_EQ(edges, c.edges) << c.what;
    }
}

} // namespace
