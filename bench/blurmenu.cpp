// Frame time of the sample "BlurMenu" (downsample, horizontal and vertical blur, upsample mixed
// with the original) drawn through the post-effect manager over a full-screen scene, on the
// headless device at 1024 x 768 and 1920 x 1080, on one raster worker and on every thread the
// process may run on. Milliseconds per frame are the benchmark's time; the counter Mpixel/s is
// screen pixels per second, "jobs" the jobs for the raster workers a frame (the scene and each
// pass, the last one drawn onto the screen), "process ms" the processor time of all the
// process's threads a frame, "sleeps" how often one of its threads went to sleep a frame (each a
// wake-up paid for later), "blurred" is 1 when the chain's passes ran and "hash" a hash of the
// screen they left (DW_VM_PLAIN=1 runs the VM's instruction loop instead of its wide kernels: the
// hash stays the same).
//
// The yardstick is pixman doing the same steps on one thread: the scene's stripes, a bilinear
// half-size reduction, the 7-tap blur as two convolutions (horizontal, then vertical, the same
// weights), and a bilinear enlargement back onto the screen darkened by the same factor (pixman
// has no desaturation: the one step it leaves out). After the runs a table gives both figures
// and pixman's time over ours.
#include "BenchSupport.h"
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "gfx/Canvas.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/gpu/Device.h"
#include "platform/window/WindowSystem.h"

#include <benchmark/benchmark.h>
#if DW_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;

/// A scene with detail everywhere: stripes of colour drawn as filled rectangles.
class StripeScene final : public PostEffectScene {
public:
    void drawScene() override {
        gpu::Device* d = D3D::getInstance()->getDevice();
        const int w = d->targetWidth(), h = d->targetHeight();
        for (int x = 0; x < w; x += 16) {
            const platform::Rect r{x, 0, x + 16, h};
            d->clear(1, &r, gpu::kClearTarget, platform::makeArgb(255, unsigned(x * 7), unsigned(x * 3), 128),
                     1.f, 0);
        }
    }
};

