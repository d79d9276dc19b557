// The whole program on the headless backend with the sample data and the real front end: left
// Alt + Return switches to full screen and opens the display-mode box; "No!" clicked in the box
// brings the window back and the front end rebuilds its menu showing window 2.
#include "core/Engine.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "gfx/D3D.h"
#include "gfx/ResolutionConfirmBox.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/WindowSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace win = platform::window;
namespace key = platform::input::key;

// The front end with a player who toggles full screen and then answers "No!".
class PlayerScript final : public FrontEnd {
public:
    void update() override { screen.update(); }
    void render() override {
        screen.render();
        D3D* d3d = D3D::getInstance();
        auto& h = platform::headless::headlessWindow();
        const win::WindowHandle w = Engine::getInstance()->getMainWindow();
        switch (++frames) {
        case 3:
            h.injectKey(w, key::LeftAlt, true);
            h.injectKey(w, key::Return, true);
            break;
        case 8:
            h.injectKey(w, key::Return, false);
            h.injectKey(w, key::LeftAlt, false);
            fullscreenWithBox = d3d->isFullscreen() && d3d->hasConfirmationBox();
            if (ResolutionConfirmBox* box = d3d->getConfirmationBox()) {
                const platform::Rect no = box->getNo();
                const std::intptr_t at =
                    std::intptr_t((((no.top + no.bottom) / 2) << 16) | ((no.left + no.right) / 2));
                h.injectMessage(w, win::msg::MouseMove, 0, at);
                h.injectMessage(w, win::msg::LeftButtonDown, 0, at);
                h.injectMessage(w, win::msg::LeftButtonUp, 0, at);
            }
            break;
        case 14:
            windowedWithoutBox = !d3d->isFullscreen() && !d3d->hasConfirmationBox();
            h.injectMessage(w, win::msg::Destroy, 0, 0);
            break;
        default:
            break;
        }
    }
    void buildMenu(int window) override {
        menusBuilt.push_back(window);
        screen.buildMenu(window);
    }

    static inline int frames = 0;
    static inline bool fullscreenWithBox = false;
    static inline bool windowedWithoutBox = false;
    static inline std::vector<int> menusBuilt;

private:
    MainMenu screen;
};

TEST(ModeBoxRun, AltReturnOpensTheBoxAndNoRevertsToTheWindow) {
    if (!e2e::sampleDataBuilt())
        GTEST_SKIP() << "sample data not built (make data)";
    e2e::SampleRun run;
    EXPECT_EQ(e2e::SampleRun::run<PlayerScript>(), 0);

    EXPECT_TRUE(PlayerScript::fullscreenWithBox) << "Alt+Return goes full screen and asks";
    EXPECT_TRUE(PlayerScript::windowedWithoutBox) << "No! brings the window back";
    EXPECT_EQ(PlayerScript::menusBuilt, std::vector<int>{2});
    // The mode written at exit is the one kept: the window.
    const std::string config = testsupport::readFile(run.appData.file("Dunewick/config.cfg"));
    EXPECT_NE(config.find("\t\t<Fullscreen> \"0\" </Fullscreen>\r\n"), std::string::npos) << config;
}

} // namespace
