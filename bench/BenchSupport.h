#pragma once
// What the benchmarks that start the game on the headless backend share: a working folder of
// their own with the configuration, the start of the backend and the device, the way back, and the
// name a reporter files a run under.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "frontend/ProgramFactories.h"
#include "gfx/D3D.h"
#include "gfx/GameFiles.h"
#include "gfx/MyGlobals.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Raster.h"
#include "platform/window/WindowSystem.h"
#include "support/ShellStart.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace benchsupport {

/// The text of "config.cfg" for a window of width x height; extra stands inside <Config> after
/// the display block (lines ending in CR LF, as the game writes them).
inline std::string configText(int width, int height, const std::string& extra = "") {
    return "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n\t\t<Resolution> \"" + std::to_string(width) +
           "\" \"" + std::to_string(height) +
           "\" </Resolution>\r\n\t\t<Details> \"60\" \"22\" </Details>\r\n\t\t<Fullscreen> \"0\" "
           "</Fullscreen>\r\n\t</Display>\r\n" +
           extra + "</Config>\r\n";
}

/// Makes the folders app/Dunewick (the configuration's) and work/Logs below root.
inline void makeRunFolders(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "app" / "Dunewick");
    std::filesystem::create_directories(root / "work" / "Logs");
}

/// Points APPDATA at root/app and moves the process into root/work; previous receives the folder
/// to come back to.
inline void enterRunFolder(const std::filesystem::path& root, std::filesystem::path& previous) {
    ::setenv("APPDATA", (root / "app").c_str(), 1);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(root / "work");
}

/// The headless backend, with a fresh window system and the device's defaults.
inline void selectHeadless() {
    platform::selectBackend(platform::Backend::Headless);
    platform::window::resetWindowSystem();
    platform::gpu::headlessGpu().restoreDefaults();
}

/// The game's start-up up to the device: the engine hub in the shell state, the link to the
/// device, fresh globals, the configuration, the main window and the device. True when the device
/// came up.
inline bool startDevice() {
    return testsupport::startShell() == S_OK;
}

/// The first level of the game's level list ("Game\\Levels.cfg") as the selection map reads it,
/// with the list it was read from, which the item refers to and outlives.
class FirstLevel {
public:
    /// Reads the list; false when it has no level.
    bool read() {
        levels_ = loadGameTree("Game\\Levels.cfg");
        const Node* list = levels_ ? levels_->getChild(0, "LEVEL") : nullptr;
        const Node* entry = list ? list->getChild(0) : nullptr;
        if (!entry)
            return false;
        item_ = std::make_unique<LevelItem>(0.f, 0.f);
        item_->readEntry(entry, nullptr, 1);
        return true;
    }
    /// The level's item; null until read found one.
    LevelItem* item() const { return item_.get(); }

private:
    std::unique_ptr<Node> levels_;
    // After the list, so that it goes first.
    std::unique_ptr<LevelItem> item_;
};

