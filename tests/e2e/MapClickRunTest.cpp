// The selection map after a level, played through the game's own input on the headless backend with
// the sample data: the player starts the first tutorial level from its marker, goes back to the map
// through the pause menu and, with the pointer at rest where the pause menu's button was, presses
// the button without a move; then clicks at three empty places of the map. None of those clicks
// opens a level's start window, and no marker's tooltip ("Best time") shows beside the pointer on
// the frames after them.
#include "core/DInput.h"
#include "core/InputState.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/TextWatch.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace msg = platform::window::msg;

e2e::WatchingCanvas watcher;

class MapClicker final : public e2e::GameScreenPlayer {
public:
    MapClicker() {
        e2e::addPlayer("Newcomer", {"Dialog1"});
        makeGame();
        if (const std::string* t = Engine::getInstance()->getTextmanager()->getText("BESTE_ZEIT"))
            bestTimeText = *t;
    }

    void render() override {
        e2e::Watch watch(watcher);
        drawGame();
        if (looking > 0)
            lookAtTheMap();
    }

    static inline std::vector<std::string> faults;
    static inline std::vector<std::string> steps;
    static inline int framesLookedAt = 0;

protected:
    void play() override {
        if (gaveUpAfter(4000, faults, "the run got stuck at step " + std::to_string(step)))
            return;
        switch (step) {
        case 0: // the first tutorial marker, from the map
            if (game->getState() == kLevelSelection && game->getShownWindow() == gameWindow::kMap) {
                clickMarker(*game->getTutorialItems().front(), 20);
                ++step;
            }
            return;
        case 1:
            if (game->getShownWindow() == gameWindow::kLevelStart) {
                steps.push_back("level start window");
                clickElement(gameId::kLevelStartOk, 60);
                ++step;
            }
            return;
        case 2:
            if (game->getState() == kLevelRunning) {
                steps.push_back("level running");
                clickElement(gameId::kPauseButton, 60);
                ++step;
            }
            return;
        case 3:
            if (game->getState() == kLevelPaused && game->getPauseWindow() &&
                game->getPauseWindow()->getDesc().alpha >= 255.f) {
                clickElement(gameId::kToSelection, 10);
                ++step;
            }
            return;
        case 4: {
            if (game->getState() != kLevelSelection || game->getLevel())
                return;
            steps.push_back("back on the map");
            // The pointer has not moved since the map opened: it rests where the pause menu's
            // button was, on empty sand (checked, or the test would prove nothing).
            const platform::Vec2 at = pointer();
            if (markerAt(at))
                faults.push_back("the pointer came back onto a marker; the run tests nothing");
            // A person looks at the map for two seconds, then clicks without moving.
            look(125);
            ++step;
            return;
        }
        case 5: {
            const platform::Vec2 at = pointer();
            press(at, false);
            look(90);
            ++step;
            return;
        }
        case 6:
        case 7:
        case 8: {
            // Empty sand, away from the markers and the two buttons of the map.
            static constexpr float kPlaces[][2] = {{0.05f, 0.05f}, {0.95f, 0.45f}, {0.6f, 0.85f}};
            const int w = activeCanvas()->getWidth();
            const int h = activeCanvas()->getHeight();
            const platform::Vec2 at{kPlaces[step - 6][0] * float(w), kPlaces[step - 6][1] * float(h)};
            if (markerAt(at))
                faults.push_back("place " + std::to_string(step - 6) + " lies on a marker");
            press(at, true);
            look(90);
            ++step;
            return;
        }
        default:
            finish();
            return;
        }
    }

private:
    platform::Vec2 pointer() const { return Engine::getInstance()->getDInput()->getMouse()->getPosition(); }

    bool markerAt(platform::Vec2 at) const {
        Mouse m;
        m.x = at.x;
        m.y = at.y;
        for (const auto* list : {&game->getTutorialItems(), &game->getLevelItems()})
            for (const auto& item : *list)
                if (item->visible && item->isHit(&m))
                    return true;
        return false;
    }

    /// A press and release of the left button at the point; with moved, the pointer goes there first.
    void press(platform::Vec2 at, bool moved) {
        if (moved)
            e2e::ScriptedHands::moveTo(int(at.x), int(at.y));
        e2e::ScriptedHands::pressAt(int(at.x), int(at.y), msg::LeftButtonDown, msg::LeftButtonUp);
        ++presses;
    }

    void look(int frames) {
        looking = frames;
        rest(frames);
    }

    /// What the player sees on each frame while looking: still the map, no start window, no tooltip.
    void lookAtTheMap() {
        --looking;
        ++framesLookedAt;
        const std::string when = " on a frame after " + std::to_string(presses) + " presses";
        if (game->getState() != kLevelSelection || game->getShownWindow() != gameWindow::kMap)
            faults.push_back("the map gave way to window " + std::to_string(game->getShownWindow()) + when);
        for (const e2e::DrawnText& t : watcher.texts)
            if (!bestTimeText.empty() && t.text.find(bestTimeText) != std::string::npos) {
                faults.push_back("a marker's tooltip \"" + t.text + "\" shows" + when);
                break;
            }
        if (looking == 0 && faults.size() > 12)
            finish();
    }

    int step = 0;
    int looking = 0;
    int presses = 0;
    std::string bestTimeText;
};

TEST(MapClickRun, ClicksOnEmptySandAfterALevelStartNothingAndShowNoTooltip) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    MapClicker::faults.clear();
    MapClicker::steps.clear();
    MapClicker::framesLookedAt = 0;
    ASSERT_EQ(e2e::SampleRun::run<MapClicker>(), 0);
    EXPECT_EQ(MapClicker::steps,
              (std::vector<std::string>{"level start window", "level running", "back on the map"}));
    EXPECT_GE(MapClicker::framesLookedAt, 480) << "the map was watched after every click";
    EXPECT_TRUE(MapClicker::faults.empty()) << testing::PrintToString(MapClicker::faults);
}

} // namespace
