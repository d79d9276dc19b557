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
// with `taskset -c 0-7` for eight). The table printed after the runs sets each figure beside
// main's: DW_BENCH_MAIN names a second build (its folder, or its bench_still_screens), whose
// benchmark then plays each row right after this one's, under the same load; without it the
// figures this benchmark gave on main at d78fe4b (RECORDED below) are printed, marked as
// recorded, not measured. For the first six rows the figures before still frames were reused
// (BEFORE below) follow in brackets. The goals stand beside the rows, and the processor time of
// eight workers over one on the same screens beside its goal. "hash" is a hash of the last frame shown,
// "drawn" the back buffer's drawings the rasteriser drew again in part or whole ("in part" of
// them only the rows that changed), "px/frame" the pixels those drew per measured frame,
// "reused" those it found unchanged, "kept" the presents of a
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
#include <cstdlib>
#include <filesystem>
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
/// taken the same way, in turn with the tree measured, medians of three rounds. Printed only when
/// no second build is measured, and marked so.
constexpr Before kRecorded[] = {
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
constexpr const char* kRecordedLoad = "recorded on main at d78fe4b, load 2 -> 9";

/// The most per cent of a core a screen may cost at 1024 x 768 and 1920 x 1080 (0: no goal): the
/// screens left standing and the won and lost windows over a living level 5, the living level
/// itself 10 and 12.
constexpr double kGoal[][2] = {{5, 5}, {5, 5},   {5, 5},   {5, 5}, {5, 5}, {0, 0},
                               {10, 12}, {10, 12}, {5, 5}, {5, 5}, {10, 12}};
/// The most processor time eight workers may take over one on the living level's rows.
constexpr double kRatioGoal = 1.05;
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
std::map<std::tuple<int, int, int>, Figures> results;     // screen, size index, workers
std::map<std::tuple<int, int, int>, Figures> mainResults; // the same, of the second build

/// The variable naming the second build whose benchmark is measured beside this one.
constexpr const char* kMainVariable = "DW_BENCH_MAIN";

/// The second build's bench_still_screens (DW_BENCH_MAIN: the file itself, or a build folder
/// holding bench/bench_still_screens); empty when none is given or it is not there.
std::string mainBenchmark() {
    const char* v = std::getenv(kMainVariable);
    if (!v || !*v)
        return {};
    std::error_code ec;
    std::filesystem::path p(v);
    if (std::filesystem::is_directory(p, ec))
        p /= "bench/bench_still_screens";
    if (!std::filesystem::is_regular_file(p, ec)) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "%s=%s: no bench_still_screens there; main is not measured\n", kMainVariable,
                         v);
        told = true;
        return {};
    }
    return p.string();
}

/// The number after "name": in the JSON the benchmark library writes (0 when it is missing).
double jsonNumber(const std::string& json, const std::string& name) {
    const std::size_t at = json.find("\"" + name + "\":");
    return at == std::string::npos ? 0.0 : std::atof(json.c_str() + at + name.size() + 3);
}