/// Undoes startDevice and selectHeadless, returns to previous and removes root.
inline void stopAndLeave(const std::filesystem::path& root, const std::filesystem::path& previous) {
    singleInstances::destroyAll();
    resetShellState();
    platform::window::resetWindowSystem();
    platform::gpu::headlessGpu().restoreDefaults();
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

/// A working folder of its own below the temporary folder, for a benchmark that starts the game in
/// it: made empty with the folders of makeRunFolders when it is made (the owner fills work() and
/// configFolder() before enter), and when it goes the game is stopped, the manual clock's present
/// step back at 0, the process back where it was and the folder removed. An owner that stops more
/// than the shell does so in its own destructor, which runs first.
class RunFolder {
public:
    explicit RunFolder(const std::string& name)
        : root_(std::filesystem::temp_directory_path() / ("dw_" + name + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
        makeRunFolders(root_);
    }
    ~RunFolder() {
        if (entered_) {
            platform::manualClock().setPresentStepMillis(0);
            stopAndLeave(root_, previous_);
        } else {
            std::error_code ec;
            std::filesystem::remove_all(root_, ec);
        }
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    /// The game's working folder, the current one after enter.
    std::filesystem::path work() const { return root_ / "work"; }
    /// The folder of the configuration and the profiles.
    std::filesystem::path configFolder() const { return root_ / "app" / "Dunewick"; }

    /// Writes the configuration of a width x height window (extra as configText takes it), moves
    /// the process into work() and selects the headless backend: what startDevice needs.
    void enter(int width, int height, const std::string& extra = "") {
        std::ofstream(configFolder() / "config.cfg") << configText(width, height, extra);
        enterRunFolder(root_, previous_);
        entered_ = true;
        selectHeadless();
    }

private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
    bool entered_ = false;
};

/// The name a comparison table files a run under: its own for a single run, the benchmark's for
/// the median of repeated runs, and "" for any other aggregate (which the table leaves out).
inline std::string tableName(const benchmark::BenchmarkReporter::Run& run) {
    std::string name = run.benchmark_name();
    if (run.run_type == benchmark::BenchmarkReporter::Run::RT_Aggregate) {
        if (run.aggregate_name != "median")
            return "";
        name = name.substr(0, name.size() - std::string("_median").size());
    }
    return name;
}

/// A console reporter that also keeps, per table name (see tableName), each run's adjusted real
/// time and its counters, for the comparison tables the benchmarks print after their runs.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = tableName(run);
            if (name.empty())
                continue;
            if (run.iterations > 0)
                times_[name] = run.GetAdjustedRealTime();
            for (const auto& [key, counter] : run.counters)
                counters_[name + "\n" + key] = counter.value;
        }
    }
    /// The run's time in its unit; 0 when it did not run.
    double time(const std::string& name) const { return find(times_, name); }
    /// The run's counter; 0 when it did not run or has no such counter.
    double counter(const std::string& name, const std::string& key) const {
        return find(counters_, name + "\n" + key);
    }

private:
    static double find(const std::map<std::string, double>& m, const std::string& k) {
        auto it = m.find(k);
        return it == m.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> times_;
    std::map<std::string, double> counters_;
};

/// Runs the benchmarks the command line selects into reporter, then sets the raster workers back to
/// one per processor the process may run on and returns their number: the "all" of the comparison
/// tables printed after the runs.
inline int runIntoTable(int* argc, char** argv, TableReporter& reporter) {
    benchmark::Initialize(argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    platform::gpu::rasterizer().setWorkerCount(0);
    return platform::gpu::rasterizer().workerCount();
}

/// a over b for a comparison table, 0 where b did not run.
inline double ratio(double a, double b) {
    return b > 0 ? a / b : 0.0;
}

/// Every frame drawn in full while it lives: the figures of a benchmark that draws the same
/// frame over and over are of drawing it, which the device would otherwise skip
/// (platform::gpu::frameReuse).
class FullFrames {
public:
    FullFrames() : was_(platform::gpu::setFrameReuse(false)) {}
    ~FullFrames() { platform::gpu::setFrameReuse(was_); }
    FullFrames(const FullFrames&) = delete;
    FullFrames& operator=(const FullFrames&) = delete;

private:
    bool was_;
};

/// The raster workers of one benchmark row: count threads while it lives (0: one per processor
/// the process may run on), and one per processor again when the row ends, on every way out of it.
class RasterWorkers {
public:
    explicit RasterWorkers(int count) { platform::gpu::rasterizer().setWorkerCount(count); }
    ~RasterWorkers() { platform::gpu::rasterizer().setWorkerCount(0); }
    RasterWorkers(const RasterWorkers&) = delete;
    RasterWorkers& operator=(const RasterWorkers&) = delete;
};

/// The kept scaled copies' budget of one benchmark row: `bytes` while it lives, the default again
/// when the row ends, on every way out of it.
class ScaledCopyBudget {
public:
    explicit ScaledCopyBudget(std::size_t bytes) { platform::gpu::scaledCopies().setBudget(bytes); }
    ~ScaledCopyBudget() { platform::gpu::scaledCopies().setBudget(platform::gpu::kScaledCopyBudget); }
    ScaledCopyBudget(const ScaledCopyBudget&) = delete;
    ScaledCopyBudget& operator=(const ScaledCopyBudget&) = delete;
};

/// FNV-1a of a frame's pixels, folded to 24 bits so that it prints exactly as a counter.
template <class Pixels> double frameHash(const Pixels& px) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t p : px)
        h = (h ^ p) * 1099511628211ull;
    return double((h ^ (h >> 24) ^ (h >> 48)) & 0xFFFFFF);
}

