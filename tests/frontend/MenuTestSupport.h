#pragma once
// The front-end tests: a headless device of a chosen size with the text table, the tutorial
// overlay, sound and the global resources linked; the small menu data of tests/fixtures/frontend
// copied into the working folder with its picture sheets drawn at run time; a recording canvas;
// and game screens of the tests' own (FakeGame) behind the menu's game factory, which register as
// input receivers and record what reaches them.
#include "gfx/GfxTestSupport.h"
#include "support/RecordingCanvas.h"
#include "support/ShellStart.h"

#include "core/DInput.h"
#include "core/DSound.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/MyControl.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "frontend/MainMenu.h"
#include "platform/base/Clock.h"
#include "platform/media/Graph.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace menutest {

/// What the fake game screens of one test share and record.
struct GameScript {
    int state = 7;
    bool ownCursor = false;
    int made = 0;
    int alive = 0;
    /// "update", "press", "move", "key", "detach", "scene", "gui".
    std::vector<std::string> events;
};

class FakeGame final : public MenuGame, public MyControl {
public:
    explicit FakeGame(GameScript* s) : script(s) {
        ++script->made;
        ++script->alive;
        DInput::getInstance()->addReceiver(this, true);
    }
    ~FakeGame() override {
        DInput::getInstance()->removeReceiver(this);
        --script->alive;
    }
    void update() override { script->events.push_back("update"); }
    int getState() const override { return script->state; }
    void drawScene() override { script->events.push_back("scene"); }
    void drawGui() override { script->events.push_back("gui"); }
    bool hasOwnCursor() override { return script->ownCursor; }
    void detach() override {
        script->events.push_back("detach");
        DInput::getInstance()->removeReceiver(this);
        DInput::getInstance()->activateAllBut(nullptr);
    }
    void mouseLDown(InputState*) override { script->events.push_back("press"); }
    void mouseMove(InputState*) override { script->events.push_back("move"); }
    void keyDown(InputState*) override { script->events.push_back("key"); }
    void focusLost() override {}

private:
    GameScript* script;
};

class MenuTest : public gfxtest::GfxTest {
protected:
    /// Device and services of w x h in a window (or full screen) and the fixture data.
    void start(int w = 1024, int h = 768, bool fullscreen = false) {
        namespace fs = std::filesystem;
        fs::copy(testsupport::fixture("frontend"), work.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        gfxtest::writePng(work.file("Menu/menu.png"), 1024, 1024, [](int, int) { return 0xFF606060u; });
        gfxtest::writePng(work.file("Menu/splash.png"), 64, 64, [](int, int) { return 0xFF000000u; });
        // The headless media graph only asks that the track exists.
        testsupport::writeFile(work.file("Musik/game.mp3"), "track");
        testsupport::writeFile(
            appData.file("Dunewick/config.cfg"),
            gfxtest::displayConfig("\"" + std::to_string(w) + "\" \"" + std::to_string(h) + "\"",
                                   "\"60\" \"22\"", fullscreen ? "\"1\"" : "\"0\""));
        ASSERT_EQ(testsupport::startShellWithTexts(), S_OK);
        Engine* hub = Engine::getInstance();
        DSound::getInstance()->initDSound();
        hub->workAreaWidth = 1280.f;
        hub->workAreaHeight = 1000.f;
        canvas = std::make_unique<testsupport::RecordingCanvas>(w, h);
        timer()->tick();
    }
    void TearDown() override {
        menu.reset();
        canvas.reset();
        GfxTest::TearDown();
    }

    /// A profile named name, made active.
    static Profil* addProfile(const std::string& name) {
        Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        p->name = name;
        return p;
    }
    /// The menu, its games made as FakeGames over script.
    MainMenu* makeMenu() {
        menu = std::make_unique<MainMenu>();
        menu->setGameFactory(
            [this] { return std::unique_ptr<MenuGame>(std::make_unique<FakeGame>(&script)); });
        return menu.get();
    }

    /// Runs frames of dt seconds (update, then render).
    void frames(int n, double dt = 0.02) {
        for (int i = 0; i < n; ++i) {
            setFrameTime(dt);
            menu->update();
            menu->render();
        }
    }
    static platform::Vec2 centre(GuiElement* e) {
        const GuiRect& r = e->getRect();
        return {float(r.x + r.width / 2), float(r.y + r.height / 2)};
    }
    /// A left press at the centre of the element of that id (in any window).
    void clickId(int id) {
        GuiElement* e = find(id);
        ASSERT_NE(e, nullptr) << "no element " << id;
        const platform::Vec2 c = centre(e);
        moveMouse(c.x, c.y);
        menu->mouseLDown(input());
    }
    /// One keyboard poll in which the keys were newly pressed (and the held ones are down).
    void poll(const std::vector<std::uint8_t>& pressed, const std::vector<std::uint8_t>& held = {}) {
        KeyState& keys = input()->keyState;
        keys.keys.fill(0);
        for (std::uint8_t k : held)
            keys.keys[k] = 0x80;
        for (std::uint8_t k : pressed)
            keys.keys[k] = 0x80;
        keys.pressed = pressed;
        menu->keyDown(input());
        keys.pressed.clear();
        keys.keys.fill(0);
    }
    GuiElement* find(int id) const { return menu->findElement(id); }
    bool shown(int id) const {
        GuiElement* e = find(id);
        return e && e->getBehaviour().visible;
    }
    std::vector<std::string> lines(const std::string& prefix) const { return canvas->linesStarting(prefix); }
    /// The lines of one frame of the menu.
    std::vector<std::string> drawn() {
        canvas->lines.clear();
        menu->render();
        return canvas->lines;
    }
    /// Puts the element's hover record at fade f (and makes it the hovered element).
    void hoverAt(GuiElement* e, double f) {
        const platform::Vec2 c = centre(e);
        moveMouse(c.x, c.y);
        menu->mouseMove(input());
        for (const auto& h : menu->getHovers())
            if (h->element == e)
                h->fade = f;
    }
    static DSound* sound() { return DSound::getInstance(); }

    std::unique_ptr<testsupport::RecordingCanvas> canvas;
    std::unique_ptr<MainMenu> menu;
    GameScript script;
};

} // namespace menutest
