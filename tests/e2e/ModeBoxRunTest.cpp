// The whole program on the headless backend with the sample data and the real front end: left
// Alt + Return switches to full screen and opens the display-mode box; "No!" clicked in the box
// brings the window back and the front end rebuilds its menu showing window 2. And a mode chosen
// in the options that the player lets run out: the window goes back to its size, and the next
// click acts where the pointer is then, not where it was before the change.
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/MenuPlayer.h"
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
                const std::intptr_t at = win::packPoint((no.left + no.right) / 2, (no.top + no.bottom) / 2);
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
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    EXPECT_EQ(e2e::SampleRun::run<PlayerScript>(), 0);

    EXPECT_TRUE(PlayerScript::fullscreenWithBox) << "Alt+Return goes full screen and asks";
    EXPECT_TRUE(PlayerScript::windowedWithoutBox) << "No! brings the window back";
    EXPECT_EQ(PlayerScript::menusBuilt, std::vector<int>{2});
    // The mode written at exit is the one kept: the window.
    const std::string config = testsupport::readFile(run.appData.file("Dunewick/config.cfg"));
    EXPECT_NE(config.find("\t\t<Fullscreen> \"0\" </Fullscreen>\r\n"), std::string::npos) << config;
}

// The options of the main menu: the player picks the next display mode and leaves the options,
// which applies it and asks to keep it; the player answers nothing and the box runs out, so the
// mode goes back and the main menu is built anew. The player then clicks the options button with
// a pointer that has not moved: as a window system does for a pointer at rest under a window that
// changed its size, the press is stamped with the position from before the change (the options'
// back button), while the pointer itself stands on the options button.
class RevertThenClick final : public FrontEnd {
public:
    RevertThenClick() {
        Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        p->name = "Newcomer";
        p->Tutorial(false);
        screen = std::make_unique<MainMenu>();
    }
    void update() override {
        screen->update();
        ++frames;
        if (frames > 4000) {
            notes.push_back("gave up at step " + std::to_string(step));
            finish();
        }
        if (frames < restUntil)
            return;
        act();
    }
    void render() override { screen->render(); }
    void buildMenu(int window) override { screen->buildMenu(window); }

    static inline std::vector<std::string> notes;
    static inline int windowAfterClick = -1;
    static inline int widthDuringBox = 0;

private:
    using Hands = e2e::ScriptedHands;

    void act() {
        using namespace MainMenuButton;
        D3D* d3d = D3D::getInstance();
        switch (step) {
        case 0:
            if (screen->isWindowVisible(MainMenuWindow::kMainMenu) && Hands::click(*screen, kOptions))
                next(30);
            return;
        case 1:
            if (screen->isWindowVisible(MainMenuWindow::kOptions) && Hands::click(*screen, kModeRight))
                next(20);
            return;
        case 2:
            if (GuiElement* back = Hands::find(*screen, kOptionsBack)) {
                const GuiRect& r = back->getRect();
                stale = win::packPoint(int(r.x) + r.width / 2, int(r.y) + r.height / 2);
                Hands::click(*screen, kOptionsBack);
                next(10);
            }
            return;
        case 3:
            if (d3d->hasConfirmationBox()) {
                widthDuringBox = d3d->getWidth();
                notes.push_back("asked to keep the mode");
                next(10);
            }
            return;
        case 4:
            // Nobody answers: the box runs out and the mode goes back.
            if (!d3d->hasConfirmationBox() && screen->isWindowVisible(MainMenuWindow::kMainMenu)) {
                notes.push_back("back at " + std::to_string(d3d->getWidth()) + " x " +
                                std::to_string(d3d->getHeight()));
                next(30);
            }
            return;
        case 5:
            if (GuiElement* options = Hands::find(*screen, kOptions)) {
                const GuiRect& r = options->getRect();
                auto& h = platform::headless::headlessWindow();
                h.setPointer(int(r.x) + r.width / 2, int(r.y) + r.height / 2);
                const win::WindowHandle w = Engine::getInstance()->getMainWindow();
                h.injectMessage(w, win::msg::LeftButtonDown, 1, stale);
                h.injectMessage(w, win::msg::LeftButtonUp, 0, stale);
                next(30);
            }
            return;
        case 6:
            windowAfterClick = screen->getCurrentWindow();
            finish();
            return;
        default:
            return;
        }
    }
    void next(int rest) {
        ++step;
        restUntil = frames + rest;
    }
    void finish() {
        step = 100;
        platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                           win::msg::Destroy, 0, 0);
    }

    std::unique_ptr<MainMenu> screen;
    int frames = 0;
    int restUntil = 40;
    int step = 0;
    std::intptr_t stale = 0;
};

TEST(ModeBoxRun, AfterAModeRunsOutAClickActsWhereThePointerIsNow) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    RevertThenClick::notes.clear();
    EXPECT_EQ(e2e::SampleRun::run<RevertThenClick>(), 0);
    EXPECT_EQ(RevertThenClick::notes,
              (std::vector<std::string>{"asked to keep the mode", "back at 1024 x 768"}));
    EXPECT_NE(RevertThenClick::widthDuringBox, 1024) << "the mode changed before it ran out";
    EXPECT_EQ(RevertThenClick::windowAfterClick, MainMenuWindow::kOptions)
        << "the click on the options button opened the options window";
}

} // namespace