/// A device with a windowed back buffer of width x height on the selected backend; adapter receives
/// the adapter it was made on.
inline std::unique_ptr<platform::gpu::Device>
windowedDevice(int width, int height, std::unique_ptr<platform::gpu::Adapter>& adapter) {
    adapter = platform::gpu::Adapter::create();
    platform::gpu::PresentParameters pp;
    pp.backBufferWidth = std::uint32_t(width);
    pp.backBufferHeight = std::uint32_t(height);
    pp.windowed = true;
    std::unique_ptr<platform::gpu::Device> device;
    adapter->createDevice(nullptr, 0, pp, device);
    return device;
}

/// Processor time of the whole process so far (every thread), in seconds.
inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// A returning player's profile file: the tutorial switched off and done, so the main menu stands
/// alone.
inline const char* const kReturningPlayer =
    "<>\r\n \t</>\r\n<PROFILE>\r\n\t<PROFIL>\r\n\t\t<NAME> \"Ana\" </NAME>\r\n"
    "\t\t<SCHWERE> \"1\" </SCHWERE>\r\n\t\t<GUTHABEN> \"0\" </GUTHABEN>\r\n"
    "\t\t<TUTORIAL> \"0\" </TUTORIAL>\r\n\t\t<TUTORIAL_DONE> \"1\" </TUTORIAL_DONE>\r\n"
    "\t\t<DIALOGS_DONE> </DIALOGS_DONE>\r\n\t\t<UNLOCKS> </UNLOCKS>\r\n"
    "\t</PROFIL>\r\n\t<LASTACTIVE> \"0\" </LASTACTIVE>\r\n</PROFILE>\r\n";

/// Enters folder as a player's run of the sample finds it: the sample archive in the working
/// folder, the configuration of a width x height window with the intro off, the profile file when
/// profile is given, and the manual clock moving 16 ms a present. False (and nothing entered) when
/// the sample data is missing (make data).
inline bool enterSampleRun(RunFolder& folder, int width, int height, const char* profile) {
    const std::filesystem::path data = DW_DATA_DIR;
    if (!std::filesystem::exists(data / "Dunewick.gob"))
        return false;
    std::filesystem::copy_file(data / "Dunewick.gob", folder.work() / "Dunewick.gob");
    if (profile)
        std::ofstream(folder.configFolder() / "profil.prf", std::ios::binary) << profile;
    folder.enter(width, height, "\t<ANWENDUNG>\r\n\t\t<INTRO> \"0\" </INTRO>\r\n\t</ANWENDUNG>\r\n");
    platform::manualClock().setPresentStepMillis(16);
    return true;
}

/// The program's factories with the front end the factory makes, without the check of the game
/// data: the benchmarks' start-up figures leave it out.
inline ShellFactories sampleFactories(std::function<std::unique_ptr<FrontEnd>()> frontEnd) {
    ShellFactories f = programFactories(std::move(frontEnd));
    f.dataCheck = nullptr;
    return f;
}

/// The program started as the player's run starts it (settings, archive, device, fonts, splash) in
/// a run of the sample (enterSampleRun) at width x height, with the front end the factory makes.
/// Everything is put back when it goes.
class SampleProgram {
    // First, so that it goes last, after the program's shutdown.
    RunFolder folder_;

public:
    SampleProgram(const std::string& name, int width, int height,
                  std::function<std::unique_ptr<FrontEnd>()> frontEnd, const char* profile = nullptr)
        : folder_(name) {
        if (!enterSampleRun(folder_, width, height, profile))
            return;
        started = true;
        ok = startUp(sampleFactories(std::move(frontEnd))) && int(D3D::getInstance()->getWidth()) == width &&
             int(D3D::getInstance()->getHeight()) == height;
    }
    ~SampleProgram() {
        if (started)
            shutdown();
    }
    SampleProgram(const SampleProgram&) = delete;
    SampleProgram& operator=(const SampleProgram&) = delete;

    /// One pass of the main loop's frame work (no window messages).
    void frame() {
        updateFrame();
        renderFrame();
    }

    /// The program came up at the size asked for.
    bool ok = false;

private:
    bool started = false;
};

} // namespace benchsupport
