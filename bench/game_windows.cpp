// Whole frames of the game screen on the headless backend with the sample data, for the screens a
// player waits in front of: the running first level, its level start window and the pause menu
// over it, at 1024 x 768 and 1920 x 1080, on one raster worker and on every thread the process may
// run on. A player of the bench's own starts the level from the selection map as a person does
// (clicks sent as window messages), then stops acting while the frames are measured.
//   running     the level running, nothing open
//   start       the level start window as the first start of a level shows it: the menu blur is in
//               the post-effect chain, its fade standing at 0
//   pause       the pause menu, the menu blur faded in
// The benchmark's time is wall time per frame; the CPU column is the processor time of the whole
// process (the raster workers included). The counter blur_members_drawn says how many of the
// blur's four effects drew in the last measured frame (the others were passed by, their images
// unseen: at fade 0 only the mix draws, showing the original); "start" also measures the running level's
// frames in the same run and gives start_vs_running, the start window's processor time per frame
// over the running level's.
#include "BenchSupport.h"
#include "ScreenPlayer.h"
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "core/SingleInstances.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "gfx/MyPE_EffectCombination.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Raster.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;

enum Screen { Running = 0, Start = 1, Pause = 2 };

/// The player's screen for the benchmark's.
benchsupport::GameScreen gameScreen(Screen screen) {
    switch (screen) {
    case Running:
        return benchsupport::GameScreen::Running;
    case Pause:
        return benchsupport::GameScreen::Pause;
    case Start:
        break;
    }
    return benchsupport::GameScreen::LevelStart;
}

/// The program with the bench's player as its front end.
class Program {
public:
    Program(int width, int height)
        : program("game_windows", width, height, [this] {
              auto p = std::make_unique<benchsupport::ScreenPlayer>(benchsupport::GameScreen::LevelStart);
              player = p.get();
              return p;
          }) {
        ok = program.ok && player;
    }
    void frame() { program.frame(); }
    /// Frames until the player stands where it was sent; false when it never gets there.
    bool goTo(Screen screen) {
        player->target = gameScreen(screen);
        // Whole passes of the main loop, so the player's clicks reach the game as messages.
        for (int i = 0; i < 6000 && !player->arrived(); ++i)
            mainLoopPass();
        return player->arrived();
    }

    bool ok = false;
    benchsupport::ScreenPlayer* player = nullptr;

private:
    benchsupport::SampleProgram program;
};

void gameWindows(benchmark::State& state) {
    const Screen which = Screen(state.range(0));
    const int width = int(state.range(1)), height = int(state.range(2));
    const benchsupport::RasterWorkers workers(int(state.range(3)));
    {
        Program program(width, height);
        if (!program.ok || !program.goTo(which)) {
            state.SkipWithError("the sample level did not come up (make data)");
            return;
        }
        MyPostEffect* blur = program.player->game->getBlurMenu();
        const double cpuBefore = benchsupport::processSeconds();
        std::int64_t frames = 0;
        for (auto _ : state) {
            program.frame();
            ++frames;
        }
        const double cpuPerFrame = (benchsupport::processSeconds() - cpuBefore) / double(frames);
        const auto* combination = dynamic_cast<const MyPE_EffectCombination*>(blur);
        state.counters["blur_members_drawn"] = combination ? double(combination->membersDrawn) : 0.0;
        if (which == Start) {
            // The same level running, in the same run, as the yardstick of the start window.
            if (!program.goTo(Running)) {
                state.SkipWithError("the level did not start from its start window");
                return;
            }
            constexpr int kFrames = 100;
            const double before = benchsupport::processSeconds();
            for (int i = 0; i < kFrames; ++i)
                program.frame();
            const double running = (benchsupport::processSeconds() - before) / kFrames;
            state.counters["running_cpu_ms"] = running * 1e3;
            state.counters["start_vs_running"] = running > 0.0 ? cpuPerFrame / running : 0.0;
        }
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: screen, width, height, raster workers (0: every thread the process may run on).
BENCHMARK(gameWindows)
    ->ArgNames({"screen", "w", "h", "workers"})
    ->ArgsProduct({{Running, Start, Pause}, {1024}, {768}, {1, 0}})
    ->ArgsProduct({{Running, Start, Pause}, {1920}, {1080}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
