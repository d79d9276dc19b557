// Resident memory of the running program in a level, at 1024 x 768 and 1920 x 1080, on the headless
// backend with the sample data. The program starts as the player's run starts it (settings, archive,
// device, fonts, splash, front end) with one profile that has played before; a scripted player
// clicks Play in the main menu, the first level on the selection map and the level start window's
// OK, and then farms the level (sow, water, harvest, store, the cart) for a while. The paused rows
// then press the HUD's pause button and let the pause menu stand over the level, its blur faded in,
// before the figures are read. Each run is a new process of this program, so its peak is its own.
//   VmHWM_MB, VmRSS_MB     the peak and the present resident memory, read from /proc/self/status
//                          while the level runs (paused=1: while the pause menu stands)
//   decoded, distinct      pictures decoded, and the different picture files among them
//   decoded_MB, distinct_MB  the bytes of the textures they became
//   shared                 loads answered with a picture some other owner held already
//   live, live_MB          pictures alive at the end
//   frames                 frames the level ran (0: the level was not reached)
//   paused_frames          frames the pause menu stood (paused=1; 0 there: it never showed)
//   goal_MB                the most VmHWM the running level may reach at that size (paused=0),
//                          and a line after the table sets each peak beside it
// The headless backend keeps no copy of the frames shown (HeadlessGpu::recordPixels), as a window
// showing them from its own memory holds none. The benchmark's time is the whole run. DW_LEVEL_MEMORY_INPROCESS=1 runs in the benchmark's own
// process (for a heap profiler; then run one size only, with --benchmark_filter).
#include "core/Application.h"
#include "core/Engine.h"
#include "core/SingleInstances.h"
#include "e2e/LevelFarmer.h"
#include "e2e/MenuPlayer.h"
#include "frontend/MainMenu.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/PictureCache.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/Clock.h"
#include "platform/window/WindowSystem.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kLevel = "Tutorial Part 1";
// Frames the level runs before the figures are read (16 ms of game time each).
constexpr int kLevelFrames = 900;
// Frames the pause menu stands before the figures are read: the blur fades in within the first
// second and the chain then stands still.
constexpr int kPausedFrames = 240;

const char* const kProfile =
    "<>\r\n \t</>\r\n<PROFILE>\r\n\t<PROFIL>\r\n\t\t<NAME> \"Bench\" </NAME>\r\n"
    "\t\t<SCHWERE> \"0\" </SCHWERE>\r\n\t\t<GUTHABEN> \"0\" </GUTHABEN>\r\n"
    "\t\t<TUTORIAL> \"0\" </TUTORIAL>\r\n\t\t<UPGRADES>\r\n\t\t\t<Roller> \"1\" </Roller>\r\n"
    "\t\t\t<Lager> \"1\" </Lager>\r\n\t\t\t<Brunnen> \"1\" </Brunnen>\r\n"
    "\t\t</UPGRADES>\r\n\t</PROFIL>\r\n"
    "\t<LASTACTIVE> \"0\" </LASTACTIVE>\r\n</PROFILE>\r\n";

/// What one run found; written by the run and read by the benchmark.
struct Figures {
    double hwm = 0, rss = 0;
    int frames = 0;
    int pausedFrames = 0;
    PictureCache::Figures pictures;
};

void readMemory(Figures& f) {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:")
            status >> f.hwm;
        else if (key == "VmRSS:")
            status >> f.rss;
    }
    f.hwm /= 1024.0;
    f.rss /= 1024.0;
}

/// The player: into the first level through the menu and the map, then farming.
class Player final : public FrontEnd {
public:
    void update() override {
        menu.update();
        ++frame;
        if (frame > 20000)
            Engine::getInstance()->setRunning(false);
        if (inLevel > 0 && ++inLevel > kLevelFrames) {
            if (pauseAtEnd && !standPaused())
                return;
            readMemory(*out);
            out->frames = kLevelFrames;
            out->pausedFrames = paused;
            out->pictures = pictureCache().figures();
            Engine::getInstance()->setRunning(false);
            return;
        }
        if (frame < restUntil)
            return;
        if (act())
            restUntil = frame + rest;
    }
    void render() override { menu.render(); }
    void buildMenu(int w) override { menu.buildMenu(w); }

    static inline Figures* out = nullptr;
    /// True: after farming, the level is paused and the figures read in the pause menu.
    static inline bool pauseAtEnd = false;

private:
    /// Pauses the running level through the HUD's button and counts the frames the pause menu has
    /// stood; true once it has stood kPausedFrames.
    bool standPaused() {
        Game* game = e2e::gameScreen(menu);
        if (!game)
            return false;
        if (game->getState() == kLevelRunning) {
            if (frame >= restUntil && e2e::ScriptedHands::click(*game, gameId::kPauseButton))
                restUntil = frame + 30;
            return false;
        }
        if (game->getState() == kLevelPaused && game->getShownWindow() != gameWindow::kLevelStart)
            ++paused;
        return paused >= kPausedFrames;
    }

