#include "platform/gpu/RasterThreads.h"
#include "platform/gpu/Raster.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <iterator>
#include <memory>
#include <random>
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
        {1000 * kBandCost, 768, 8, 32}, // heavy: four per worker
        {1000 * kBandCost, 192, 8, 32}, // a quarter-size pass still has rows enough
        {1000 * kBandCost, 20, 8, 5},   // a short target: four rows a band at least
        {1000 * kBandCost, 3, 8, 1},    {1000 * kBandCost, 768, 1, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::gpu::bandCount(c.cost, c.height, c.workers), c.bands)
            << c.cost << " on " << c.height << " rows, " << c.workers << " workers";
}

TEST(RasterThreads, AJobWakesAWorkerForEachShareOfWorkThatPaysForItsWakeUp) {
    using platform::gpu::kStreamedShare;
    using platform::gpu::kThreadedCost;
    struct Case {
        std::uint64_t cost;
        int workers, threads;
        std::uint64_t streamed = 0; ///< of cost, copied or blended straight from memory
    };
    const Case cases[] = {
        {kThreadedCost - 1, 8, 1},     // below the threshold: the caller alone
        {kThreadedCost, 8, 2},         // one share: one helper
        {3 * kThreadedCost + 1, 8, 4}, // a worker for each whole share
        {100 * kThreadedCost, 8, 8},   // never more than there are
        {100 * kThreadedCost, 1, 1},   // one worker: nobody to wake
        {2 * kThreadedCost, 0, 1},
        // Work bound by memory weighs 1/kStreamedShare: a frame of kept and copied pictures stays
        // on the caller, and only much of it wakes helpers.
        {9 * kThreadedCost, 8, 1, 9 * kThreadedCost},
        {kStreamedShare * kThreadedCost, 8, 2, kStreamedShare * kThreadedCost},
        {3 * kStreamedShare * kThreadedCost, 8, 4, 3 * kStreamedShare * kThreadedCost},
        // Filtering and pixel programs beside it count in full.
        {5 * kThreadedCost, 8, 5, kThreadedCost},
        {kThreadedCost + kStreamedShare * kThreadedCost, 8, 3, kStreamedShare * kThreadedCost},
        // A streamed part said to exceed the whole is the whole.
        {4 * kThreadedCost, 8, 1, 100 * kThreadedCost},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::gpu::threadsFor(c.cost, c.workers, c.streamed), c.threads)
            << c.cost << " (" << c.streamed << " streamed) with " << c.workers << " workers";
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

/// Marks each row of its band with the band's first row, so a frame shows which rows were drawn.
struct RowMarker final : platform::gpu::DrawCommand {
    explicit RowMarker(int height) {
        bounds = {0, 0, 1, height};
        cost = std::uint64_t(height) * 4096;
    }
    void draw(const platform::gpu::RasterTarget& target, const platform::gpu::Band& band) const override {
        for (int y = band.y0; y < band.y1; ++y)
            target.row(y)[0] += 1;
    }
};

TEST(RasterThreads, WorkersStoppedAsSoonAsStartedDoNotHangAndEveryRowIsDrawnOnce) {
    // Threads may first run after the pool was told to stop them; jobs of every size in between
    // wake some workers or all of them, and each row is still drawn exactly once. All but the
    // middle job say more follow, so the next job and the next stop find workers that watch for
    // them as well as workers asleep.
    platform::gpu::Rasterizer pool;
    std::vector<std::uint32_t> pixels(512, 0);
    for (int round = 0; round < 50; ++round) {
        // Stopped while the workers of the last round's chain may still be watching for more.
        pool.setWorkerCount(8);
        pool.setWorkerCount(round % 2 ? 1 : 3);
        pool.setWorkerCount(8);
        for (int height : {512, 40, 200}) {
            platform::gpu::DrawList list;
            list.push_back(std::make_unique<RowMarker>(height));
            std::fill(pixels.begin(), pixels.end(), 0u);
            pool.execute(platform::gpu::RasterTarget{pixels.data(), 1, height, 1}, list, height != 40);
            ASSERT_EQ(std::count(pixels.begin(), pixels.begin() + height, 1u), height) << "round " << round;
        }
    }
}

/// Marks each row with the worker that drew it; the bands of worker 1 are held up until every
/// other row is drawn (or a few seconds have passed), as when the system runs that thread late.
struct HeldUpWorker final : platform::gpu::DrawCommand {
    HeldUpWorker(int height, int rowsDrawn, std::atomic<int>& drawnSoFar)
        : rows(rowsDrawn), drawn(drawnSoFar) {
        bounds = {0, 0, 1, height};
        cost = std::uint64_t(height) * 65536;
    }
    void draw(const platform::gpu::RasterTarget& target, const platform::gpu::Band& band) const override {
        const int own = band.y1 - band.y0;
        if (band.worker == 1) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (drawn.load() < rows - own && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        }
        for (int y = band.y0; y < band.y1; ++y)
            target.row(y)[0] += std::uint32_t(band.worker + 1) << 8 | 1u;
        drawn.fetch_add(own);
    }
    int rows; ///< the rows the job draws
    std::atomic<int>& drawn;
};

TEST(RasterThreads, TheBandsOfAWorkerHeldUpAreDrawnByTheOthers) {
    // Each worker owns a run of the job's bands; the others take what a slow one leaves, so the
    // job does not wait for the held-up worker to draw its whole run, and no row is drawn twice:
    // a heavy job over the whole target (runs cut into bands of shrinking size), and jobs over
    // many areas of rows (runs of equal bands, one area or more each).
    struct Case {
        int workers, height;
        bool moreFollow;
        int areas = 1; ///< areas of rows, with the last row of each left out
    };
    const Case cases[] = {{2, 64, false}, {4, 512, true},     {8, 768, false},
                          {8, 40, true},  {3, 300, false, 5}, {8, 768, true, 40}};
    for (const Case& c : cases) {
        std::vector<platform::Rect> areas;
        std::vector<bool> inArea(std::size_t(c.height), c.areas == 1);
        if (c.areas == 1)
            areas.push_back({0, 0, 1, c.height});
        else
            for (int i = 0; i < c.areas; ++i) {
                const int top = c.height * i / c.areas, bottom = c.height * (i + 1) / c.areas - 1;
                areas.push_back({0, top, 1, bottom});
                for (int y = top; y < bottom; ++y)
                    inArea[std::size_t(y)] = true;
            }
        platform::gpu::Rasterizer pool;
        pool.setWorkerCount(c.workers);
        std::vector<std::uint32_t> pixels(std::size_t(c.height), 0);
        std::atomic<int> drawn{0};
        platform::gpu::DrawList list;
        list.push_back(std::make_unique<HeldUpWorker>(
            c.height, int(std::count(inArea.begin(), inArea.end(), true)), drawn));
        const auto start = std::chrono::steady_clock::now();
        pool.execute(platform::gpu::RasterTarget{pixels.data(), 1, c.height, 1}, list, areas, c.moreFollow);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 4.0) << c.workers << " workers, " << c.areas
                                << " areas: the held-up worker's run was waited for";
        int byHeldUp = 0;
        for (int y = 0; y < c.height; ++y) {
            ASSERT_EQ(pixels[std::size_t(y)] & 0xFFu, inArea[std::size_t(y)] ? 1u : 0u)
                << "row " << y << " of " << c.height << ", " << c.areas << " areas";
            byHeldUp += (pixels[std::size_t(y)] >> 8) == 2;
        }
        // The held-up worker drew at most the band it held when the others finished.
        EXPECT_LT(byHeldUp, c.height / 2) << c.workers << " workers, " << c.areas << " areas";
    }
}

