// The screens a player leaves standing, as the real main loop runs them: the frame's work, then
// the loop's own 10 ms pause (a real sleep here, so raster workers that spin instead of sleeping
// show in the figures), on the headless backend with the sample data, at 1024 x 768 and
// 1920 x 1080. Each row is a program of its own, brought to its screen by a player of the bench's
// own (clicks sent as window messages) and left alone while kFrames frames are measured:
//   main menu     a returning player's main menu (small animations)
//   map           the level selection map
//   level start   the first level's start window (the menu blur in the chain)
//   won window    the won window over the paused level, the blur faded in
//   pause menu    the pause menu over the level, the blur faded in
//   running       the first level running, nothing open
// and the screens where the player acts, the first level with papyrus growing on four fields:
//   crops, on sand    running, the pointer resting on sand
//   crops, on field   running, the pointer resting on a field (its outline and tooltip show)
//   won, crops        the won window over it (won with the testers' key), the blur faded in
//   lost, crops       the lost window over it, as the game shows it when a level cannot go on
//   busy level        the paper mill's level mid-game: papyrus on every field, the mill
//                     pressing, a jackal after the crops, the pointer resting on a field
// Each row gives the processor time of the whole process in per cent of one core (every thread,
// over the measured wall time, pauses included), the frame rate, and the processor time per frame;
// "workers" is the raster worker count (0: one per processor the process may run on: pin the run
// with `taskset -c 0-7` for eight). The table printed after the runs sets each figure beside the
// one this benchmark gave on main at d78fe4b (MAIN below) and, for the first six, before still
// frames were reused (BEFORE below), with the goal of the rows that have one, and gives the
// processor time of eight workers over one on the same screens. "hash" is a hash of the last frame shown,
// "drawn" the back buffer's drawings the rasteriser drew again in part or whole ("in part" of
// them only the rows that changed), "reused" those it found unchanged, "kept" the presents of a
// frame the window still showed, which were not sent to it again, "split" the jobs spread over
// more than one thread. DW_FRAME_REUSE=0 draws and presents every frame in full, for the figures
// without the reuse.
#include "BenchSupport.h"
#include "ScreenPlayer.h"
#include "core/Application.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "frontend/MainMenu.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/CRuntime.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Raster.h"
#include "platform/gpu/RasterThreads.h"
#include "world/LevelItem.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace {

namespace gpu = platform::gpu;

enum Screen {
    MenuScreen = 0,
    MapScreen = 1,
    StartScreen = 2,
    WonScreen = 3,
    PauseScreen = 4,
    RunningScreen = 5,
    SandScreen = 6,
    FieldScreen = 7,
    WonGrowingScreen = 8,
    LostGrowingScreen = 9,
    BusyScreen = 10,
    LastScreen = BusyScreen
};
constexpr const char* kScreenNames[] = {"main menu",  "map",         "level start",    "won window",
                                        "pause menu", "running",     "crops, on sand", "crops, on field",
                                        "won, crops", "lost, crops", "busy level"};

constexpr int kFrames = 120;
constexpr auto kLoopPause = std::chrono::milliseconds(10);

/// The figures of this benchmark before still frames were reused: per cent of a core and frames
/// a second on eight workers (taskset -c 0-7), per screen at 1024 x 768 and 1920 x 1080, and the
/// processor time of eight workers over one. Measured on the tree the reuse was built on, with
/// the 1-minute load printed beside them.
struct Before {
    double cpu[2];
    double fps[2];
    double ratio[2];
};
// clang-format off
constexpr Before kBefore[] = {
    /* main menu   */ {{9.0, 13.0}, {90.2, 85.9}, {1.53, 1.33}},
    /* map         */ {{7.6, 14.0}, {90.8, 87.9}, {1.13, 0.92}},
    /* level start */ {{15.5, 29.8}, {82.5, 76.0}, {1.58, 1.43}},
    /* won window  */ {{67.8, 87.9}, {56.5, 38.3}, {1.76, 1.19}},
    /* pause menu  */ {{62.9, 92.3}, {54.7, 36.6}, {1.57, 1.26}},
    /* running     */ {{11.3, 16.1}, {87.7, 79.7}, {1.26, 1.04}},
};
constexpr const char* kBeforeLoad = "main at 3b48149, load 41 -> 33";

