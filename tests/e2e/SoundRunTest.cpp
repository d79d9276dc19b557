// The whole program on the headless backend with the sample data and the intro switched on: the
// intro plays until Escape, the front end loads the interface sounds, plays the click on a
// left press and restarts the music at its end.
#include "core/Application.h"
#include "core/Engine.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "platform/audio/SoundDevice.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessAudio.h"
#include "platform/backend/headless/HeadlessMedia.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/input/KeyCodes.h"
#include "platform/media/Graph.h"
#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace win = platform::window;
namespace media = platform::media;
namespace audio = platform::audio;

int count(const std::vector<std::string>& lines, const std::string& line) {
    return int(std::count(lines.begin(), lines.end(), line));
}

// The front end driven frame by frame: a press, the music's end, then the window closed.
class ScriptedMenu final : public FrontEnd {
public:
    ScriptedMenu() { platform::headless::headlessWindow().releaseAllKeys(); }
    void update() override {
        screen.update();
        const win::WindowHandle w = Engine::getInstance()->getMainWindow();
        auto& backend = platform::headless::headlessWindow();
        switch (++frames) {
        case 2:
            playsBeforeClick = countPlays();
            backend.injectMessage(w, win::msg::LeftButtonDown, 1, win::packPoint(100, 100));
            break;
        case 4:
            playsAfterClick = countPlays();
            media::completeAllHeadless();
            break;
        case 8:
            backend.injectMessage(w, win::msg::Destroy, 0, 0);
            break;
        default:
            break;
        }
    }
    void render() override { screen.render(); }
    void buildMenu(int w) override { screen.buildMenu(w); }

    static int countPlays() {
        const auto calls = audio::headlessCalls();
        return int(std::count_if(calls.begin(), calls.end(),
                                 [](const std::string& c) { return c.rfind("play #", 0) == 0; }));
    }
    static inline int frames = 0;
    static inline int playsBeforeClick = -1;
    static inline int playsAfterClick = -1;

private:
    MainMenu screen;
};

TEST(SoundRun, IntroThenClickSoundAndLoopingMusic) {
    const fs::path data = DW_DATA_DIR;
    if (!fs::exists(data / "Sound" / "klick_menu.wav") || !fs::exists(data / "intro.wmv"))
        GTEST_SKIP() << "sample data not built (make data)";
    e2e::SampleRun run(e2e::Data::LooseFiles, "shell/config-intro.cfg");
    media::clearHeadlessCalls();
    audio::clearHeadlessCalls();
    // Held from the start: the intro ends after its first pass.
    platform::headless::headlessWindow().setKeyDown(platform::input::key::Escape, true);
    ScriptedMenu::frames = 0;

    ShellFactories factories;
    factories.globals = [] { return std::make_unique<MyGlobals>(); };
    factories.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
    factories.frontEnd = [] { return std::make_unique<ScriptedMenu>(); };
    EXPECT_EQ(runApplication(factories), 0);
    EXPECT_EQ(ScriptedMenu::frames, 8);

    const auto calls = media::headlessCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "render intro.wmv");
    // Opened by the front end, then again once it had ended; at the configured 50 %.
    EXPECT_EQ(count(calls, "render Musik\\game.mp3"), 2);
    EXPECT_GE(count(calls, "volume -693"), 1);
    EXPECT_EQ(ScriptedMenu::playsAfterClick - ScriptedMenu::playsBeforeClick, 1);

    const std::string soundLog = testsupport::readFile(run.work.file("Logs/DSound_Log.txt"));
    EXPECT_NE(soundLog.find("DSound::loadSound   Sound geladen:  sound\\klick_menu.wav"), std::string::npos)
        << soundLog;
    EXPECT_NE(soundLog.find("DSound::~DSound   DirectSound freigegeben!"), std::string::npos);
}

} // namespace