TEST(RasterThreads, AWorkersRunIsCutIntoBandsOfTheGivenSharesOfItsCost) {
    using platform::gpu::kTailShares;
    struct Case {
        const char* what;
        std::vector<double> rate; // the cost of each row
        int from, to;
        std::vector<int> edges;
    };
    std::vector<double> uneven(80, 3.0);
    std::fill(uneven.begin() + 40, uneven.end(), 1.0);
    const std::vector<Case> cases = {
        {"even work", std::vector<double>(160, 1.0), 0, 160, {0, 40, 80, 120, 140, 150, 160}},
        {"a run in the middle of the target",
         std::vector<double>(200, 2.0),
         40,
         200,
         {40, 80, 120, 160, 180, 190, 200}},
        // Twenty rows: bands of three rows at least, so the last shares are merged.
        {"shares thinner than a band's rows", std::vector<double>(20, 1.0), 0, 20, {0, 5, 10, 15, 20}},
        // The first 40 rows cost three times the last 40: a quarter of the cost (40) is 13.3 of
        // the first rows.
        {"uneven rows", uneven, 0, 80, {0, 14, 27, 40, 60, 70, 80}},
        {"no work", std::vector<double>(50, 0.0), 0, 50, {0, 50}},
    };
    for (const Case& c : cases) {
        std::vector<int> edges;
        platform::gpu::cutRowsAt(c.rate, kTailShares, int(std::size(kTailShares)), edges, c.from, c.to);
        EXPECT_EQ(edges, c.edges) << c.what;
    }
}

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