/// The game's start-up up to the device, in a working folder with the sample effects.
class Stack {
    // First, so that it goes last, after the post effects.
    benchsupport::RunFolder folder{"blurmenu"};

public:
    Stack(int width, int height) {
        fs::copy(fs::path(DW_SOURCE_DIR) / "data" / "files" / "Effekte", folder.work() / "Effekte",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        folder.enter(width, height);
        ok = benchsupport::startDevice();
        D3D* d3d = D3D::getInstance();
        ok = ok && int(d3d->getWidth()) == width && int(d3d->getHeight()) == height;
        auto* globals = myGlobals(Engine::getInstance()->getAPIGlobals());
        manager = globals ? globals->postEffects.get() : nullptr;
        ok = ok && manager;
    }
    ~Stack() {
        if (manager)
            manager->clearPostEffects();
    }

    bool ok = false;
    MyPostEffectManager* manager = nullptr;
};

void blurMenu(benchmark::State& state) {
    const benchsupport::FullFrames fullFrames;
    const int width = int(state.range(0)), height = int(state.range(1));
    const benchsupport::RasterWorkers workers(int(state.range(2)));
    Stack stack(width, height);
    if (!stack.ok) {
        state.SkipWithError("the device or the post-effect manager could not be made");
        return;
    }
    std::unique_ptr<MyPostEffect> blur = stack.manager->getPostEffect("BlurMenu");
    if (!blur) {
        state.SkipWithError("no BlurMenu in Effekte\\PostEffects.efx");
        return;
    }
    MyPostEffect* inChain = blur.release();
    stack.manager->addPostEffect(inChain);
    inChain->fadeIn();
    stack.manager->update(1.0);
    StripeScene scene;
    stack.manager->setGame(&scene);
    gpu::Device* device = D3D::getInstance()->getDevice();
    const std::uint64_t jobsBefore = device->jobsRasterised();
    const double cpuBefore = benchsupport::processSeconds();
    rusage usageBefore{};
    getrusage(RUSAGE_SELF, &usageBefore);
    for (auto _ : state) {
        stack.manager->render();
        device->flush();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The processor time of every thread of the process a frame (the workers' waits included),
    // and how often a thread of it went to sleep a frame (each one a wake-up to pay for later).
    state.counters["process ms"] = benchmark::Counter(1e3 * (benchsupport::processSeconds() - cpuBefore),
                                                      benchmark::Counter::kAvgIterations);
    state.counters["sleeps"] =
        benchmark::Counter(double(usage.ru_nvcsw - usageBefore.ru_nvcsw), benchmark::Counter::kAvgIterations);
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    // Jobs for the raster workers a frame: each ends with every worker waiting for its slowest band.
    state.counters["jobs"] =
        benchmark::Counter(double(device->jobsRasterised() - jobsBefore), benchmark::Counter::kAvgIterations);
    // Proof that the chain ran: its last pass rendered, and a hash of the screen it left (the same
    // on one worker and on many, and from one build to the next while the pixels stay the same).
    state.counters["blurred"] = inChain->rendered ? 1 : 0;
    std::vector<std::uint32_t> pixels;
    int shownWidth = 0, shownHeight = 0;
    std::uint32_t hash = 2166136261u;
    if (Canvas* canvas = activeCanvas(); canvas && canvas->readBackBuffer(pixels, shownWidth, shownHeight))
        for (std::uint32_t p : pixels)
            hash = (hash ^ p) * 16777619u;
    state.counters["hash"] = double(hash);
    stack.manager->setGame(nullptr);
}

#if DW_HAVE_PIXMAN
/// Draws `from` onto `to` (w x h pixels) through `scale` with bilinear filtering and padded edges,
/// multiplied by `mask` when there is one, and leaves `from` unscaled and unfiltered again.
void scaleBilinear(pixman_image_t* from, const pixman_transform_t& scale, pixman_image_t* mask,
                   pixman_image_t* to, int w, int h) {
    pixman_image_set_transform(from, &scale);
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, from, mask, to, 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_set_transform(from, nullptr);
    pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
}

void pixmanBlurMenu(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int hw = width / 2, hh = height / 2;
    std::vector<std::uint32_t> screen(std::size_t(width) * height), half(std::size_t(hw) * hh),
        blurH(half.size()), blurV(half.size());
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, screen.data(), width * 4);
    pixman_image_t* small = pixman_image_create_bits(PIXMAN_a8r8g8b8, hw, hh, half.data(), hw * 4);
    pixman_image_t* across = pixman_image_create_bits(PIXMAN_a8r8g8b8, hw, hh, blurH.data(), hw * 4);
    pixman_image_t* down = pixman_image_create_bits(PIXMAN_a8r8g8b8, hw, hh, blurV.data(), hw * 4);
    // The stripes of the scene, as rectangles of their colours.
    std::vector<std::pair<pixman_color_t, pixman_rectangle16_t>> stripes;
    for (int x = 0; x < width; x += 16) {
        auto c = [](unsigned v) { return std::uint16_t((v & 0xFF) * 257); };
        stripes.push_back({{c(unsigned(x * 7)), c(unsigned(x * 3)), c(128), 0xFFFF},
                           {std::int16_t(x), 0, 16, std::uint16_t(height)}});
    }
    // The blur's weights as a 7 x 1 and a 1 x 7 convolution.
    const double weights[7] = {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125};
    std::vector<pixman_fixed_t> kernelH = {pixman_int_to_fixed(7), pixman_int_to_fixed(1)},
                                kernelV = {pixman_int_to_fixed(1), pixman_int_to_fixed(7)};
    for (double w : weights) {
        kernelH.push_back(pixman_double_to_fixed(w));
        kernelV.push_back(pixman_double_to_fixed(w));
    }
    pixman_transform_t halve, twice;
    pixman_transform_init_scale(&halve, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
    pixman_transform_init_scale(&twice, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    const pixman_color_t dim{0, 0, 0, std::uint16_t(0.8 * 0xFFFF)};
    pixman_image_t* darken = pixman_image_create_solid_fill(&dim);
    for (auto _ : state) {
        for (auto& [colour, rect] : stripes)
            pixman_image_fill_rectangles(PIXMAN_OP_SRC, dst, &colour, 1, &rect);
        scaleBilinear(dst, halve, nullptr, small, hw, hh);
        pixman_image_set_filter(small, PIXMAN_FILTER_CONVOLUTION, kernelH.data(), int(kernelH.size()));
        pixman_image_set_repeat(small, PIXMAN_REPEAT_PAD);
        pixman_image_composite32(PIXMAN_OP_SRC, small, nullptr, across, 0, 0, 0, 0, 0, 0, hw, hh);
        pixman_image_set_filter(across, PIXMAN_FILTER_CONVOLUTION, kernelV.data(), int(kernelV.size()));
        pixman_image_set_repeat(across, PIXMAN_REPEAT_PAD);
        pixman_image_composite32(PIXMAN_OP_SRC, across, nullptr, down, 0, 0, 0, 0, 0, 0, hw, hh);
        scaleBilinear(down, twice, darken, dst, width, height);
        benchmark::ClobberMemory();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    for (pixman_image_t* i : {darken, down, across, small, dst})
        pixman_image_unref(i);
}
#endif

// Arguments: width, height, raster workers (0: every thread the process may run on).
BENCHMARK(blurMenu)
    ->ArgNames({"w", "h", "workers"})
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if DW_HAVE_PIXMAN
BENCHMARK(pixmanBlurMenu)
    ->ArgNames({"w", "h"})
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace

int main(int argc, char** argv) {
    benchsupport::TableReporter reporter;
    const int workers = benchsupport::runIntoTable(&argc, argv, reporter);
    std::printf("\nms per frame; \"all\" is %d raster workers, pixman runs on one thread.\n", workers);
    std::printf("%-10s %9s %9s %9s %12s %12s\n", "size", "ours 1T", "ours all", "pixman", "pixman/1T",
                "pixman/all");
    for (const char* size : {"1024/h:768", "1920/h:1080"}) {
        const std::string wh = std::string("w:") + size;
        const double one = reporter.time("blurMenu/" + wh + "/workers:1/real_time"),
                     all = reporter.time("blurMenu/" + wh + "/workers:0/real_time"),
                     px = reporter.time("pixmanBlurMenu/" + wh + "/real_time");
        std::string label = size;
        label.replace(label.find("/h:"), 3, "x");
        std::printf("%-10s %9.2f %9.2f %9.2f %12.2f %12.2f\n", label.c_str(), one, all, px,
                    benchsupport::ratio(px, one), benchsupport::ratio(px, all));
    }
    benchmark::Shutdown();
    return 0;
}
