// The info box of a running level at the window sizes a player uses, played through the game's own
// input on the headless backend with the sample data: the player right-clicks the objects of the
// first level, and of the fifth with its windmill and bakery, at the points of each that lie
// nearest the right and the bottom edge of the screen (and the left and top edges), and every info
// box that opens, its frame and its texts, is drawn inside the screen and in the part of it that
// the HUD leaves free: the frame drawn again without the HUD shows the same pixels over the box.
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
        Profil* p = e2e::addPlayer("Newcomer", {"Dialog1"});
        if (!levelName.empty())
            e2e::addEveryCard(*p);
        makeGame();
    }

    /// The level of the main list to play (opened for the player), or empty for the first tutorial.
    static inline std::string levelName;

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
            started = true;
            if (levelName.empty()) {
                clickMarker(*game->getTutorialItems().front(), 20);
                return;
            }
            for (const auto& item : game->getLevelItems())
                if (item->name == levelName) {
                    // A profile that has come this far: the level is open to it.
                    item->playable = 1;
                    clickMarker(*item, 20);
                    return;
                }
            faults.push_back("no marker of " + levelName);
            finish();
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
        e2e::ScriptedHands::moveTo(int(at.x), int(at.y));
        e2e::ScriptedHands::pressAt(int(at.x), int(at.y), msg::RightButtonDown, msg::RightButtonUp);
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
        const platform::Rect& b = box->getBox();
        hudOver(current, {b.left - 10, b.top - 10, b.right + 10, b.bottom + 30});
    }

    /// The HUD's pixels over the info box's frame: the frame is drawn once more without the HUD,
    /// and more than a few pixels that change there lay under one of its parts.
    void hudOver(const std::string& what, const platform::Rect& frame) {
        Canvas* canvas = activeCanvas();
        GuiElement* hud = game->getWindow(gameWindow::kHud);
        std::vector<std::uint32_t> with;
        std::vector<std::uint32_t> without;
        int w = 0;
        int h = 0;
        if (!canvas || !hud || !canvas->readBackBuffer(with, w, h))
            return;
        hud->getBehaviour().visible = false;
        canvas->beginFrame(0xFF000000u);
        canvas->drawThroughPostEffects(*game);
        game->drawGui(false);
        canvas->readBackBuffer(without, w, h);
        canvas->endFrameUnshown();
        hud->getBehaviour().visible = true;
        if (with.size() != without.size())
            return;
        int changed = 0;
        platform::Rect where{frame.right, frame.bottom, frame.left, frame.top};
        for (int y = std::max(frame.top, 0); y < std::min(frame.bottom, h); ++y)
            for (int x = std::max(frame.left, 0); x < std::min(frame.right, w); ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                if (with[i] == without[i])
                    continue;
                ++changed;
                where = {std::min(where.left, x), std::min(where.top, y), std::max(where.right, x + 1),
                         std::max(where.bottom, y + 1)};
            }
        if (changed > 20)
            faults.push_back(what + ": the HUD lies over the info box " + e2e::showRect(frame) + " within " +
                             e2e::showRect(where) + " (" + std::to_string(changed) + " pixels)");
    }

    bool started = false;
    std::vector<std::pair<std::string, platform::Vec2>> points;
    std::size_t next = 0;
    std::string current;
    int looking = 0;
};

class InfoBoxRun : public e2e::WindowSizeTest {};

TEST_P(InfoBoxRun, EveryInfoBoxStaysInsideTheScreenClearOfTheHud) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    InfoBoxLooker::levelName.clear();
    expectLookedAtWithoutFault<InfoBoxLooker>(InfoBoxLooker::boxesSeen, 8,
                                              "a box for each side of the well and the cart at least");
}

TEST_P(InfoBoxRun, TheBakerysAndWindmillsInfoBoxesStayClearOfTheHud) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    InfoBoxLooker::levelName = "Level 5";
    expectLookedAtWithoutFault<InfoBoxLooker>(InfoBoxLooker::boxesSeen, 12,
                                              "a box for each side of three buildings at least");
    InfoBoxLooker::levelName.clear();
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, InfoBoxRun,
                         ::testing::Values(e2e::WindowSize{800, 600}, e2e::WindowSize{1024, 768},
                                           e2e::WindowSize{1920, 1080}),
                         e2e::windowSizeName);

} // namespace
