#pragma once
// What a scripted player does in the whole-program tests: presses and releases keys on the
// headless keyboard (polled by the program like a real one) and clicks elements of a screen by id
// through the window messages a real mouse sends.
#include "core/Engine.h"
#include "core/FrontEnd.h"
#include "frontend/MainMenu.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Messages.h"
#include "ui/GUIDrawKlasse.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace e2e {

/// The program's tutorial overlay (null without one).
inline TutorialManager* tutorialOverlay() {
    return Engine::getInstance()->getTutorialManager();
}
/// The current step of the running tutorial dialog; null when none shows.
inline TutorialStep* runningTutorialStep() {
    TutorialManager* t = tutorialOverlay();
    return t ? t->getRunningStep() : nullptr;
}
/// The size on screen of a level marker of the map: its first frame, scaled.
inline platform::Vec2 markerSize(const LevelItem& item) {
    return {float(item.firstFrame.right - item.firstFrame.left) * item.scale.x,
            float(item.firstFrame.bottom - item.firstFrame.top) * item.scale.y};
}

class ScriptedHands {
public:
    /// Puts a key down (with Left Shift when shift); it stays down until releaseKeys.
    void press(std::uint8_t code, bool shift = false) {
        auto& h = platform::headless::headlessWindow();
        if (shift)
            h.setKeyDown(platform::input::key::LeftShift, true);
        h.setKeyDown(code, true);
        held.push_back({code, shift});
    }
    void releaseKeys() {
        auto& h = platform::headless::headlessWindow();
        for (auto [code, shift] : held) {
            h.setKeyDown(code, false);
            if (shift)
                h.setKeyDown(platform::input::key::LeftShift, false);
        }
        held.clear();
    }
    /// The element of that id in the screen's windows, or null.
    static GuiElement* find(GUIDrawKlasse& screen, int id) { return screen.findElement(id); }
    /// Moves the mouse to (x, y).
    static void moveTo(int x, int y) {
        platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                           platform::window::msg::MouseMove, 0,
                                                           std::intptr_t((y << 16) | x));
    }
    /// Moves the mouse to the centre of the element of that id; false when there is none.
    static bool hover(GUIDrawKlasse& screen, int id) { return atCentre(screen, id, moveTo); }
    /// Moves the mouse to (x, y) and presses and releases the left button there.
    static void clickAt(int x, int y) {
        const std::intptr_t at = std::intptr_t((y << 16) | x);
        auto& h = platform::headless::headlessWindow();
        const platform::window::WindowHandle w = Engine::getInstance()->getMainWindow();
        moveTo(x, y);
        h.injectMessage(w, platform::window::msg::LeftButtonDown, 1, at);
        h.injectMessage(w, platform::window::msg::LeftButtonUp, 0, at);
    }
    /// A click at the centre of the element of that id; false when there is none.
    static bool click(GUIDrawKlasse& screen, int id) { return atCentre(screen, id, clickAt); }
    /// A click at the centre of a level marker of the map.
    static void clickMarker(const LevelItem& item) {
        const platform::Vec2 size = markerSize(item);
        clickAt(int(item.position.x + size.x / 2), int(item.position.y + size.y / 2));
    }

private:
    /// Calls to(x, y) with the centre of the element of that id; false when there is none.
    static bool atCentre(GUIDrawKlasse& screen, int id, void (*to)(int x, int y)) {
        GuiElement* e = find(screen, id);
        if (!e)
            return false;
        const GuiRect& r = e->getRect();
        to(int(r.x) + r.width / 2, int(r.y) + r.height / 2);
        return true;
    }

    std::vector<std::pair<std::uint8_t, bool>> held;
};

/// A player at the main menu (and the game screen it opens) that does one thing at a time: each
/// frame after the menu's update it calls act(), and after an action (act() true) it rests `rest`
/// frames with the keys it pressed held down, so that fades and polls catch up. `rest` is
/// usualRest before each act(), which may set another for the action it takes. After frameLimit
/// frames the program is stopped, so that a player who cannot go on does not play for ever.
class RestingMenuPlayer : public FrontEnd {
public:
    RestingMenuPlayer(int frameLimit, int usualRest)
        : rest(usualRest), frameLimit(frameLimit), usualRest(usualRest) {}
    void update() override {
        menu.update();
        ++frame;
        if (frame > frameLimit)
            Engine::getInstance()->setRunning(false);
        if (frame < restUntil)
            return;
        hands.releaseKeys();
        rest = usualRest;
        if (act())
            restUntil = frame + rest;
    }
    void render() override { menu.render(); }
    void buildMenu(int window) override { menu.buildMenu(window); }

protected:
    /// One action; false when there was nothing to do this frame.
    virtual bool act() = 0;

    MainMenu menu;
    ScriptedHands hands;
    int frame = 0;
    int rest;

private:
    int frameLimit;
    int usualRest;
    int restUntil = 0;
};

} // namespace e2e
