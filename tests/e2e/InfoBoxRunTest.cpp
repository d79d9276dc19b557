// The info box of a running level at the window sizes a player uses, played through the game's own
// input on the headless backend with the sample data: the player right-clicks the objects of the
// first level at the points of each that lie nearest the right and the bottom edge of the screen
// (and the left and top edges), and every info box that opens, its frame and its texts, is drawn
// inside the screen.
#include "core/InputState.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/TextWatch.h"
#include "world/InfoBox.h"
#include "world/LevelItem.h"
#include "world/objects/Objekte.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace msg = platform::window::msg;

e2e::WatchingCanvas watcher;

class InfoBoxLooker final : public e2e::GameScreenPlayer {
public:
    InfoBoxLooker() {
        e2e::addPlayer("Newcomer", {"Dialog1"});
        makeGame();
    }

    void render() override {
        e2e::Watch watch(watcher);
        drawGame();
        if (looking && --looking == 0)
            lookAtTheBox();
    }

    static inline std::vector<std::string> faults;
    static inline int boxesSeen = 0;

protected:
    void play() override {
        if (gaveUpAfter(3000, faults, "the run got stuck"))
            return;
        if (game->getState() == kLevelSelection && !started) {
            clickMarker(*game->getTutorialItems().front(), 20);
            started = true;
            return;
        }
        if (game->getShownWindow() == gameWindow::kLevelStart) {
            clickElement(gameId::kLevelStartOk, 40);
            return;
        }
        if (game->getState() != kLevelRunning || !world())
            return;
        if (points.empty())
            findPoints();
        if (next >= points.size()) {
            finish();
            return;
        }
        const auto& [name, at] = points[next++];
        current = name;
        auto& h = platform::headless::headlessWindow();
        const platform::window::WindowHandle w = Engine::getInstance()->getMainWindow();
        const std::intptr_t p = (std::intptr_t(int(at.y)) << 16) | std::intptr_t(int(at.x));
        h.injectMessage(w, msg::MouseMove, 0, p);
        h.injectMessage(w, msg::RightButtonDown, 0, p);
        h.injectMessage(w, msg::RightButtonUp, 0, p);
        looking = 3;
        rest(6);
    }

private:
    /// For every building of the level: its opaque points furthest right, down, left and up.
    void findPoints() {
        for (Objekte* o : world()->getBuildings()) {
            const platform::Vec2 p = o->getPosition(false);
            const float w = float(o->getFrameWidth() * o->getScale().x);
            const float h = float(o->getFrameHeight() * o->getScale().y);
            platform::Vec2 right{-1.f, 0.f}, down{0.f, -1.f}, left{1e9f, 0.f}, up{0.f, 1e9f};
            Mouse m;
            for (float y = p.y + 1.f; y < p.y + h; y += 2.f)
                for (float x = p.x + 1.f; x < p.x + w; x += 2.f) {
                    m.x = x;
                    m.y = y;
                    if (!o->isHit(&m))
                        continue;
                    if (x > right.x)
                        right = {x, y};
                    if (y > down.y)
                        down = {x, y};
                    if (x < left.x)
                        left = {x, y};
                    if (y < up.y)
                        up = {x, y};
                }
            if (right.x < 0.f)
                continue;
            const std::string name = o->getName(true);
            for (const auto& [side, at] : {std::pair{"right", right}, std::pair{"bottom", down},
                                           std::pair{"left", left}, std::pair{"top", up}})
                points.emplace_back(name + " at its " + side, at);
        }
        if (points.empty())
            faults.push_back("the level has no building to point at");
    }

    void lookAtTheBox() {
        const InfoBox* box = world() ? world()->getInfoBox() : nullptr;
        if (!box)
            return;
        ++boxesSeen;
        const int w = activeCanvas()->getWidth();
        const int h = activeCanvas()->getHeight();
        auto outside = [&](const platform::Rect& r) {
            return r.left < 0 || r.top < 0 || r.right > w || r.bottom > h;
        };
        for (const e2e::DrawnCover& c : watcher.covers)
            if (outside(c.at))
                faults.push_back(current + ": the frame " + e2e::showRect(c.at) + " leaves the screen");
        for (const e2e::DrawnText& t : watcher.texts)
            if ((t.text == box->getTitle() || t.text == box->getText()) && outside(t.area))
                faults.push_back(current + ": \"" + t.text + "\" in " + e2e::showRect(t.area) +
                                 " leaves the screen");
    }

    bool started = false;
    std::vector<std::pair<std::string, platform::Vec2>> points;
    std::size_t next = 0;
    std::string current;
    int looking = 0;
};

class InfoBoxRun : public e2e::WindowSizeTest {};

TEST_P(InfoBoxRun, EveryInfoBoxStaysInsideTheScreen) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    expectLookedAtWithoutFault<InfoBoxLooker>(InfoBoxLooker::boxesSeen, 8,
                                              "a box for each side of the well and the cart at least");
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, InfoBoxRun,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

} // namespace
