// The game screen over the level world with the sample data: a card bought in the shop on the
// map gives the next level a bigger storehouse, and a production building of that level turns
// goods into its product; every tutorial step points at an element or a map object that is
// there, every story dialog finds its pictures and sound, and a level waiting for a card names it
// as the shop does. Skipped when the sample data has not been built.
#include "GameTestSupport.h"

#include "core/SingleInstances.h"
#include "gfx/D3D.h"
#include "gfx/GameFiles.h"
#include "platform/base/Files.h"
#include "support/ShellStart.h"
#include "world/Level.h"
#include "world/objects/Feld.h"

#include <filesystem>
#include <set>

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
        // The opening story runs at the first start: the player clicks through its parts.
        for (int i = 0; i < 40 && game->getState() == kStoryDialog; ++i) {
            clickId(gameId::kStoryRoot);
            frames(20);
        }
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
    for (int k = 0; k < 6 && stored("Paper") == 0; ++k)
        clickMap(770.f - float(k * 10), 352.f);
    ASSERT_EQ(stored("Paper"), 1);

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

// The window whose elements each tutorial dialog points at: the map's hooks on the map, the card
// shop's in the shop, the levels' and the tips of the creatures and buildings in the HUD.
const std::map<std::string, int> kTutorialWindow = {
    {"Levelauswahl", gameWindow::kMap},
    {"Tutende", gameWindow::kMap},
    {"ShopNeed", gameWindow::kMap},
    {"Shop_Menu", gameWindow::kShop},
    {"Tutorial1", gameWindow::kHud},
    {"Tutorial2", gameWindow::kHud},
    {"Tutorial3", gameWindow::kHud},
    {"Tutorial4", gameWindow::kHud},
    {"Bauen", gameWindow::kHud},
    {"Windhose", gameWindow::kHud},
    {"Jackal", gameWindow::kHud},
    {"Goose hen", gameWindow::kHud},
    {"B\xE4"
     "ckerei",
     gameWindow::kHud}, // Bäckerei
};

/// The level items with a tutorial dialog of their own: the tutorial levels and any main level.
std::vector<LevelItem*> itemsWithTutorial(Game& game) {
    std::vector<LevelItem*> out;
    for (const auto* list : {&game.getTutorialItems(), &game.getLevelItems()})
        for (const auto& i : *list)
            if (!i->tutorialDialogName.empty())
                out.push_back(i.get());
    return out;
}

TEST_F(GameSampleRunTest, EveryTutorialDialogIsStartedAndPointsAtElementsOfItsWindow) {
    TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(game->shopClick(gameId::kMapShop)) << "the shop's elements exist once it is open";

    // Names that start a dialog: the game's hooks, the levels' tutorial names, map objects.
    std::set<std::string> starters = {"Levelauswahl", "Shop_Menu", "ShopNeed", "Tutende", "Windhose"};
    for (LevelItem* i : itemsWithTutorial(*game))
        starters.insert(i->tutorialDialogName);
    std::unique_ptr<Node> catalogue = Node::loadFile(work.file("Game/LevelData/Objekte.cfg"));
    ASSERT_NE(catalogue, nullptr);
    for (const char* section : {"Geb\xE4ude", "Tiere"}) // Gebäude
        for (int i = 0; const Node* n = catalogue->getChild(0, section)->getChild(i); ++i)
            starters.insert(n->getName());

    std::set<std::string> loaded;
    for (const auto& dialog : overlay->getDialogs()) {
        SCOPED_TRACE(dialog->name);
        loaded.insert(dialog->name);
        EXPECT_TRUE(starters.count(dialog->name)) << "no hook, level or map object starts it";
        EXPECT_FALSE(dialog->steps.empty());
        const auto window = kTutorialWindow.find(dialog->name);
        for (const auto& step : dialog->steps) {
            SCOPED_TRACE(step->text);
            EXPECT_FALSE(step->text.empty());
            if (step->targetId >= 0) {
                ASSERT_NE(window, kTutorialWindow.end()) << "a step of a dialog without a window";
                ASSERT_NE(game->getWindow(window->second), nullptr);
                EXPECT_NE(game->getWindow(window->second)->findById(step->targetId), nullptr)
                    << step->targetId;
            }
            const int type = step->clickType == tutorialClick::kDialog ? step->savedType : step->clickType;
            EXPECT_NE(type, tutorialClick::kDialog);
            if (step->clickType == tutorialClick::kDialog && type == tutorialClick::kText) {
                // A tip that points at nothing shows no arrow: its words tell the player how to go on.
                EXPECT_TRUE(step->text.find("Click to go on") != std::string::npos ||
                            step->text.find("Click to begin") != std::string::npos)
                    << "an avatar step without anything to point at says how to go on";
            }
            if (type == tutorialClick::kRect) {
                EXPECT_GE(step->rect.left, 0);
                EXPECT_GE(step->rect.top, 0);
                EXPECT_LE(step->rect.right, 1024);
                EXPECT_LE(step->rect.bottom, 768);
                EXPECT_LT(step->rect.left, step->rect.right);
                EXPECT_LT(step->rect.top, step->rect.bottom);
            }
        }
    }
    for (LevelItem* i : itemsWithTutorial(*game))
        EXPECT_TRUE(loaded.count(i->tutorialDialogName)) << i->name << " starts " << i->tutorialDialogName;
}

