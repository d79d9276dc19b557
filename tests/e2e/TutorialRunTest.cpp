// The whole game on the headless backend with the sample data and the tutorial switched on: a new
// player who does what every tutorial step asks (clicks the element it points at, or the middle of
// the area it points at, or anywhere for a text) walks through the opening story, the selection
// map's tutorial and every tutorial level's dialog to its end, wins each tutorial level (with the
// testers' F6) and sees the story dialog that follows the tutorials. A step that waits for a click
// nobody can make stops the walk, and the test names the step.
// With DW_TUTORIAL_SHOTS set to a folder, every step and story part is written there as a PNG.
#include "core/Engine.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/LevelFarmer.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/Files.h"
#include "platform/gpu/Image.h"
#include "ui/Dialog.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

class TutorialPlayer final : public e2e::RestingMenuPlayer {
public:
    TutorialPlayer() : RestingMenuPlayer(60000, 12) {}

    static inline std::vector<std::string> steps;   // "dialog: text" of every step followed
    static inline std::vector<std::string> stories; // names of the story dialogs seen
    static inline std::set<std::string> won;        // tutorial levels won
    static inline bool finished = false;

private:
    // Pictures wait for each step and story part to fade in fully; without them the player
    // clicks on as soon as a step shows.
    static bool photographing() { return std::getenv("DW_TUTORIAL_SHOTS") != nullptr; }
    void shot(const std::string& what) {
        const char* folder = std::getenv("DW_TUTORIAL_SHOTS");
        if (!folder)
            return;
        const auto& f = platform::gpu::headlessGpu().lastFrame;
        std::vector<std::uint8_t> png;
        if (f.width <= 0 ||
            !platform::gpu::encodePng(f.pixels.data(), f.width, f.height, f.width, false, png))
            return;
        char name[32];
        std::snprintf(name, sizeof name, "%03d-", ++shots);
        std::string safe;
        for (char c : what)
            safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        platform::writeFileAtomic(std::string(folder) + "/" + name + safe.substr(0, 40) + ".png",
                                  std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    // The step shown: remembered, photographed once it has faded in, then answered as it asks.
    bool followStep(TutorialStep* s, GUIDrawKlasse& screen) {
        if (s != lastStep) {
            lastStep = s;
            shownAt = frame;
            steps.push_back(e2e::tutorialOverlay()->getRunning()->name + ": " + s->text.substr(0, 50));
            return false;
        }
        if (frame < shownAt + (photographing() ? 70 : 2))
            return false;
        shot(e2e::tutorialOverlay()->getRunning()->name);
        const int type = s->clickType == tutorialClick::kDialog ? s->savedType : s->clickType;
        if (type == tutorialClick::kButton && s->targetId >= 0)
            return e2e::ScriptedHands::click(screen, s->targetId);
        if (type == tutorialClick::kRect) {
            e2e::ScriptedHands::clickAt((s->rect.left + s->rect.right) / 2,
                                        (s->rect.top + s->rect.bottom) / 2);
            return true;
        }
        e2e::ScriptedHands::clickAt(8, 8);
        return true;
    }
    bool act() override {
        using namespace MainMenuButton;
        if (!menu.isInGame()) {
            if (finished)
                return e2e::ScriptedHands::click(menu, kQuit);
            if (TutorialStep* s = e2e::runningTutorialStep()) {
                e2e::ScriptedHands::clickAt(8, 8);
                (void)s;
                return true;
            }
            if (menu.isWindowVisible(MainMenuWindow::kNewProfile)) {
                Profil* pending = menu.getNewProfile();
                if (pending && pending->name.size() < typedName.size()) {
                    hands.press(typedName[pending->name.size()]);
                    return true;
                }
                return e2e::ScriptedHands::click(menu, kCreate);
            }
            if (menu.isWindowVisible(MainMenuWindow::kProfileList))
                return e2e::ScriptedHands::click(menu, kProfileDone);
            if (menu.isWindowVisible(MainMenuWindow::kMainMenu))
                return e2e::ScriptedHands::click(menu, kStart);
            return false;
        }
        Game* game = e2e::gameScreen(menu);
        if (!game)
            return false;
        if (game->getState() != lastState) {
            lastState = game->getState();
            stateSince = frame;
        }
        if (TutorialStep* s = e2e::runningTutorialStep())
            return followStep(s, *game);
        switch (game->getState()) {
        case kStoryDialog:
            if (Dialog* d = game->getStoryDialog()) {
                if (stories.empty() || stories.back() != d->getName()) {
                    stories.push_back(d->getName());
                    storyWait = frame + (photographing() ? 280 : 0); // the cover and the first part fade in
                }
                if (d->state != dia_running)
                    return false;
                if (frame < storyWait) {
                    return false;
                }
                shot(d->getName());
                storyWait = frame + (photographing() ? 150 : 0);
            }
            return e2e::ScriptedHands::click(*game, gameId::kStoryRoot);
        case kLevelSelection:
            // A player looks at the map a moment before clicking: its tutorial comes up first.
            if (frame < stateSince + 30)
                return false;
            for (const auto& item : game->getTutorialItems())
                if (item->bestTime < 0.0) {
                    e2e::ScriptedHands::clickMarker(*item);
                    return true;
                }
            if (frame > stateSince + 400) {
                finished = true;
                platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                                   platform::window::msg::Destroy, 0, 0);
            }
            return false;
        case kLevelPaused:
            // The level start window, or the market the tutorial opened: closed again.
            if (game->getShownWindow() == gameWindow::kLevelStart)
                return e2e::ScriptedHands::click(*game, gameId::kLevelStartOk);
            return e2e::ScriptedHands::click(*game, gameId::kMarketCancel);
        case kLevelRunning:
            if (game->getSelectedItem() && !pictured.count(game->getSelectedItem()->name)) {
                if (++runningFrames < 40)
                    return false;
                runningFrames = 0;
                pictured.insert(game->getSelectedItem()->name);
                shot("running " + game->getSelectedItem()->name);
            }
            hands.press(0x40); // F6
            return true;
        case kLevelWon:
            if (game->getSelectedItem())
                won.insert(game->getSelectedItem()->name);
            return e2e::ScriptedHands::click(*game, gameId::kWonOk);
        default:
            return false;
        }
    }

    // w e x l y: the testers' profile, whose F6 wins the running level
    const std::vector<std::uint8_t> typedName = {0x11, 0x12, 0x2D, 0x26, 0x15};
    int storyWait = 0;
    int shownAt = 0;
    int lastState = -1;
    int stateSince = 0;
    int shots = 0;
    int runningFrames = 0;
    std::set<std::string> pictured;
    TutorialStep* lastStep = nullptr;
};

TEST(TutorialRun, APlayerWhoFollowsEveryStepFinishesTheTutorials) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    ASSERT_EQ(e2e::SampleRun::run<TutorialPlayer>(), 0);
    EXPECT_TRUE(TutorialPlayer::finished) << testing::PrintToString(TutorialPlayer::steps);
    EXPECT_EQ(TutorialPlayer::won.size(), 4u) << testing::PrintToString(TutorialPlayer::steps);
    for (const char* story : {"Dialog1", "Dialog2"})
        EXPECT_NE(std::find(TutorialPlayer::stories.begin(), TutorialPlayer::stories.end(), story),
                  TutorialPlayer::stories.end())
            << story;
}

} // namespace
