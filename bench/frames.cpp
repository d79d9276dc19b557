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
// a hash of the frame shown after the settling frames (before the measured ones, so it does not
// depend on how many ran), so a run that blurs is told from one that does not.
// idleScreens rows give the processor time of the whole process per frame (every thread, the raster
// workers' waits included) on screens a player leaves standing, with and without the rasteriser's
// kept copies of scaled pictures, and a hash of the frame shown after the settling frames (the same
// with and without the copies, and on any worker count):
//   first start  the first start's new-player window with its tutorial box (no profile yet)
//   main menu    the main menu of a returning player (a profile without the tutorial)
// With DW_BENCH_SHOT=<folder> each idleScreens row writes the frame it hashed there as a PNG, so
// pictures of two builds can be compared pixel by pixel.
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
#include "platform/base/CRuntime.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Image.h"
#include "platform/gpu/Raster.h"
#include "platform/window/WindowSystem.h"
#include "world/LevelItem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace gpu = platform::gpu;

enum Screen { Start = 0, Blur = 1 };

/// The program with the front end's menu, as the player starts it.
class Program {
public:
    /// profile: the text of the player profile file to start with (null: none, a first start).
    Program(int width, int height, const char* profile = nullptr)
        : program(
              "frames", width, height,
              [this] {
                  auto s = std::make_unique<MainMenu>();
                  screen = s.get();
                  return s;
              },
              profile) {
        ok = program.ok && screen;
    }
    void frame() { program.frame(); }

    bool ok = false;
    MainMenu* screen = nullptr;

private:
    benchsupport::SampleProgram program;
};

void wholeFrames(benchmark::State& state) {
    const benchsupport::FullFrames fullFrames;
    const Screen which = Screen(state.range(0));
    const int width = int(state.range(1)), height = int(state.range(2));
    const benchsupport::RasterWorkers workers(int(state.range(3)));
    // The game's random numbers start afresh, as in a new process, so the frame hashed is the same
    // in every row of a screen and size.
    platform::crtSrand(1);
    Program program(width, height);
    if (!program.ok) {
        state.SkipWithError("the program did not start on the sample data (make data)");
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
            return;
        }
        blur->fadeIn();
        // The fade takes 0.3 s; the frames measured show the blur at its full strength.
        for (int i = 0; i < 60; ++i)
            program.frame();
    }
    state.counters["hash"] = benchsupport::frameHash(gpu::headlessGpu().lastFrame.pixels);
    bool blurred = which == Blur;
    for (auto _ : state) {
        program.frame();
        blurred = blurred && blur->rendered;
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(width) * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["blurred"] = blurred ? 1 : 0;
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

enum IdleScreen { FirstStart = 0, MainMenuScreen = 1 };

void idleScreens(benchmark::State& state) {
    const IdleScreen which = IdleScreen(state.range(0));
    const int width = int(state.range(1)), height = int(state.range(2));
    const benchsupport::RasterWorkers workers(int(state.range(3)));
    const benchsupport::ScaledCopyBudget budget(state.range(4) ? gpu::kScaledCopyBudget : 0);
    // Every row starts the game's random numbers afresh, as a new process does, so the frames
    // hashed are the same in every row.
    platform::crtSrand(1);
    Program program(width, height, which == MainMenuScreen ? benchsupport::kReturningPlayer : nullptr);
    if (!program.ok) {
        state.SkipWithError("the program did not start on the sample data (make data)");
        return;
    }
    // Settle: the fades, the tutorial box coming in, the first particles.
    for (int i = 0; i < 120; ++i)
        program.frame();
    const auto& shown = gpu::headlessGpu().lastFrame;
    state.counters["hash"] = benchsupport::frameHash(shown.pixels);
    if (const char* folder = std::getenv("DW_BENCH_SHOT")) {
        const std::string file = std::string(which == MainMenuScreen ? "main_menu_" : "first_start_") +
                                 std::to_string(width) + "x" + std::to_string(height) + ".png";
        std::vector<std::uint8_t> png;
        if (gpu::encodePng(shown.pixels.data(), shown.width, shown.height, shown.width, false, png)) {
            std::ofstream(std::filesystem::path(folder) / file, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
    }
    const double cpu0 = benchsupport::processSeconds();
    for (auto _ : state)
        program.frame();
    const double cpu = benchsupport::processSeconds() - cpu0;
    state.counters["cpu ms/frame"] = cpu * 1e3 / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["copies MB"] = double(gpu::scaledCopies().bytes()) / double(1 << 20);
}

// Arguments: screen, width, height, raster workers (0: every thread the process may run on), kept
// copies (1: the default budget, 0: none).
BENCHMARK(idleScreens)
    ->ArgNames({"screen", "w", "h", "workers", "copies"})
    ->ArgsProduct({{FirstStart}, {1024}, {768}, {1, 0}, {0, 1}})
    ->ArgsProduct({{MainMenuScreen}, {1920}, {1080}, {1, 0}, {0, 1}})
    ->Args({MainMenuScreen, 1024, 768, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