/// One row played by the second build's benchmark, in a process of its own; false when it gave
/// no figures for the row.
bool measureMain(const std::string& binary, int workers, int screen, int size, Figures& out) {
    std::string quoted = "'";
    for (char c : binary)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    const std::string command =
        "env -u " + std::string(kMainVariable) + " " + quoted +
        " --benchmark_format=json --benchmark_filter='^stillScreen/workers:" + std::to_string(workers) +
        "/screen:" + std::to_string(screen) + "/size:" + std::to_string(size) + "/' 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::string json;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        json.append(buffer, n);
    ::pclose(pipe);
    out.cpu = jsonNumber(json, "cpu %");
    out.fps = jsonNumber(json, "fps");
    out.cpuMs = jsonNumber(json, "cpu ms/frame");
    return out.fps > 0;
}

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
        state.counters["px/frame"] = double(counts.pixels - counts0.pixels) / kFrames;
        state.counters["kept"] = double(gpu::headlessGpu().keptPresents - kept0);
        state.counters["split"] = double(gpu::rasterizer().splitJobs() - split0);
        state.counters["hash"] = benchsupport::frameHash(gpu::headlessGpu().lastFrame.pixels);
        results[{int(screen), size, workers}] = f;
    }
    // Main plays the same row right after, under the same load.
    if (const std::string binary = mainBenchmark(); !binary.empty()) {
        Figures m;
        if (measureMain(binary, workers, int(screen), size, m)) {
            mainResults[{int(screen), size, workers}] = m;
            state.counters["main cpu %"] = m.cpu;
        } else {
            std::fprintf(stderr, "%s gave no figures for this row (its sample data built?)\n",
                         binary.c_str());
        }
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
    const bool measured = !mainResults.empty();
    const std::string mainWhat = measured ? "main: measured in this run, " + mainBenchmark()
                                          : std::string("main: ") + kRecordedLoad +
                                                ", not measured in this run (" + kMainVariable +
                                                "=<build> measures it)";
    std::printf("\nStill screens, %d raster workers, load %.1f -> %.1f (%s; before: %s)\n",
                gpu::allowedProcessorCount(), loadBefore, loadAverage(), mainWhat.c_str(), kBeforeLoad);
    const char* mainLabel = measured ? "main" : "rec.";
    char head[64];
    std::snprintf(head, sizeof head, "now  %s  (before)", mainLabel);
    std::printf("%-16s %-10s %26s %6s %26s %26s %6s\n", "screen", "size", "% of a core", "goal", "frames/s",
                "8 workers / 1", "goal");
    std::printf("%-16s %-10s %26s %6s %26s %26s %6s\n", "", "", head, "", head, head, "");
    auto cell = [](char* out, std::size_t size, double now, double main, double before, const char* format) {
        char b[16] = "";
        if (before > 0)
            std::snprintf(b, sizeof b, "(%.2f)", before);
        char f[64];
        std::snprintf(f, sizeof f, "%s %s %%8s", format, format);
        std::snprintf(out, size, f, now, main, b);
    };
    auto ratioOf = [](const auto& table, int s, int z) {
        const auto all = table.find({s, z, 0});
        const auto one = table.find({s, z, 1});
        return all != table.end() && one != table.end() && one->second.cpuMs > 0
                   ? all->second.cpuMs / one->second.cpuMs
                   : 0.0;
    };
    auto mainOf = [&](int s, int z) {
        if (!measured)
            return Before{{kRecorded[s].cpu[z], 0}, {kRecorded[s].fps[z], 0}, {kRecorded[s].ratio[z], 0}};
        const auto m = mainResults.find({s, z, 0});
        const Figures f = m != mainResults.end() ? m->second : Figures{};
        return Before{{f.cpu, 0}, {f.fps, 0}, {ratioOf(mainResults, s, z), 0}};
    };
    for (int s = 0; s <= LastScreen; ++s)
        for (int z = 0; z < 2; ++z) {
            const auto all = results.find({s, z, 0});
            if (all == results.end())
                continue;
            const double ratio = ratioOf(results, s, z);
            const Before before = s <= RunningScreen ? kBefore[s] : Before{};
            const Before main = mainOf(s, z);
            char a[48], b[48], c[48], g[16] = "-", rg[16] = "-";
            cell(a, sizeof a, all->second.cpu, main.cpu[0], before.cpu[z], "%6.1f");
            cell(b, sizeof b, all->second.fps, main.fps[0], before.fps[z], "%6.1f");
            cell(c, sizeof c, ratio, main.ratio[0], before.ratio[z], "%6.2f");
            if (kGoal[s][z] > 0)
                std::snprintf(g, sizeof g, "<=%.0f", kGoal[s][z]);
            if (s == SandScreen || s == FieldScreen || s == BusyScreen)
                std::snprintf(rg, sizeof rg, "<=%.2f", kRatioGoal);
            std::printf("%-16s %-10s %26s %6s %26s %26s %6s\n", kScreenNames[s], z ? "1920x1080" : "1024x768",
                        a, g, b, c, rg);
        }
    // The pointer on a field against the same level with the pointer on sand.
    for (int z = 0; z < 2; ++z) {
        const auto field = results.find({FieldScreen, z, 0});
        const auto sand = results.find({SandScreen, z, 0});
        const Before mf = mainOf(FieldScreen, z), ms = mainOf(SandScreen, z);
        if (field != results.end() && sand != results.end() && sand->second.cpu > 0)
            std::printf("pointer on a field over on sand, %s: %.2f (goal <= 1.2; %s %.2f)\n",
                        z ? "1920x1080" : "1024x768", field->second.cpu / sand->second.cpu, mainLabel,
                        ms.cpu[0] > 0 ? mf.cpu[0] / ms.cpu[0] : 0.0);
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
