// Whole frames of the running program on the headless backend with the sample data: start-up as
// the player's run does it (settings, archive, device, fonts, splash), then the main loop's update
// and render, at 1024 x 768 and 1920 x 1080, on one raster worker and on every thread the process
// may run on. Milliseconds per frame are the benchmark's time: the work the main thread (and the
// workers it waits for) does for one frame, without the pause between frames. The manual clock
// moves 16 ms a frame, so animations, particles and the mouse light run as they do for the player.
//   start      the front end's first screen as it comes up
//   blur       the game screen with the first level's start window over it and the menu blur
//              faded in (what the player sees before a level, in the pause menu or the market)
// The counter "blurred" is 1 when the blur's last pass ran in the measured frames, and "hash" is
// a hash of the last frame shown, so a run that blurs is told from one that does not.
#include "BenchSupport.h"
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SingleInstances.h"
#include "frontend/MainMenu.h"
#include "frontend/MenuGame.h"
#include "game/Game.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPE_EffectCombination.h"
#include "gfx/MyPostEffectManager.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Raster.h"
#include "platform/window/WindowSystem.h"
#include "world/LevelItem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;

enum Screen { Start = 0, Blur = 1 };

/// The program with the front end's menu, as the player starts it.
class Program {
public:
    Program(int width, int height)
        : program("frames", width, height, [this] {
              auto s = std::make_unique<MainMenu>();
              screen = s.get();
              return s;
          }) {
        ok = program.ok && screen;
    }
    void frame() { program.frame(); }

    bool ok = false;
    MainMenu* screen = nullptr;

private:
    benchsupport::SampleProgram program;
};

void wholeFrames(benchmark::State& state) {
    const Screen which = Screen(state.range(0));
    const int width = int(state.range(1)), height = int(state.range(2));
    gpu::rasterizer().setWorkerCount(int(state.range(3)));
    Program program(width, height);
    if (!program.ok) {
        state.SkipWithError("the program did not start on the sample data (make data)");
        gpu::rasterizer().setWorkerCount(0);
        return;
    }
    // Settle: the screen's fade-ins and the first particles.
    for (int i = 0; i < 60; ++i)
        program.frame();
    MyPE_EffectCombination* blur = nullptr;
    if (which == Blur) {
        // A player without the tutorial, into the game screen, the first level's start window,
        // and the blur faded in as the game does when it opens a window over the running level.
        auto player = std::make_unique<Profil>();
        player->name = "Bench";
        player->tutorial = false;
        ProfilManager::getInstance()->addProfil(std::move(player), true);
        program.screen->startGame();
        Game* game = program.screen->getGame() ? program.screen->getGame()->getGameScreen() : nullptr;
        if (game && !game->getLevelItems().empty()) {
            for (int i = 0; i < 30; ++i)
                program.frame();
            game->startLevel(game->getLevelItems().front().get());
        }
        blur = game ? dynamic_cast<MyPE_EffectCombination*>(game->getBlurMenu()) : nullptr;
        if (!blur || !game->getLevel()) {
            state.SkipWithError("the sample data has no first level or no menu blur");
            gpu::rasterizer().setWorkerCount(0);
            return;
        }
        blur->fadeIn();
        // The fade takes 0.3 s; the frames measured show the blur at its full strength.
        for (int i = 0; i < 60; ++i)
            program.frame();
    }
    bool blurred = which == Blur;
    for (auto _ : state) {
        program.frame();
        blurred = blurred && blur->rendered;
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["blurred"] = blurred ? 1 : 0;
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t p : gpu::headlessGpu().lastFrame.pixels)
        hash = (hash ^ p) * 16777619u;
    state.counters["hash"] = double(hash);
    gpu::rasterizer().setWorkerCount(0);
}

// Arguments: screen, width, height, raster workers (0: every thread the process may run on).
BENCHMARK(wholeFrames)
    ->ArgNames({"screen", "w", "h", "workers"})
    ->Args({Start, 1024, 768, 1})
    ->Args({Start, 1024, 768, 0})
    ->Args({Start, 1920, 1080, 1})
    ->Args({Start, 1920, 1080, 0})
    ->Args({Blur, 1024, 768, 1})
    ->Args({Blur, 1024, 768, 0})
    ->Args({Blur, 1920, 1080, 1})
    ->Args({Blur, 1920, 1080, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
