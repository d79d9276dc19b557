// The whole game on the headless backend with the sample data, run twice. First run, without any
// profile: the player types a name, switches the tutorial off, creates the profile, starts the game,
// picks the first level on the selection map, starts it and wins it by farming with the mouse (sow,
// water, harvest, store, the donkey cart to the market), takes the won window's OK, goes back to the
// main menu from the map and quits. Second run: the profile is active with its points, and the
// level's item on the map shows a medal.
#include "core/Engine.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/LevelFarmer.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "platform/input/KeyCodes.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kFirstLevel = "Tutorial Part 1";

// Plays by looking at the screens each frame and doing the one thing that leads on; every action
// is followed by a few frames of rest so that fades and polls catch up.
class GamePlayer final : public e2e::RestingMenuPlayer {
public:
    GamePlayer() : RestingMenuPlayer(20000, 10) {
        Profil* active = ProfilManager::getInstance()->getActiveProfil();
        activeAtStart = active ? active->name : "";
        pointsAtStart = active ? active->guthaben : -1;
        firstWindow = menu.getCurrentWindow();
    }

    /// The second run: only looks at the map and quits.
    static inline bool lookOnly = false;
    static inline std::string activeAtStart;
    static inline int pointsAtStart = -1;
    static inline int firstWindow = -1;
    static inline std::vector<std::string> seen;
    static inline bool won = false;
    static inline int pointsOnTheMap = -1;
    static inline bool medalOnTheMap = false;

private:
    void note(const std::string& what) {
        if (seen.empty() || seen.back() != what)
            seen.push_back(what);
    }
    bool tutorialRunning() const { return e2e::runningTutorialStep() != nullptr; }
    bool act() override {
        using namespace MainMenuButton;
        if (!menu.isInGame()) {
            if (done() && menu.isWindowVisible(MainMenuWindow::kMainMenu)) {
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
                    hands.press(typedName[pending->name.size()], pending->name.empty());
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
        Game* game = e2e::gameScreen(menu);
        if (!game)
            return false;
        switch (game->getState()) {
        case kStoryDialog:
            return follow(*game, e2e::Farmer::story(*game));
        case kLevelSelection:
            if (lookOnly && !looked)
                lookAtTheMap(*game);
            if (done()) {
                pointsOnTheMap = game->getPoints();
                // The way back asks first; the answer comes once the question has faded in.
                note("map: back");
                const int id = askedBack ? gameId::kBackYes : gameId::kMapBack;
                askedBack = true;
                return e2e::ScriptedHands::click(*game, id);
            }
            for (const auto& item : game->getTutorialItems())
                if (item->name == kFirstLevel) {
                    note("map: first level");
                    e2e::ScriptedHands::clickMarker(*item);
                    return true;
                }
            return false;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart) {
                note("level start");
                return e2e::ScriptedHands::click(*game, gameId::kLevelStartOk);
            }
            return follow(*game, farmer.next(*game));
        case kLevelRunning:
            return follow(*game, farmer.next(*game));
        case kLevelWon:
            note("won");
            won = true;
            return e2e::ScriptedHands::click(*game, gameId::kWonOk);
        default:
            return false;
        }
    }

    bool done() const { return lookOnly ? looked : won; }
    bool follow(Game& game, const e2e::FarmMove& move) {
        if (!move)
            return false;
        note(move.step);
        rest = move.pause;
        return e2e::carryOut(game, move);
    }
    void lookAtTheMap(Game& game) {
        note("map: look");
        looked = true;
        for (const auto& item : game.getTutorialItems())
            if (item->name == kFirstLevel)
                for (int p : {levelPicture::kCopper, levelPicture::kSilver, levelPicture::kGold})
                    if (TexDetails* d = game.getStateDetails(p); d && d->texture == item->stateTexture)
                        medalOnTheMap = true;
    }

    // The name is typed with Shift held for its first letter.
    const std::vector<std::uint8_t> typedName = {platform::input::key::T, platform::input::key::A,
                                                 platform::input::key::M, platform::input::key::I,
                                                 platform::input::key::T};
    e2e::Farmer farmer;
    bool askedBack = false;
    bool looked = false;
};

TEST(MenuGameRun, ANewPlayerWinsTheFirstLevelAndFindsTheMedalNextTime) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;

    GamePlayer::lookOnly = false;
    GamePlayer::seen.clear();
    GamePlayer::won = false;
    ASSERT_EQ(e2e::SampleRun::run<GamePlayer>(), 0);
    const std::string firstRun = testing::PrintToString(GamePlayer::seen);
    EXPECT_EQ(GamePlayer::firstWindow, MainMenuWindow::kNewProfile);
    EXPECT_TRUE(GamePlayer::won) << firstRun;
    EXPECT_EQ(GamePlayer::seen.back(), "menu again") << firstRun;
    for (const char* step : {"typing", "create", "play", "map: first level", "level start", "sow", "water",
                             "harvest", "store", "cart", "take all", "ok", "won", "map: back"})
        EXPECT_NE(std::find(GamePlayer::seen.begin(), GamePlayer::seen.end(), step), GamePlayer::seen.end())
            << step << " in " << firstRun;
    const int wonPoints = GamePlayer::pointsOnTheMap;
    EXPECT_GT(wonPoints, 0);

    GamePlayer::lookOnly = true;
    GamePlayer::seen.clear();
    GamePlayer::pointsOnTheMap = -1;
    GamePlayer::medalOnTheMap = false;
    ASSERT_EQ(e2e::SampleRun::run<GamePlayer>(), 0);
    const std::string secondRun = testing::PrintToString(GamePlayer::seen);
    EXPECT_EQ(GamePlayer::firstWindow, MainMenuWindow::kMainMenu);
    EXPECT_EQ(GamePlayer::activeAtStart, "Tamit");
    EXPECT_EQ(GamePlayer::pointsAtStart, wonPoints) << "the profile keeps the won level's points";
    EXPECT_EQ(GamePlayer::pointsOnTheMap, wonPoints) << secondRun;
    EXPECT_TRUE(GamePlayer::medalOnTheMap) << secondRun;
    EXPECT_EQ(GamePlayer::seen.back(), "menu again") << secondRun;
    const std::string profiles = testsupport::readFile(run.appData.file("Dunewick/profil.prf"));
    EXPECT_NE(profiles.find(kFirstLevel), std::string::npos) << "the level's result in the saved game\n"
                                                             << profiles;
}

} // namespace