/// The figures of this benchmark on main at d78fe4b (before reading a texture stopped counting as
/// a change, lines said what they draw and reuse drew rectangles instead of rows), per screen,
/// taken the same way, in turn with the tree measured, medians of three rounds.
constexpr Before kMain[] = {
    /* main menu       */ {{2.8, 4.2}, {96.3, 94.9}, {0.96, 1.38}},
    /* map             */ {{2.3, 2.5}, {96.9, 96.6}, {1.00, 1.17}},
    /* level start     */ {{3.6, 4.4}, {95.6, 94.7}, {0.90, 0.98}},
    /* won window      */ {{4.5, 4.6}, {94.8, 95.1}, {1.01, 1.09}},
    /* pause menu      */ {{4.8, 5.4}, {94.4, 94.1}, {1.05, 0.96}},
    /* running         */ {{8.9, 14.0}, {90.3, 85.3}, {1.03, 0.96}},
    /* crops, on sand  */ {{23.9, 37.4}, {75.5, 73.6}, {1.02, 1.03}},
    /* crops, on field */ {{34.3, 62.7}, {66.1, 62.3}, {1.07, 1.04}},
    /* won, crops      */ {{122.9, 229.1}, {59.6, 47.0}, {1.21, 1.23}},
    /* lost, crops     */ {{122.2, 231.7}, {62.3, 47.2}, {1.18, 1.26}},
    /* busy level      */ {{41.9, 74.2}, {74.3, 65.0}, {1.07, 1.12}},
};
constexpr const char* kMainLoad = "main at d78fe4b, load 2 -> 9";

/// The most per cent of a core a screen may cost at 1024 x 768 and 1920 x 1080 (0: no goal).
constexpr double kGoal[][2] = {{0, 0}, {0, 0}, {0, 0}, {0, 0},   {0, 0},   {0, 0},
                               {0, 0}, {15, 20}, {10, 10}, {10, 10}, {20, 30}};
// clang-format on

/// The player's screen for one of the game screens.
benchsupport::GameScreen gameScreen(Screen screen) {
    switch (screen) {
    case MapScreen:
        return benchsupport::GameScreen::Map;
    case WonScreen:
        return benchsupport::GameScreen::Won;
    case PauseScreen:
        return benchsupport::GameScreen::Pause;
    case RunningScreen:
        return benchsupport::GameScreen::Running;
    case SandScreen:
        return benchsupport::GameScreen::GrowingOnSand;
    case FieldScreen:
        return benchsupport::GameScreen::GrowingOnField;
    case WonGrowingScreen:
        return benchsupport::GameScreen::WonGrowing;
    case LostGrowingScreen:
        return benchsupport::GameScreen::LostGrowing;
    case BusyScreen:
        return benchsupport::GameScreen::Busy;
    case MenuScreen:
    case StartScreen:
        break;
    }
    return benchsupport::GameScreen::LevelStart;
}

/// The program brought to one screen.
class Program {
public:
    Program(Screen screen, int width, int height)
        : program(
              "still_screens", width, height,
              [this, screen]() -> std::unique_ptr<FrontEnd> {
                  if (screen == MenuScreen)
                      return std::make_unique<MainMenu>();
                  auto p = std::make_unique<benchsupport::ScreenPlayer>(gameScreen(screen));
                  player = p.get();
                  return p;
              },
              screen == MenuScreen ? benchsupport::kReturningPlayer : nullptr) {
        ok = program.ok && (screen == MenuScreen || player);
        if (!ok)
            return;
        if (!player) {
            for (int i = 0; i < 180; ++i)
                program.frame();
            return;
        }
        for (int i = 0; i < 20000 && !player->arrived(); ++i)
            mainLoopPass();
        ok = player->arrived();
    }
    void frame() { program.frame(); }
    bool ok = false;

private:
    benchsupport::ScreenPlayer* player = nullptr;
    benchsupport::SampleProgram program;
};

struct Figures {
    double cpu = 0, fps = 0, cpuMs = 0;
};
std::map<std::tuple<int, int, int>, Figures> results; // screen, size index, workers

