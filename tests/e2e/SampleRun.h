#pragma once
// What every whole-program test sets up: a working folder with the sample data (the archive, or the
// loose files), a settings folder with the sample settings (1024 x 768 in a window, no intro), the
// headless backend with a step of 16 ms per present, and the shell's factories with a front end of
// the test's own. Everything is put back when the object goes.
#include "core/Application.h"
#include "core/Node.h"
#include "frontend/ProgramFactories.h"
#include "gfx/D3D.h"
#include "gfx/DataCheck.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/gpu/Device.h"
#include "platform/window/WindowSystem.h"
#include "support/TestSupport.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

enum class Data { Archive, LooseFiles };

/// Whether `make data` has built the sample data (the tests skip without it).
inline bool sampleDataBuilt() {
    const std::filesystem::path data = DW_DATA_DIR;
    return std::filesystem::exists(data / "Dunewick.gob") &&
           std::filesystem::exists(data / "Menu" / "splash_1024x768.jpg");
}

/// The names of the sample level list, in the order a player meets them (empty without the
/// sample data).
inline std::vector<std::string> sampleLevelNames() {
    std::vector<std::string> names;
    const std::unique_ptr<Node> root =
        Node::parse(testsupport::readFile(std::string(DW_DATA_DIR) + "/Game/Levels.cfg"));
    const Node* list = root ? root->getChild(0, "LEVEL") : nullptr;
    for (int i = 0; list && list->getChild(i, ""); ++i)
        names.push_back(list->getChild(i, "")->getName());
    return names;
}

/// Skips the running test, with the reason, when the sample data is not built. Stands first in a
/// test's body (GTEST_SKIP returns from it); the empty branch keeps an else after it its own.
#define E2E_SKIP_WITHOUT_SAMPLE_DATA()                                                                       \
    if (e2e::sampleDataBuilt()) {                                                                            \
    } else                                                                                                   \
        GTEST_SKIP() << "sample data not built (make data)"

class SampleRun {
public:
    explicit SampleRun(Data data = Data::Archive, const std::string& settings = "shell/config.cfg")
        : env("APPDATA", appData.path()) {
        namespace fs = std::filesystem;
        const fs::path from = DW_DATA_DIR;
        if (data == Data::Archive) {
            fs::copy_file(from / "Dunewick.gob", fs::path(work.path()) / "Dunewick.gob");
        } else {
            fs::copy(from, work.path(), fs::copy_options::recursive);
            fs::remove(fs::path(work.path()) / "Dunewick.gob");
        }
        fs::create_directories(fs::path(work.path()) / "Logs");
        testsupport::writeFile(appData.file("Dunewick/config.cfg"),
                               testsupport::readFile(testsupport::fixture(settings)));
        cwd = std::make_unique<testsupport::ScopedCwd>(work.path());
        platform::selectBackend(platform::Backend::Headless);
        platform::window::resetWindowSystem();
        platform::gpu::headlessGpu().restoreDefaults();
        platform::manualClock().setPresentStepMillis(16);
    }
    ~SampleRun() {
        platform::manualClock().setPresentStepMillis(0);
        platform::window::resetWindowSystem();
        platform::gpu::headlessGpu().restoreDefaults();
    }
    SampleRun(const SampleRun&) = delete;
    SampleRun& operator=(const SampleRun&) = delete;

    /// The program's own services with the given front end, linked as main.cpp links them.
    static ShellFactories factories(std::function<std::unique_ptr<FrontEnd>()> frontEnd) {
        return programFactories(std::move(frontEnd));
    }
    /// Puts the sample settings' window at width x height instead of 1024 x 768; false when the
    /// settings do not hold that size.
    bool setWindowSize(int width, int height) {
        const std::string file = appData.file("Dunewick/config.cfg");
        std::string settings = testsupport::readFile(file);
        const std::string size = "\"1024\" \"768\"";
        const std::size_t at = settings.find(size);
        if (at == std::string::npos)
            return false;
        settings.replace(at, size.size(),
                         "\"" + std::to_string(width) + "\" \"" + std::to_string(height) + "\"");
        testsupport::writeFile(file, settings);
        return true;
    }
    /// runApplication with the front end of type T.
    template <class T> static int run() {
        return runApplication(factories([] { return std::make_unique<T>(); }));
    }

    /// The text of the profile file the game wrote in the run's settings folder; empty when there
    /// is none.
    std::string profiles() const { return testsupport::readFile(appData.file("Dunewick/profil.prf")); }

    testsupport::TempDir appData;
    testsupport::TempDir work;

private:
    testsupport::ScopedEnv env;
    std::unique_ptr<testsupport::ScopedCwd> cwd;
};

/// Plays the sample game in a window of width x height with the looker T as the player, which
/// counts what it looked at in seen and lists what it found wrong in T::faults: the run ends well,
/// T saw at least `least` (what names them) and found nothing wrong.
template <class T>
void expectLookedAtWithoutFault(int width, int height, int& seen, int least, const char* what) {
    SampleRun run;
    ASSERT_TRUE(run.setWindowSize(width, height));
    T::faults.clear();
    seen = 0;
    ASSERT_EQ(SampleRun::run<T>(), 0);
    EXPECT_GE(seen, least) << what;
    EXPECT_TRUE(T::faults.empty()) << testing::PrintToString(T::faults);
}

/// A window size, width and height, that a test is run at.
using WindowSize = std::pair<int, int>;

/// A test run once for each window size it is instantiated with (INSTANTIATE_TEST_SUITE_P with
/// windowSizeName, so that a failing run names its size).
class WindowSizeTest : public testing::TestWithParam<WindowSize> {
protected:
    /// expectLookedAtWithoutFault in a window of the size this run is for.
    template <class T> void expectLookedAtWithoutFault(int& seen, int least, const char* what) {
        const auto [width, height] = GetParam();
        e2e::expectLookedAtWithoutFault<T>(width, height, seen, least, what);
    }
};

/// "800x600": the name of a WindowSizeTest run.
inline std::string windowSizeName(const testing::TestParamInfo<WindowSize>& info) {
    return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}

} // namespace e2e
