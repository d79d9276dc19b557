// Frame time of the sample "BlurMenu" (downsample, horizontal and vertical blur, upsample mixed
// with the original) drawn through the post-effect manager over a full-screen scene, on the
// headless device at 1024 x 768 and 1920 x 1080, on one raster worker and on every hardware
// thread. Milliseconds per frame are the benchmark's time; the counter Mpixel/s is screen pixels
// per second.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/gpu/Device.h"
#include "platform/window/WindowSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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
public:
    Stack(int width, int height) {
        root = fs::temp_directory_path() / ("dw_blurmenu_" + std::to_string(::getpid()));
        fs::create_directories(root / "app" / "Dunewick");
        fs::create_directories(root / "work" / "Logs");
        fs::copy(fs::path(DW_SOURCE_DIR) / "data" / "files" / "Effekte", root / "work" / "Effekte",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::ofstream(root / "app" / "Dunewick" / "config.cfg")
            << "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n\t\t<Resolution> \"" << width << "\" \"" << height
            << "\" </Resolution>\r\n\t\t<Details> \"60\" \"22\" </Details>\r\n\t\t<Fullscreen> \"0\" "
               "</Fullscreen>\r\n\t</Display>\r\n</Config>\r\n";
        ::setenv("APPDATA", (root / "app").c_str(), 1);
        previous = fs::current_path();
        fs::current_path(root / "work");

        platform::selectBackend(platform::Backend::Headless);
        platform::window::resetWindowSystem();
        gpu::headlessGpu().restoreDefaults();
        Engine* hub = Engine::getInstance();
        shellState().hub = hub;
        EngineLinks links;
        links.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
        Engine::setLinks(links);
        hub->setAPIGlobals(std::make_unique<MyGlobals>());
        hub->loadConfig();
        createMainWindow();
        D3D* d3d = D3D::getInstance();
        d3d->setWindowStyle();
        ok = d3d->initDevice() == S_OK && int(d3d->getWidth()) == width && int(d3d->getHeight()) == height;
        auto* globals = dynamic_cast<MyGlobals*>(hub->getAPIGlobals());
        manager = globals ? globals->postEffects.get() : nullptr;
        ok = ok && manager;
    }
    ~Stack() {
        if (manager)
            manager->clearPostEffects();
        singleInstances::destroyAll();
        resetShellState();
        platform::window::resetWindowSystem();
        gpu::headlessGpu().restoreDefaults();
        fs::current_path(previous);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    bool ok = false;
    MyPostEffectManager* manager = nullptr;

private:
    fs::path root;
    fs::path previous;
};

void blurMenu(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    gpu::rasterizer().setWorkerCount(int(state.range(2)));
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
    for (auto _ : state) {
        stack.manager->render();
        device->flush();
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    stack.manager->setGame(nullptr);
    gpu::rasterizer().setWorkerCount(0);
}

// Arguments: width, height, raster workers (0: one per hardware thread).
BENCHMARK(blurMenu)
    ->ArgNames({"w", "h", "workers"})
    ->Args({1024, 768, 1})
    ->Args({1024, 768, 0})
    ->Args({1920, 1080, 1})
    ->Args({1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