    bool act() {
        rest = 10;
        if (!menu.isInGame())
            return menu.isWindowVisible(MainMenuWindow::kMainMenu) &&
                   e2e::ScriptedHands::click(menu, MainMenuButton::kStart);
        Game* game = e2e::gameScreen(menu);
        if (!game)
            return false;
        switch (game->getState()) {
        case kStoryDialog:
            return follow(*game, e2e::Farmer::story(*game));
        case kLevelSelection:
            for (const auto& item : game->getTutorialItems())
                if (item->name == kLevel) {
                    e2e::ScriptedHands::clickMarker(*item);
                    return true;
                }
            return false;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart)
                return e2e::ScriptedHands::click(*game, gameId::kLevelStartOk);
            return follow(*game, farmer.next(*game));
        case kLevelRunning:
            if (inLevel == 0)
                inLevel = 1;
            return follow(*game, farmer.next(*game));
        default:
            return false;
        }
    }
    bool follow(Game& game, const e2e::FarmMove& move) {
        if (!move)
            return false;
        rest = move.pause;
        return e2e::carryOut(game, move);
    }

    MainMenu menu;
    e2e::Farmer farmer;
    int frame = 0;
    int restUntil = 0;
    int rest = 10;
    int inLevel = 0;
    int paused = 0;
};

/// One run of the program at width x height in a working folder of its own.
void runProgram(int width, int height, bool pause, Figures& figures) {
    benchsupport::RunFolder folder("level_memory");
    if (!benchsupport::enterSampleRun(folder, width, height, kProfile))
        return;
    pictureCache().resetFigures();
    // The headless record's copy of each frame is the tests', not the program's: a window shows
    // the frame from its own memory.
    platform::gpu::headlessGpu().recordPixels = false;
    Player::out = &figures;
    Player::pauseAtEnd = pause;
    runApplication(benchsupport::sampleFactories([] { return std::make_unique<Player>(); }));
    Player::out = nullptr;
}

constexpr const char* kChildFlag = "--level-memory-run";

/// runProgram in a new process of this program (its memory and its peak its own, with every
/// library loaded as a fresh start loads it), the figures coming back through a pipe.
bool runInChild(int width, int height, bool pause, Figures& figures) {
    const char* inProcess = std::getenv("DW_LEVEL_MEMORY_INPROCESS");
    if (inProcess && std::string(inProcess) == "1") {
        runProgram(width, height, pause, figures);
        return true;
    }
    int fds[2];
    if (::pipe(fds) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::close(fds[0]);
        const std::string w = std::to_string(width), h = std::to_string(height), fd = std::to_string(fds[1]);
        const char* args[] = {"bench_level_memory", kChildFlag, w.c_str(), h.c_str(),
                              pause ? "1" : "0",    fd.c_str(), nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(args));
        ::_exit(127);
    }
    ::close(fds[1]);
    const ssize_t n = ::read(fds[0], &figures, sizeof figures);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return n == ssize_t(sizeof figures) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/// The child's side: one run, its figures written to the pipe it was given.
int childRun(const char* width, const char* height, const char* pause, const char* fd) {
    Figures mine;
    runProgram(std::atoi(width), std::atoi(height), std::string(pause) == "1", mine);
    const ssize_t n = ::write(std::atoi(fd), &mine, sizeof mine);
    return n == ssize_t(sizeof mine) ? 0 : 1;
}

/// The most VmHWM the running level may reach, at 1024 x 768 and at 1920 x 1080.
constexpr double kRunningGoalMB[2] = {85, 110};

struct Goal {
    int width = 0, height = 0;
    double hwm = 0, goal = 0;
};
std::vector<Goal> goals;

void levelMemory(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool pause = state.range(2) != 0;
    Figures figures;
    for (auto _ : state) {
        if (!runInChild(width, height, pause, figures)) {
            state.SkipWithError("the run failed");
            return;
        }
    }
    if (figures.frames == 0) {
        state.SkipWithError("the level was not reached (make data builds the sample data)");
        return;
    }
    if (pause && figures.pausedFrames == 0) {
        state.SkipWithError("the pause menu never showed");
        return;
    }
    const double mb = 1.0 / (1024.0 * 1024.0);
    state.counters["VmHWM_MB"] = figures.hwm;
    state.counters["VmRSS_MB"] = figures.rss;
    state.counters["decoded"] = figures.pictures.decoded;
    state.counters["decoded_MB"] = double(figures.pictures.decodedBytes) * mb;
    state.counters["distinct"] = figures.pictures.distinct;
    state.counters["distinct_MB"] = double(figures.pictures.distinctBytes) * mb;
    state.counters["shared"] = figures.pictures.shared;
    state.counters["live"] = figures.pictures.live;
    state.counters["live_MB"] = double(figures.pictures.liveBytes) * mb;
    state.counters["frames"] = figures.frames;
    if (pause)
        state.counters["paused_frames"] = figures.pausedFrames;
    if (!pause) {
        const double goal = width >= 1920 ? kRunningGoalMB[1] : kRunningGoalMB[0];
        state.counters["goal_MB"] = goal;
        goals.push_back({width, height, figures.hwm, goal});
    }
}

void printGoals() {
    for (const Goal& g : goals)
        std::printf("running level %dx%d: VmHWM %.1f MB, goal <= %.0f MB: %s\n", g.width, g.height, g.hwm,
                    g.goal, g.hwm <= g.goal ? "met" : "missed");
}

BENCHMARK(levelMemory)
    ->ArgNames({"w", "h", "paused"})
    ->Args({1024, 768, 0})
    ->Args({1920, 1080, 0})
    ->Args({1024, 768, 1})
    ->Args({1920, 1080, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == kChildFlag)
        return childRun(argv[2], argv[3], argv[4], argv[5]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printGoals();
    return 0;
}
