// The whole game screen on the headless backend with the sample data: a front end of the test's
// own creates the game screen for a new profile, and a scripted player picks the first level on
// the selection map, starts it, sows, waters and harvests papyrus, stores it, sends the donkey cart
// to the market, reaches the goals, confirms the won window and finds a medal on the level's item
// back on the map; the profile file on disk holds the result and the points.
#include "core/Application.h"
#include "core/DInput.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/SampleRun.h"
#include "game/Game.h"
#include "gfx/Canvas.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/window/WindowSystem.h"
#include "ui/Textmanager.h"
#include "ui/TutorialManager.h"
#include "world/LevelItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kLevelName = "Tutorial Part 1";

// The game screen alone, as the front end will drive it; the player is a script of what a person
// would click next, looking at the screen.
class GameScreenDriver final : public e2e::GameScreenPlayer {
public:
    GameScreenDriver() {
        e2e::addPlayer("Tester");
        makeGame();
    }

    void play() override {
        if (gaveUpAfter(3000, steps, "gave up")) // a player who cannot win gives up
            return;
        switch (game->getState()) {
        case kLevelSelection:
            if (sawWon) {
                LevelItem* item = findItem();
                medalTexture = item ? item->stateTexture : nullptr;
                bestTime = item ? item->bestTime : -1.0;
                points = game->getPoints();
                steps.push_back("back on the map");
                finish();
                return;
            }
            if (LevelItem* item = findItem()) {
                steps.push_back("start");
                clickMarker(*item, 10);
            }
            return;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart) {
                steps.push_back("confirm");
                clickElement(gameId::kLevelStartOk, 10);
            } else {
                follow(farmer.next(*game));
            }
            return;
        case kLevelWon:
            sawWon = true;
            steps.push_back("won");
            clickElement(gameId::kWonOk, 10);
            return;
        case kLevelLost:
            steps.push_back("lost");
            finish();
            return;
        case kLevelRunning:
        case kStoryDialog: // the opening story
            follow(farmer.next(*game));
            return;
        default:
            return;
        }
    }

    void follow(const e2e::FarmMove& move) {
        if (!move)
            return;
        steps.push_back(move.step);
        if (move.element)
            clickElement(move.element, move.pause);
        else
            click(move.x, move.y, move.pause);
    }

    LevelItem* findItem() const { return tutorialItem(kLevelName); }

    e2e::Farmer farmer;
    bool sawWon = false;

    static inline std::vector<std::string> steps;
    static inline Textur* medalTexture = nullptr;
    static inline double bestTime = -1.0;
    static inline int points = -1;
};

TEST(GameRunTest, TheFirstLevelIsPlayedFromTheMapToAMedalAndSaved) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    GameScreenDriver::steps.clear();
    std::vector<Textur*> medals;
    ShellFactories factories = e2e::SampleRun::factories([&]() -> std::unique_ptr<FrontEnd> {
        auto driver = std::make_unique<GameScreenDriver>();
        for (int p : {levelPicture::kCopper, levelPicture::kSilver, levelPicture::kGold})
            if (TexDetails* d = driver->game->getStateDetails(p))
                medals.push_back(d->texture);
        return driver;
    });
    linkTextmanager(factories.links);
    linkTutorialManager(factories.links);
    const int rc = runApplication(factories);
    EXPECT_EQ(rc, 0);
    const auto& steps = GameScreenDriver::steps;
    std::string all;
    for (const auto& s : steps)
        all += s + ", ";
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "back on the map") << all;
    for (const char* wanted :
         {"start", "confirm", "sow", "water", "harvest", "store", "cart", "take all", "ok", "won"})
        EXPECT_NE(std::find(steps.begin(), steps.end(), wanted), steps.end()) << wanted << " in " << all;
    ASSERT_EQ(medals.size(), 3u);
    EXPECT_NE(std::find(medals.begin(), medals.end(), GameScreenDriver::medalTexture), medals.end())
        << "the item shows a medal";
    EXPECT_GT(GameScreenDriver::bestTime, 0.0);
    EXPECT_GT(GameScreenDriver::points, 0);

    // The profile file on disk: the level's time and one win, and the points.
    const std::string file = run.profiles();
    ASSERT_FALSE(file.empty());
    std::unique_ptr<Node> root = Node::parse(file);
    ASSERT_NE(root, nullptr);
    const Node* profil = root->getChild(0, "PROFIL");
    ASSERT_NE(profil, nullptr);
    EXPECT_EQ(profil->getChild(0, "GUTHABEN")->getInt(0, -1), GameScreenDriver::points);
    const Node* saved = profil->getChild(0, "SAVEGAME")->getChild(0, "LEVEL")->getChild(0, kLevelName);
    ASSERT_NE(saved, nullptr);
    EXPECT_NEAR(saved->getChild(0, "ZEIT")->getDouble(0, -1.0), GameScreenDriver::bestTime, 1e-5);
    EXPECT_EQ(saved->getChild(0, "ANZ")->getInt(0, 0), 1);
    EXPECT_EQ(profil->getChild(0, "SAVEGAME")->getChild(0, "ACTIVE_LEVEL"), nullptr);
}

} // namespace
