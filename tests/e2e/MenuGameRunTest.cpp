// The whole game on the headless backend with the sample data, run twice. First run, without any
// profile: the player types the name of the testers' profile (whose F6 wins the running level),
// switches the tutorial off, creates the profile, starts the game, picks the first level on the
// selection map, starts it, wins it with F6, takes the won window's OK, goes back to the main menu
// from the map and quits. Second run: the profile is active, with the points and the medal.
#include "core/Engine.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kFirstLevel = "Tutorial Part 1";

// Plays by looking at the screens each frame and doing the one thing that leads on; every action
// is followed by a few frames of rest so that fades and polls catch up.
class GamePlayer final : public FrontEnd {
public:
    GamePlayer() {
        Profil* active = ProfilManager::getInstance()->getActiveProfil();
        activeAtStart = active ? active->name : "";
        pointsAtStart = active ? active->guthaben : -1;
        firstWindow = menu.getCurrentWindow();
    }
    void update() override {
        menu.update();
        ++frame;
        if (frame > 20000)
            Engine::getInstance()->setRunning(false);
        if (frame < restUntil)
            return;
        hands.releaseKeys();
        if (act())
            restUntil = frame + 10;
    }
    void render() override { menu.render(); }
    void buildMenu(int w) override { menu.buildMenu(w); }

    static inline bool quitOnly = false;
    static inline std::string activeAtStart;
    static inline int pointsAtStart = -1;
    static inline int firstWindow = -1;
    static inline std::vector<std::string> seen;
    static inline bool won = false;

private:
    void note(const std::string& what) {
        if (seen.empty() || seen.back() != what)
            seen.push_back(what);
    }
    bool tutorialRunning() const {
        TutorialManager* t = Engine::getInstance()->getTutorialManager();
        return t && t->getRunning() && t->getRunning()->getCurrentStep();
    }
    // One action; false when there was nothing to do this frame.
    bool act() {
        using namespace MainMenuButton;
        if (quitOnly)
            return e2e::ScriptedHands::click(menu, kQuit);
        if (!menu.isInGame()) {
            if (won && menu.isWindowVisible(MainMenuWindow::kMainMenu)) {
                note("menu again");
                return e2e::ScriptedHands::click(menu, kQuit);
            }
            if (menu.isWindowVisible(MainMenuWindow::kNewProfile)) {
                if (tutorialRunning()) {
                    note("new-profile tutorial");
                    return e2e::ScriptedHands::click(menu, kNewRoot);
                }
                Profil* pending = menu.getNewProfile();
                if (pending && pending->name.size() < typedName.size()) {
                    note("typing");
                    hands.press(typedName[pending->name.size()]);
                    return true;
                }
                if (pending && pending->tutorial) {
                    note("tutorial off");
                    return e2e::ScriptedHands::click(menu, kTutorial);
                }
                note("create");
                return e2e::ScriptedHands::click(menu, kCreate);
            }
            if (menu.isWindowVisible(MainMenuWindow::kProfileList)) {
                note("list");
                return e2e::ScriptedHands::click(menu, kProfileDone);
            }
            if (menu.isWindowVisible(MainMenuWindow::kMainMenu)) {
                note("play");
                return e2e::ScriptedHands::click(menu, kStart);
            }
            return false;
        }
        Game* game = menu.getGame() ? menu.getGame()->getGameScreen() : nullptr;
        if (!game)
            return false;
        switch (game->getState()) {
        case kStoryDialog:
            note("story");
            return e2e::ScriptedHands::click(*game, gameId::kStorySkip) ||
                   e2e::ScriptedHands::click(*game, gameId::kStoryRoot);
        case kLevelSelection:
            if (won) {
                // The way back asks first; the answer comes once the question has faded in.
                note("map: back");
                const int id = askedBack ? gameId::kBackYes : gameId::kMapBack;
                askedBack = true;
                return e2e::ScriptedHands::click(*game, id);
            }
            for (const auto& item : game->getTutorialItems())
                if (item->name == kFirstLevel) {
                    note("map: first level");
                    const float w = float(item->firstFrame.right - item->firstFrame.left) * item->scale.x;
                    const float h = float(item->firstFrame.bottom - item->firstFrame.top) * item->scale.y;
                    e2e::ScriptedHands::clickAt(int(item->position.x + w / 2), int(item->position.y + h / 2));
                    return true;
                }
            return false;
        case kLevelPaused:
            note("level start");
            return e2e::ScriptedHands::click(*game, gameId::kLevelStartOk);
        case kLevelRunning:
            note("running: F6");
            hands.press(0x40);
            return true;
        case kLevelWon:
            note("won");
            won = true;
            return e2e::ScriptedHands::click(*game, gameId::kWonOk);
        default:
            return false;
        }
    }

    // w e x l y
    const std::vector<std::uint8_t> typedName = {0x11, 0x12, 0x2D, 0x26, 0x15};
    MainMenu menu;
    e2e::ScriptedHands hands;
    int frame = 0;
    int restUntil = 0;
    bool askedBack = false;
};

TEST(MenuGameRun, ANewPlayerWinsTheFirstLevelAndFindsTheMedalNextTime) {
    if (!e2e::sampleDataBuilt())
        GTEST_SKIP() << "sample data not built (make data)";
    e2e::SampleRun run;

    GamePlayer::quitOnly = false;
    GamePlayer::seen.clear();
    GamePlayer::won = false;
    ASSERT_EQ(e2e::SampleRun::run<GamePlayer>(), 0);
    EXPECT_TRUE(GamePlayer::won) << testing::PrintToString(GamePlayer::seen);
    EXPECT_EQ(GamePlayer::seen.back(), "menu again") << testing::PrintToString(GamePlayer::seen);
    EXPECT_EQ(GamePlayer::firstWindow, MainMenuWindow::kNewProfile);

    GamePlayer::quitOnly = true;
    ASSERT_EQ(e2e::SampleRun::run<GamePlayer>(), 0);
    EXPECT_EQ(GamePlayer::firstWindow, MainMenuWindow::kMainMenu);
    EXPECT_EQ(GamePlayer::activeAtStart, "wexly");
    EXPECT_GT(GamePlayer::pointsAtStart, 99999) << "the testers' points and the won level's";
    const std::string profiles = testsupport::readFile(run.appData.file("Dunewick/profil.prf"));
    EXPECT_NE(profiles.find(kFirstLevel), std::string::npos) << "the level's result in the saved game\n"
                                                             << profiles;
}

} // namespace