// A step that points at an area of a level points at something a click there acts on:
// a field or a building. The map's first step points at the first tutorial level.
TEST_F(GameSampleRunTest, TutorialAreasLieOnTheMapObjectsTheyTalkAbout) {
    TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
    auto dialog = [&](const std::string& name) -> const TutorialDialog* {
        for (const auto& d : overlay->getDialogs())
            if (d->name == name)
                return d.get();
        return nullptr;
    };
    auto areas = [](const TutorialDialog* d) {
        std::vector<ScreenRect> out;
        for (const auto& step : d->steps)
            if (step->clickType == tutorialClick::kRect ||
                (step->clickType == tutorialClick::kDialog && step->savedType == tutorialClick::kRect))
                out.push_back(step->rect);
        return out;
    };

    const TutorialDialog* map = dialog("Levelauswahl");
    ASSERT_NE(map, nullptr);
    const LevelItem* first = game->getTutorialItems().front().get();
    const float cx = first->position.x + float(first->firstFrame.right - first->firstFrame.left) / 2.f;
    const float cy = first->position.y + float(first->firstFrame.bottom - first->firstFrame.top) / 2.f;
    for (const ScreenRect& r : areas(map))
        EXPECT_TRUE(r.left < cx && cx < r.right && r.top < cy && cy < r.bottom)
            << "the first level's marker at " << cx << ", " << cy;

    // The later levels' buildings need their cards.
    for (const char* card : {"Papierm\xFChle", "Goose house", "Windm\xFChle",
                             "B\xE4"
                             "ckerei"}) // ü ü ä
        profile->addUpgrade(card);
    for (LevelItem* i : itemsWithTutorial(*game)) {
        SCOPED_TRACE(i->name);
        const TutorialDialog* d = dialog(i->tutorialDialogName);
        ASSERT_NE(d, nullptr);
        game->startLevel(i);
        ASSERT_NE(game->getLevel(), nullptr);
        Level* level = game->getLevel()->worldLevel();
        ASSERT_NE(level, nullptr);
        // A step that takes only its element's click waits forever when the level hides it. The
        // market window's buttons show once the cart opens it: an earlier step of the dialog must
        // send the player to the cart.
        GuiElement* marketPanel = game->getWindow(gameWindow::kHud)->findById(gameId::kMarketPanel);
        bool cartOpened = false;
        for (const auto& step : d->steps) {
            const int type = step->clickType == tutorialClick::kDialog ? step->savedType : step->clickType;
            if (type == tutorialClick::kRect && step->only) {
                moveMouse(float(step->rect.left + step->rect.right) / 2.f,
                          float(step->rect.top + step->rect.bottom) / 2.f);
                if (Objekte* cart = level->getObjectByType(7); cart && cart->isHit(input()))
                    cartOpened = true;
            }
            if (step->only && step->targetId >= 0) {
                GuiElement* e = game->getWindow(gameWindow::kHud)->findById(step->targetId);
                ASSERT_NE(e, nullptr);
                if (marketPanel && marketPanel->findById(step->targetId)) {
                    EXPECT_TRUE(cartOpened) << step->targetId << " in the market window, never opened";
                    continue;
                }
                EXPECT_TRUE(e->getBehaviour().clickable && e->getDesc().alpha > 0.f) << step->targetId;
            }
        }
        for (const ScreenRect& r : areas(d)) {
            moveMouse(float(r.left + r.right) / 2.f, float(r.top + r.bottom) / 2.f);
            bool hit = false;
            for (Feld* f : level->getFelder())
                hit = hit || f->isHit(input());
            for (Objekte* b : level->getBuildings())
                hit = hit || b->isHit(input());
            EXPECT_TRUE(hit) << "nothing at the middle of " << r.left << " " << r.top << " " << r.right << " "
                             << r.bottom;
        }
        game->leaveLevel();
    }
}

