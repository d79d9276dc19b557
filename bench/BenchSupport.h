#pragma once
// What the benchmarks that start the game on the headless backend share: a working folder of
// their own with the configuration, the start of the backend and the device, the way back, and the
// name a reporter files a run under.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "gfx/D3D.h"
#include "gfx/GameFiles.h"
#include "gfx/MyGlobals.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/Clock.h"
#include "platform/gpu/Device.h"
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

/// The first level of the game's level list ("Game\\Levels.cfg") as the selection map reads it, or
/// null when the list has none. levels receives the list and must outlive the item.
inline std::unique_ptr<LevelItem> firstLevelItem(std::unique_ptr<Node>& levels) {
    levels = loadGameTree("Game\\Levels.cfg");
    const Node* list = levels ? levels->getChild(0, "LEVEL") : nullptr;
    const Node* entry = list ? list->getChild(0) : nullptr;
    if (!entry)
        return nullptr;
    auto item = std::make_unique<LevelItem>(0.f, 0.f);
    item->readEntry(entry, nullptr, 1);
    return item;
}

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

/// FNV-1a of a frame's pixels, folded to 24 bits so that it prints exactly as a counter.
template <class Pixels> double frameHash(const Pixels& px) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t p : px)
        h = (h ^ p) * 1099511628211ull;
    return double((h ^ (h >> 24) ^ (h >> 48)) & 0xFFFFFF);
}

/// Processor time of the whole process so far (every thread), in seconds.
inline double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

/// The program started as the player's run starts it (settings, archive, device, fonts, splash) in
/// a working folder of its own with the sample archive, at width x height on the headless backend,
/// with the front end the factory makes and the services linked as main.cpp links them. The manual
/// clock moves 16 ms a present. Everything is put back when it goes.
class SampleProgram {
public:
    SampleProgram(const std::string& name, int width, int height,
                  std::function<std::unique_ptr<FrontEnd>()> frontEnd, const char* profile = nullptr) {
        namespace fs = std::filesystem;
        root = fs::temp_directory_path() / ("dw_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(root);
        makeRunFolders(root);
        const fs::path data = DW_DATA_DIR;
        if (!fs::exists(data / "Dunewick.gob"))
            return;
        fs::copy_file(data / "Dunewick.gob", root / "work" / "Dunewick.gob");
        std::ofstream(root / "app" / "Dunewick" / "config.cfg")
            << configText(width, height, "\t<ANWENDUNG>\r\n\t\t<INTRO> \"0\" </INTRO>\r\n\t</ANWENDUNG>\r\n");
        if (profile)
            std::ofstream(root / "app" / "Dunewick" / "profil.prf", std::ios::binary) << profile;
        enterRunFolder(root, previous);
        selectHeadless();
        platform::manualClock().setPresentStepMillis(16);
        ShellFactories f;
        f.globals = [] { return std::make_unique<MyGlobals>(); };
        f.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
        f.frontEnd = std::move(frontEnd);
        linkTextmanager(f.links);
        linkTutorialManager(f.links);
        started = true;
        ok = startUp(f) && int(D3D::getInstance()->getWidth()) == width &&
             int(D3D::getInstance()->getHeight()) == height;
    }
    ~SampleProgram() {
        if (started) {
            shutdown();
            singleInstances::destroyAll();
            resetShellState();
            platform::manualClock().setPresentStepMillis(0);
            platform::window::resetWindowSystem();
            platform::gpu::headlessGpu().restoreDefaults();
            std::filesystem::current_path(previous);
        }
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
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
    std::filesystem::path root;
    std::filesystem::path previous;
};

} // namespace benchsupport