// Fills of every width (narrower than a vector store, narrow rows filled without a call a row,
// whole rows end to end), drawn one over the other on one thread over a target taller than the
// rows it draws at a time and with a pitch wider than its width: each pixel is the colour of the
// last fill that holds it, and nothing outside the target's width is touched. The fills follow
// each other with and without a clear of the whole target first (part of whose rows are hidden),
// so that some are drawn together with those before them and some are not.
TEST(RasterKernels, FillsOverEachOtherLeaveTheLastOnesColourOnEveryPixel) {
    constexpr int kWidth = 300, kPitch = 310, kHeight = 1100;
    constexpr int kHiddenTop = 200, kHiddenBottom = 300; // of the clear
    const std::uint32_t colours[] = {0xFF203040u, 0x00000000u, 0x80FF0001u, 0xFFFFFFFFu};
    const platform::Rect rects[] = {
        {0, 0, kWidth, kHeight}, {3, 5, 4, 900},       {5, 0, 12, kHeight},       {16, 2, 24, 1099},
        {17, 7, 26, 800},        {40, 0, 56, 1000},    {63, 1, 190, 1050},        {64, 3, 191, 4},
        {100, 10, 228, 1090},    {-20, 600, 350, 610}, {250, 0, kWidth, kHeight}, {299, 3, 400, 1200}};
    for (std::size_t first : {std::size_t(0), std::size_t(1)}) {
        platform::gpu::DrawList list;
        std::vector<std::uint32_t> expected(std::size_t(kPitch) * kHeight, 0x12345678u);
        for (std::size_t i = first; i < std::size(rects); ++i) {
            const std::uint32_t colour = colours[i % std::size(colours)];
            list.push_back(platform::gpu::makeFillCommand(rects[i], colour, kWidth, kHeight));
            if (i == 0)
                list.back()->hideRows(kHiddenTop, kHiddenBottom);
            for (int y = std::max(0, rects[i].top); y < std::min(kHeight, rects[i].bottom); ++y)
                for (int x = std::max(0, rects[i].left); x < std::min(kWidth, rects[i].right); ++x)
                    if (i != 0 || y < kHiddenTop || y >= kHiddenBottom)
                        expected[std::size_t(y) * kPitch + std::size_t(x)] = colour;
        }
        std::vector<std::uint32_t> pixels(expected.size(), 0x12345678u);
        platform::gpu::Rasterizer pool;
        pool.setWorkerCount(1);
        pool.execute(platform::gpu::RasterTarget{pixels.data(), kWidth, kHeight, kPitch}, list);
        int wrong = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] != expected[i] && ++wrong <= 3)
                ADD_FAILURE() << "from fill " << first << ", pixel " << i % kPitch << "," << i / kPitch
                              << ": " << std::hex << pixels[i] << " instead of " << expected[i];
        EXPECT_EQ(wrong, 0) << "from fill " << first;
    }
}

namespace {

std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

/// One pixel by the rule: colour multiplied per channel, then blended by its alpha.
std::uint32_t blendOne(std::uint32_t s, std::uint32_t d, std::uint32_t colour) {
    std::uint32_t m = 0;
    for (int sh = 0; sh < 32; sh += 8)
        m |= mul255((s >> sh) & 0xFF, (colour >> sh) & 0xFF) << sh;
    const std::uint32_t a = m >> 24;
    std::uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        const std::uint32_t t = ((m >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a) + 128;
        out |= ((t + (t >> 8)) >> 8) << sh;
    }
    return out;
}

} // namespace

TEST(RasterKernels, ABlendedSpanFollowsThePixelRuleForEveryTintAndLength) {
    // Every kernel this processor has; untinted, faded only, and coloured; texels transparent,
    // opaque and in between, in runs long enough for the wide steps and short ones that end in
    // partial steps.
    using platform::gpu::BlendKernel;
    const std::uint32_t colours[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0x00FFFFFFu, 0xE0FFD0A0u, 0xFF102030u};
    std::mt19937 rng(5);
    for (BlendKernel kernel : {BlendKernel::Sse2, BlendKernel::Avx2, BlendKernel::Avx512}) {
        if (platform::gpu::limitBlendKernel(kernel) != kernel)
            continue; // not on this processor
        for (std::uint32_t colour : colours)
            for (int length = 0; length <= 37; ++length) {
                std::vector<std::uint32_t> src(std::size_t(length) + 8), dst(src.size()), want;
                for (std::size_t i = 0; i < src.size(); ++i) {
                    const std::uint32_t kind = rng() % 4;
                    const std::uint32_t alpha = kind == 0 ? 0u : kind == 1 ? 255u : rng() & 0xFF;
                    src[i] = (alpha << 24) | (rng() & 0xFFFFFF);
                    dst[i] = rng();
                }
                // A run of sixteen opaque and one of sixteen transparent texels take the shortcuts.
                if (length >= 32)
                    for (int i = 0; i < 16; ++i) {
                        src[std::size_t(i)] |= 0xFF000000u;
                        src[std::size_t(16 + i)] &= 0x00FFFFFFu;
                    }
                want = dst;
                for (int i = 0; i < length; ++i)
                    want[std::size_t(i)] = blendOne(src[std::size_t(i)], dst[std::size_t(i)], colour);
                platform::gpu::blendSpan(dst.data(), src.data(), length, colour);
                ASSERT_EQ(dst, want) << "kernel " << int(kernel) << ", colour " << std::hex << colour
                                     << std::dec << ", length " << length;
            }
    }
    platform::gpu::limitBlendKernel(BlendKernel::Avx512);
}