// A level that cannot start yet says in its map tooltip which card it waits for, by the name the
// shop sells that card under.
TEST_F(GameSampleRunTest, ALevelWaitingForACardNamesItAsTheShopSellsIt) {
    const std::unique_ptr<Node> shop = loadGameTree("Game\\Shop.cfg");
    const std::unique_ptr<Node> language = loadGameTree("Menu\\sprache.lng");
    ASSERT_TRUE(shop && language);
    Engine::getInstance()->getTextmanager()->loadTexteFromNode(language.get(), 0);
    const Node* cards = shop->getChild(0, "Elements");
    ASSERT_NE(cards, nullptr);
    int waiting = 0;
    for (const auto& i : game->getLevelItems()) {
        if (game->checkPrerequisites(i.get()))
            continue;
        ++waiting;
        const Node* card = cards->getChild(0, game->getMissingBuilding());
        ASSERT_NE(card, nullptr) << i->name << " waits for " << game->getMissingBuilding();
        const std::string sold = card->getChild(0, "NAME")->getText(0, "");
        EXPECT_NE(game->getPrerequisiteText().find(sold), std::string::npos)
            << i->name << ": " << game->getPrerequisiteText();
    }
    EXPECT_GE(waiting, 3) << "the paper mill's, the goose house's and the windmill's levels";
}

// The opening story, the one after a tutorial and the one at the end of the campaign are defined,
// and every picture and sound they name is in the data.
TEST_F(GameSampleRunTest, StoryDialogsAreDefinedWithTheirPicturesAndSounds) {
    std::set<std::string> defined;
    for (const auto& n : game->getDialogNodes())
        defined.insert(n->getName());
    EXPECT_TRUE(defined.count("Dialog1")) << "the first start's story";
    bool afterTutorial = false;
    for (const auto& i : game->getTutorialItems())
        afterTutorial = afterTutorial || !i->storyDialogName.empty();
    EXPECT_TRUE(afterTutorial);
    ASSERT_FALSE(game->getLevelItems().empty());
    EXPECT_FALSE(game->getLevelItems().back()->storyDialogName.empty()) << "the story at the campaign's end";
    for (const auto* list : {&game->getTutorialItems(), &game->getLevelItems()})
        for (const auto& i : *list)
            if (!i->storyDialogName.empty()) {
                EXPECT_TRUE(defined.count(i->storyDialogName)) << i->name << ": " << i->storyDialogName;
            }

    // A story at a level's end shares the map with the tutorial hooks that come up there: the
    // shop's notice for a next level that needs a card, the farewell of the last tutorial. Both
    // wait for the map's shop button, which the story covers.
    std::vector<LevelItem*> all;
    for (const auto* list : {&game->getTutorialItems(), &game->getLevelItems()})
        for (const auto& i : *list)
            all.push_back(i.get());
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (all[k]->storyDialogName.empty())
            continue;
        EXPECT_NE(all[k]->name, "Tutorial Part 4");
        if (k + 1 < all.size()) {
            EXPECT_TRUE(game->checkPrerequisites(all[k + 1]))
                << all[k + 1]->name << " after " << all[k]->name;
        }
    }

    auto exists = [&](const std::string& name) {
        std::string path = name;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return std::filesystem::exists(platform::resolvePath(work.file(path)));
    };
    for (const auto& n : game->getDialogNodes()) {
        SCOPED_TRACE(n->getName());
        std::vector<const Node*> files;
        const Node* bg = n->getChild(0, "BG");
        ASSERT_NE(bg, nullptr);
        for (int i = 0; const Node* item = bg->getChild(i); ++i)
            files.push_back(item->getChild(0, "TEXTUR")->getChild(0, "FILE"));
        const Node* parts = n->getChild(0, "PARTS");
        ASSERT_NE(parts, nullptr);
        ASSERT_GT(parts->countChildren(), 0);
        for (int i = 0; const Node* part = parts->getChild(i); ++i) {
            EXPECT_NE(part->getChild(0, "TEXT"), nullptr);
            for (int g = 0; const Node* grafik = part->getChild(g, "GRAFIK"); ++g)
                files.push_back(grafik->getChild(0, "TEXTUR")->getChild(0, "FILE"));
            files.push_back(part->getChild(0, "SOUND"));
        }
        for (const Node* f : files) {
            ASSERT_NE(f, nullptr);
            EXPECT_TRUE(exists(f->getText(0, ""))) << f->getText(0, "");
        }
    }
}

} // namespace
