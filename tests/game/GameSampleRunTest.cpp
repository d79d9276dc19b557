// The game screen over the level world with the sample data: a card bought in the shop on the
// map gives the next level a bigger storehouse, and a production building of that level turns
// goods into its product. Skipped when the sample data has not been built.
#include "GameTestSupport.h"

#include "core/SingleInstances.h"
#include "gfx/D3D.h"
#include "support/ShellStart.h"
#include "world/Level.h"

#include <filesystem>

namespace {

using namespace gametest;
namespace fs = std::filesystem;

bool sampleDataBuilt() {
    const fs::path data = DW_DATA_DIR;
    return fs::exists(data / "Game" / "Shop.cfg") && fs::exists(data / "Game" / "LevelData" / "Objekte.cfg");
}

class GameSampleRunTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        if (!sampleDataBuilt())
            GTEST_SKIP() << "the sample data is not built";
        fs::copy(DW_DATA_DIR, work.path(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::remove(fs::path(work.path()) / "Dunewick.gob");
        testsupport::writeFile(appData.file("Dunewick/config.cfg"),
                               gfxtest::displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
        ASSERT_EQ(testsupport::startShellWithTexts(), S_OK);
        Engine* hub = Engine::getInstance();
        hub->resetTutorialOverlay();
        canvas = std::make_unique<testsupport::RecordingCanvas>(1024, 768);
        profile = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        profile->name = "Anna";
        profile->Tutorial(false);
        timer()->tick();
        game = std::make_unique<Game>();
        frames(5);
    }

    /// The card of the shop whose upgrade is that name.
    GuiElement* card(const std::string& upgrade) const {
        for (GuiElement* e : game->getShopWindow()->collect())
            if (e->getDesc().name == upgrade)
                return e;
        return nullptr;
    }
    /// A player's click on the running level at (x, y).
    void clickMap(float x, float y) {
        moveMouse(x, y);
        game->mouseMove(input());
        game->mouseLDown(input());
    }
    /// How many goods of that kind the level's storehouse holds (the saved goods also hold the
    /// inputs of busy buildings).
    int stored(const std::string& kind) const {
        Level* level = game->getLevel() ? game->getLevel()->worldLevel() : nullptr;
        return level ? level->countStored(kind) : 0;
    }
    int storeStage() const {
        std::unique_ptr<Node> saved = game->getLevel()->save();
        const Node* buildings = saved ? saved->getChild(0, "GEBAEUDE") : nullptr;
        const Node* lager = buildings ? buildings->getChild(0, "Lager") : nullptr;
        return lager ? lager->getInt(0, -1) : -1;
    }
};

TEST_F(GameSampleRunTest, ACardBoughtOnTheMapGivesTheNextLevelABiggerStorehouse) {
    ASSERT_EQ(game->getState(), kLevelSelection);
    item("Level 1")->bestTime = 100.0; // the paper mill's card opens after the first level
    game->setPoints(1000);
    ASSERT_TRUE(game->shopClick(gameId::kMapShop));
    ASSERT_NE(game->getShopWindow(), nullptr);
    for (const char* upgrade : {"Lager", "Papierm\xFChle"}) {
        GuiElement* c = card(upgrade);
        ASSERT_NE(c, nullptr) << upgrade;
        ASSERT_TRUE(c->getBehaviour().clickable) << upgrade;
        game->shopClick(c->getDesc().id);
    }
    EXPECT_EQ(profile->getUpgrade("Lager")->level, 2);
    EXPECT_EQ(game->getPoints(), 1000 - 150 - 250);
    game->shopClick(gameId::kShopClose);

    game->startLevel(item("Level 3"));
    ASSERT_NE(game->getLevel(), nullptr) << game->getPrerequisiteText();
    game->confirmLevelStart();
    frames(3);
    EXPECT_EQ(storeStage(), 2);
    game->leaveLevel();

    // A second purchase shows in the level after it.
    game->shopClick(gameId::kMapShop);
    game->shopClick(card("Lager")->getDesc().id);
    game->shopClick(gameId::kShopClose);
    game->startLevel(item("Level 3"));
    ASSERT_NE(game->getLevel(), nullptr);
    EXPECT_EQ(storeStage(), 3);
}

TEST_F(GameSampleRunTest, PapyrusIsGrownPressedIntoPaperAndSold) {
    profile->setSchwere(0); // watering only when a plant is thirsty
    profile->addUpgrade("Papierm\xFChle");
    item("Level 1")->bestTime = 100.0;
    game->startLevel(item("Level 3"));
    ASSERT_NE(game->getLevel(), nullptr) << game->getPrerequisiteText();
    game->confirmLevelStart();
    frames(25); // the windows of the level start fade
    clickId(gameId::kSeedPapyrus);
    ASSERT_EQ(game->getToolMode(), 1);

    // Sow, water, harvest and collect on the first field until two bundles are stored.
    const float fieldX = 350.f, fieldY = 305.f;
    for (int i = 0; i < 600 && stored("Papyrus") < 2; ++i) {
        clickMap(fieldX, fieldY);
        if (i % 20 == 19)
            clickMap(60.f, 330.f); // the well refills
        frames(10);
    }
    ASSERT_GE(stored("Papyrus"), 2);
    const int papyrus = stored("Papyrus");

    // The paper mill (0.76, 0.27 of the screen, 153.6 pixels square) takes two bundles.
    for (int dy = 20; dy < 150 && stored("Papyrus") == papyrus; dy += 10)
        for (int dx = 20; dx < 150 && stored("Papyrus") == papyrus; dx += 10)
            clickMap(778.f + float(dx), 207.f + float(dy));
    ASSERT_EQ(stored("Papyrus"), papyrus - 2) << "the mill was filled";
    frames(180); // 8 s of processing and a little more

    // The sheet lies left of the mill's foot (778, 360); a click stores it.
    for (int k = 0; k < 6 && stored("Papier") == 0; ++k)
        clickMap(770.f - float(k * 10), 352.f);
    ASSERT_EQ(stored("Papier"), 1);

    // The cart takes everything in store to the market and comes back with the money.
    clickMap(800.f, 440.f);
    ASSERT_EQ(game->getState(), kLevelPaused) << "the market window is open";
    for (std::size_t i = 0; i < game->getStoreList().size(); ++i)
        game->marketClick(gameId::kTakeAll + int(i), input());
    const int money = game->getLevel()->getMoney();
    game->marketClick(gameId::kMarketOk, input());
    EXPECT_EQ(game->getState(), kLevelRunning);
    frames(800);
    EXPECT_GE(game->getLevel()->getMoney(), money + 80) << "the paper's value came back";
}

} // namespace