void stillScreen(benchmark::State& state) {
    const int workers = int(state.range(0));
    const Screen screen = Screen(state.range(1));
    const int size = int(state.range(2));
    const int width = size ? 1920 : 1024, height = size ? 1080 : 768;
    const benchsupport::RasterWorkers rasterWorkers(workers);
    platform::crtSrand(1);
    {
        Program program(screen, width, height);
        if (!program.ok) {
            state.SkipWithError("the screen did not come up (make data)");
            return;
        }
        const gpu::FrameReuseCounts counts0 = gpu::frameReuseCounts();
        const int kept0 = gpu::headlessGpu().keptPresents;
        const std::uint64_t split0 = gpu::rasterizer().splitJobs();
        Figures f;
        for (auto _ : state) {
            const double cpu0 = benchsupport::processSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kFrames; ++i) {
                std::this_thread::sleep_for(kLoopPause);
                program.frame();
            }
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = benchsupport::processSeconds() - cpu0;
            f.cpu = 100.0 * cpu / wall;
            f.fps = kFrames / wall;
            f.cpuMs = 1e3 * cpu / kFrames;
        }
        const gpu::FrameReuseCounts counts = gpu::frameReuseCounts();
        state.counters["cpu %"] = f.cpu;
        state.counters["fps"] = f.fps;
        state.counters["cpu ms/frame"] = f.cpuMs;
        state.counters["drawn"] = double(counts.drawn - counts0.drawn);
        state.counters["in part"] = double(counts.partial - counts0.partial);
        state.counters["reused"] = double(counts.reused - counts0.reused);
        state.counters["kept"] = double(gpu::headlessGpu().keptPresents - kept0);
        state.counters["split"] = double(gpu::rasterizer().splitJobs() - split0);
        state.counters["hash"] = benchsupport::frameHash(gpu::headlessGpu().lastFrame.pixels);
        results[{int(screen), size, workers}] = f;
    }
}

// Arguments: raster workers (0: one per processor), screen, size (0: 1024 x 768, 1: 1920 x 1080).
// The worker counts of a screen run one right after the other, so that their ratio is taken under
// the same load.
BENCHMARK(stillScreen)
    ->ArgNames({"workers", "screen", "size"})
    ->ArgsProduct({{0, 1},
                   {MenuScreen, MapScreen, StartScreen, WonScreen, PauseScreen, RunningScreen, SandScreen,
                    FieldScreen, WonGrowingScreen, LostGrowingScreen, BusyScreen},
                   {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

double loadAverage() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

void printTable(double loadBefore) {
    std::printf("\nStill screens, %d raster workers, load %.1f -> %.1f (main: %s; before: %s)\n",
                gpu::allowedProcessorCount(), loadBefore, loadAverage(), kMainLoad, kBeforeLoad);
    std::printf("%-16s %-10s %26s %6s %26s %26s\n", "screen", "size", "% of a core", "goal", "frames/s",
                "8 workers / 1");
    std::printf("%-16s %-10s %26s %6s %26s %26s\n", "", "", "now  main  (before)", "", "now  main  (before)",
                "now  main  (before)");
    auto cell = [](char* out, std::size_t size, double now, double main, double before, const char* format) {
        char b[16] = "";
        if (before > 0)
            std::snprintf(b, sizeof b, "(%.2f)", before);
        char f[64];
        std::snprintf(f, sizeof f, "%s %s %%8s", format, format);
        std::snprintf(out, size, f, now, main, b);
    };
    for (int s = 0; s <= LastScreen; ++s)
        for (int z = 0; z < 2; ++z) {
            const auto all = results.find({s, z, 0});
            const auto one = results.find({s, z, 1});
            if (all == results.end())
                continue;
            const double ratio =
                one != results.end() && one->second.cpuMs > 0 ? all->second.cpuMs / one->second.cpuMs : 0.0;
            const Before before = s <= RunningScreen ? kBefore[s] : Before{};
            char a[48], b[48], c[48], g[16] = "-";
            cell(a, sizeof a, all->second.cpu, kMain[s].cpu[z], before.cpu[z], "%6.1f");
            cell(b, sizeof b, all->second.fps, kMain[s].fps[z], before.fps[z], "%6.1f");
            cell(c, sizeof c, ratio, kMain[s].ratio[z], before.ratio[z], "%6.2f");
            if (kGoal[s][z] > 0)
                std::snprintf(g, sizeof g, "<=%.0f", kGoal[s][z]);
            std::printf("%-16s %-10s %26s %6s %26s %26s\n", kScreenNames[s], z ? "1920x1080" : "1024x768", a,
                        g, b, c);
        }
    // The pointer on a field against the same level with the pointer on sand.
    for (int z = 0; z < 2; ++z) {
        const auto field = results.find({FieldScreen, z, 0});
        const auto sand = results.find({SandScreen, z, 0});
        if (field != results.end() && sand != results.end() && sand->second.cpu > 0)
            std::printf("pointer on a field over on sand, %s: %.2f (goal <= 1.2; main %.2f)\n",
                        z ? "1920x1080" : "1024x768", field->second.cpu / sand->second.cpu,
                        kMain[SandScreen].cpu[z] > 0 ? kMain[FieldScreen].cpu[z] / kMain[SandScreen].cpu[z]
                                                     : 0.0);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const double load = loadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printTable(load);
    return 0;
}
