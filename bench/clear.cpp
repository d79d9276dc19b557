// Clearing the back buffer against its yardstick, memset of the same bytes, in the same run:
//   clear    Device::clear of the whole 1920 x 1080 back buffer and the flush that draws it, on one
//            raster worker and on every thread the process may run on
//   memset   memset of a buffer of the same 1920 x 1080 x 4 bytes
// Two colours: "pattern" (0xFF203040, four different bytes: the rasteriser's own fill) and "black"
// (0xFF000000, the game's usual clear). Each clear row reports GB/s and a hash of the back buffer
// after its last pass; the table after the runs prints the hash a buffer of that colour has, so a
// clear that skipped its work shows. The table gives each clear's time over memset's; medians
// count with --benchmark_repetitions.
#include "BenchSupport.h"
#include "platform/backend/Backend.h"
#include "platform/gpu/Device.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace platform::gpu;

constexpr int kW = 1920, kH = 1080;
constexpr std::uint32_t kColours[2] = {0xFF203040u, 0xFF000000u};
const char* kColourNames[2] = {"pattern", "black"};

void setRate(benchmark::State& state) {
    state.counters["GB/s"] =
        benchmark::Counter(double(kW) * kH * 4 * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Clear(benchmark::State& state) {
    const benchsupport::FullFrames fullFrames;
    const std::uint32_t colour = kColours[state.range(1)];
    platform::selectBackend(platform::Backend::Headless);
    const benchsupport::RasterWorkers workers(int(state.range(0)));
    std::unique_ptr<Adapter> adapter;
    const std::unique_ptr<Device> device = benchsupport::windowedDevice(kW, kH, adapter);
    Ref<Surface> back;
    device->getBackBuffer(0, 0, back.put());
    // Something else in it first, as a drawn frame would leave it.
    device->clear(0, nullptr, kClearTarget, 0xFF808080u, 1.f, 0);
    device->flush();
    for (auto _ : state) {
        device->clear(0, nullptr, kClearTarget, colour, 1.f, 0);
        device->flush();
        benchmark::ClobberMemory();
    }
    setRate(state);
    state.counters["hash"] =
        benchsupport::frameHash(std::span(back->image().pixels.data(), std::size_t(kW) * kH));
    back.reset();
}

void BM_Memset(benchmark::State& state) {
    const std::uint32_t colour = kColours[state.range(0)];
    std::vector<std::uint32_t> buffer(std::size_t(kW) * kH, 0xFF808080u);
    // memset writes one byte value: the colour's low byte, the same amount of memory.
    for (auto _ : state) {
        std::memset(buffer.data(), int(colour & 0xFF), buffer.size() * 4);
        benchmark::ClobberMemory();
    }
    setRate(state);
}

BENCHMARK(BM_Clear)
    ->ArgNames({"workers", "colour"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Memset)->ArgNames({"colour"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchsupport::TableReporter reporter;
    const int workers = benchsupport::runIntoTable(&argc, argv, reporter);
    std::printf("\nms per 1920x1080 clear; \"all\" is %d raster workers, memset runs on one thread.\n",
                workers);
    std::printf("%-8s %9s %9s %9s %11s %11s %9s %9s %9s\n", "colour", "clear 1T", "clear all", "memset",
                "1T/memset", "all/memset", "hash 1T", "hash all", "expected");
    for (int c = 0; c < 2; ++c) {
        const std::string k = std::to_string(c);
        const double one = reporter.time("BM_Clear/workers:1/colour:" + k + "/real_time");
        const double all = reporter.time("BM_Clear/workers:0/colour:" + k + "/real_time");
        const double mem = reporter.time("BM_Memset/colour:" + k + "/real_time");
        const std::vector<std::uint32_t> expected(std::size_t(kW) * kH, kColours[c]);
        std::printf("%-8s %9.3f %9.3f %9.3f %11.2f %11.2f %9.0f %9.0f %9.0f\n", kColourNames[c], one, all,
                    mem, benchsupport::ratio(one, mem), benchsupport::ratio(all, mem),
                    reporter.counter("BM_Clear/workers:1/colour:" + k + "/real_time", "hash"),
                    reporter.counter("BM_Clear/workers:0/colour:" + k + "/real_time", "hash"),
                    benchsupport::frameHash(expected));
    }
    benchmark::Shutdown();
    return 0;
}
