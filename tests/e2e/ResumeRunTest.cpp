// A level left in the middle and found again, on the headless backend with the sample data. First
// run: a scripted player starts the first level, sows papyrus, waters, harvests and stores what
// grew, and while other fields still hold plants the window is closed (its close message). Second
// run: the game screen opens on the level start window of that level, with the same money, played
// time, stored goods, goal counts and plants on the same fields; closed again, the level is saved
// again. A level saved by an earlier sample data set, whose goods had other names, resumes through
// the main menu with every one of its goods in the store under its present name, and one saved
// before a building was renamed keeps its card and its building.
#include "core/Application.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "frontend/MainMenu.h"
#include "game/Game.h"
#include "gfx/Canvas.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Poly.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/base/Clock.h"
#include "support/TestSupport.h"
#include "ui/Textmanager.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kLevelName = "Tutorial Part 1";

/// What the player sees of a level and expects to find again.
struct LevelState {
    int money = -1;
    double playedTime = -1.0;
    std::map<std::string, int> stored;
    std::vector<int> goals;
    /// Per field: water and remaining growth of each plant.
    std::vector<std::vector<std::pair<float, float>>> fields;
    /// Each building by its catalogue name, with its stage.
    std::map<std::string, int> buildings;
};

LevelState snapshot(Level* level) {
    LevelState s;
    if (!level)
        return s;
    s.money = level->getMoney();
    s.playedTime = level->getPlayedTime();
    if (auto* lager = static_cast<Lager*>(level->getObjectByType(kTypLager)))
        for (const Rohstoff* r : *lager->getRohstoffListe())
            ++s.stored[r->name];
    if (level->getLevelItem())
        s.goals = level->getLevelItem()->goalProgress;
    for (const Objekte* b : level->getBuildings())
        s.buildings[b->getName(false)] = b->getStage();
    for (const Feld* f : level->getFelder()) {
        s.fields.emplace_back();
        for (const Pflanze* p : f->getPflanzen())
            s.fields.back().push_back({p->water, p->remainingGrowth});
    }
    return s;
}

using e2e::hitPoint;

// The game screen for the profile of the first run; the player plays part of the level once and
// closes the window, or (resuming) only looks at what came back and closes again.
class ResumeDriver final : public e2e::GameScreenPlayer {
public:
    ResumeDriver() {
        if (!ProfilManager::getInstance()->getActiveProfil())
            e2e::addPlayer("Tester");
        // Frames of a tenth of a second: the papyrus grows in a few hundred frames.
        platform::manualClock().setPresentStepMillis(100);
        makeGame();
        if (resuming) {
            atStart = snapshot(world());
            stateAtStart = game->getState();
            windowAtStart = game->getShownWindow();
            itemAtStart = game->getSelectedItem() ? game->getSelectedItem()->name : "";
        }
    }
    ~ResumeDriver() override { atClose = snapshot(world()); }

    void update() override {
        game->update();
        ++frame;
        if (closing)
            return;
        if (wait > 0) {
            --wait;
            return;
        }
        if (resuming || frame > 3000) {
            gaveUp = !resuming;
            if (gaveUp)
                e2e::noteStep(steps, "gave up in state " + std::to_string(int(game->getState())));
            close();
            return;
        }
        play();
    }

    static inline std::vector<std::string> steps;
    static inline bool resuming = false;
    static inline bool gaveUp = false;
    static inline LevelState atStart;
    static inline LevelState atClose;
    static inline GameState stateAtStart = kUnderConstruction;
    static inline int windowAtStart = -1;
    static inline std::string itemAtStart;

private:
    void play() override {
        switch (game->getState()) {
        case kLevelSelection:
            for (const auto& i : game->getTutorialItems())
                if (i->name == kLevelName) {
                    e2e::noteStep(steps, "start");
                    click(i->position.x + 20.f, i->position.y + 20.f, 10);
                }
            return;
        case kLevelPaused:
            e2e::noteStep(steps, "paused " + std::to_string(game->getShownWindow()));
            if (game->getShownWindow() == gameWindow::kLevelStart)
                clickElement(gameId::kLevelStartOk, 10);
            return;
        case kLevelRunning:
            farm();
            return;
        case kStoryDialog:
            e2e::noteStep(steps, readStory().step);
            return;
        default:
            return;
        }
    }

    // Sows every field it can, waters, harvests the first field that is ready and stores its goods;
    // with goods in store and plants still on a field, the player leaves.
    void farm() {
        Level* level = world();
        if (!level)
            return;
        if (game->getToolMode() != 1) {
            e2e::noteStep(steps, "seed");
            clickElement(gameId::kSeedPapyrus);
            return;
        }
        float x = 0.f;
        float y = 0.f;
        for (Rohstoff* g : level->getGoods())
            if (hitPoint(g, x, y)) {
                e2e::noteStep(steps, "store");
                click(x, y);
                return;
            }
        bool planted = false;
        for (Feld* f : level->getFelder())
            planted = planted || f->getFirstPflanze();
        if (level->countStored("") > 0 && planted && level->getGoods().empty()) {
            close();
            return;
        }
        if (const e2e::FarmMove move = e2e::fieldWork(*level)) {
            e2e::noteStep(steps, move.step);
            click(move.x, move.y, move.pause);
        }
    }
};

TEST(ResumeRunTest, ALevelClosedHalfwayIsFoundAgainAsItWasLeft) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    ResumeDriver::resuming = false;
    ResumeDriver::gaveUp = false;
    ResumeDriver::steps.clear();
    ASSERT_EQ(e2e::SampleRun::run<ResumeDriver>(), 0);
    ASSERT_FALSE(ResumeDriver::gaveUp) << "the player never had goods in store and plants on a field: "
                                       << testing::PrintToString(ResumeDriver::steps);
    const LevelState left = ResumeDriver::atClose;
    ASSERT_GE(left.money, 0) << "a level ran when the window was closed";
    ASSERT_FALSE(left.stored.empty());
    {
        const std::string file = run.profiles();
        std::unique_ptr<Node> root = Node::parse(file);
        ASSERT_NE(root, nullptr);
        const Node* active =
            root->getChild(0, "PROFIL")->getChild(0, "SAVEGAME")->getChild(0, "ACTIVE_LEVEL");
        ASSERT_NE(active, nullptr) << file;
        EXPECT_EQ(active->getChild(0, "NAME")->getText(0, ""), kLevelName);
    }

    ResumeDriver::resuming = true;
    ASSERT_EQ(e2e::SampleRun::run<ResumeDriver>(), 0);
    const LevelState found = ResumeDriver::atStart;
    EXPECT_EQ(ResumeDriver::itemAtStart, kLevelName);
    EXPECT_EQ(ResumeDriver::stateAtStart, kLevelPaused);
    EXPECT_EQ(ResumeDriver::windowAtStart, gameWindow::kLevelStart);
    EXPECT_EQ(found.money, left.money);
    EXPECT_NEAR(found.playedTime, left.playedTime, 1e-6);
    EXPECT_EQ(found.stored, left.stored);
    EXPECT_EQ(found.goals, left.goals);
    ASSERT_EQ(found.fields.size(), left.fields.size());
    for (std::size_t f = 0; f < left.fields.size(); ++f) {
        ASSERT_EQ(found.fields[f].size(), left.fields[f].size()) << "field " << f;
        for (std::size_t p = 0; p < left.fields[f].size(); ++p) {
            EXPECT_NEAR(found.fields[f][p].first, left.fields[f][p].first, 1e-5) << "water, field " << f;
            EXPECT_NEAR(found.fields[f][p].second, left.fields[f][p].second, 1e-5) << "growth, field " << f;
        }
    }
    // The resumed level was closed again at its start window: it is saved again, unchanged.
    EXPECT_EQ(ResumeDriver::atClose.money, left.money);
    const std::string file = run.profiles();
    EXPECT_NE(file.find("ACTIVE_LEVEL"), std::string::npos);
}

// The player of a profile whose saved level an earlier sample data set wrote: starts the game from
// the main menu, looks at the resumed level's start window and closes the program's window.
class OldSaveLooker final : public e2e::RestingMenuPlayer {
public:
    OldSaveLooker() : RestingMenuPlayer(3000, 10) {}

    static inline std::vector<std::string> steps;
    static inline LevelState found;
    static inline std::string itemAtStart;

    /// Runs the program on the fixture profile file; the program's exit code.
    static int resume(e2e::SampleRun& run, const char* fixture) {
        testsupport::writeFile(run.appData.file("Dunewick/profil.prf"),
                               testsupport::readFile(testsupport::fixture(fixture)));
        steps.clear();
        found = {};
        return e2e::SampleRun::run<OldSaveLooker>();
    }

private:
    bool act() override {
        if (!menu.isInGame()) {
            if (menu.isWindowVisible(MainMenuWindow::kProfileList)) {
                e2e::noteStep(steps, "profiles");
                return e2e::ScriptedHands::click(menu, MainMenuButton::kProfileDone);
            }
            if (menu.isWindowVisible(MainMenuWindow::kMainMenu)) {
                e2e::noteStep(steps, "start");
                return e2e::ScriptedHands::click(menu, MainMenuButton::kStart);
            }
            return false;
        }
        Game* game = e2e::gameScreen(menu);
        if (!game)
            return false;
        if (game->getState() == kStoryDialog) {
            const e2e::FarmMove move = e2e::Farmer::story(*game);
            e2e::noteStep(steps, move.step);
            return e2e::carryOut(*game, move);
        }
        if (game->getState() != kLevelPaused || game->getShownWindow() != gameWindow::kLevelStart)
            return false;
        e2e::noteStep(steps, "level start");
        found = snapshot(game->getLevel() ? game->getLevel()->worldLevel() : nullptr);
        itemAtStart = game->getSelectedItem() ? game->getSelectedItem()->name : "";
        platform::headless::headlessWindow().injectMessage(Engine::getInstance()->getMainWindow(),
                                                           platform::window::msg::Close, 0, 0);
        rest = 1000000;
        return true;
    }
};

TEST(ResumeRunTest, ALevelSavedUnderTheGoodsFormerNamesResumesWithAllItsGoods) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    ASSERT_EQ(OldSaveLooker::resume(run, "shell/profil-old-goods.prf"), 0);
    ASSERT_EQ(OldSaveLooker::itemAtStart, "Level 1") << testing::PrintToString(OldSaveLooker::steps);

    // Every former name of the earlier goods file, saved once (maize twice), with papyrus that
    // kept its name.
    const std::map<std::string, int> present = {{"Maize", 2}, {"Papyrus", 1}, {"Sugar cane", 1},
                                                {"Paper", 1}, {"Flour", 1},   {"Bread", 1},
                                                {"Egg", 1},   {"Jackal", 1},  {"Sugar", 1}};
    const LevelState& found = OldSaveLooker::found;
    EXPECT_EQ(found.stored, present);
    EXPECT_EQ(found.goals, std::vector<int>{1}) << "the maize goal's count saved as \"Mais\"";
    EXPECT_EQ(found.money, 180);
    ASSERT_FALSE(found.fields.empty());
    EXPECT_EQ(found.fields[0].size(), 1u) << "the maize plant on the first field";
    const std::string log = testsupport::readFile(run.work.file("Logs/Game_Log.txt"));
    EXPECT_EQ(log.find("nicht gefunden"), std::string::npos) << log;
    EXPECT_EQ(log.find("Konnte Rohstoff"), std::string::npos) << log;

    // Saved again on closing: under the present names only.
    std::unique_ptr<Node> root = Node::parse(run.profiles());
    ASSERT_NE(root, nullptr);
    const Node* active = root->getChild(0, "PROFIL")->getChild(0, "SAVEGAME")->getChild(0, "ACTIVE_LEVEL");
    ASSERT_NE(active, nullptr) << run.profiles();
    std::map<std::string, int> saved;
    for (int i = 0; const Node* child = active->getChild(0, "ROHSTOFFE")->getChild(i); ++i)
        ++saved[child->getName()];
    EXPECT_EQ(saved, present);
    const Node* ziele = active->getChild(0, "ZIELE");
    ASSERT_NE(ziele->getChild(0, "Maize"), nullptr) << run.profiles();
    EXPECT_EQ(ziele->getChild(0, "Maize")->getInt(0, -1), 1);
    EXPECT_EQ(ziele->getChild(0, "Mais"), nullptr);
}

TEST(ResumeRunTest, ACardAndABuildingSavedUnderTheBuildingsFormerNameAreStillThere) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    // The goose house was once called "Gänsestall": the profile bought its card, and its saved
    // level holds the house, both under that name.
    e2e::SampleRun run;
    ASSERT_EQ(OldSaveLooker::resume(run, "shell/profil-old-goose.prf"), 0);
    // Without the card the level the goose house is needed for would not start.
    ASSERT_EQ(OldSaveLooker::itemAtStart, "Level 4") << testing::PrintToString(OldSaveLooker::steps);
    const auto house = OldSaveLooker::found.buildings.find("Goose house");
    ASSERT_NE(house, OldSaveLooker::found.buildings.end())
        << testing::PrintToString(OldSaveLooker::found.buildings);
    EXPECT_EQ(house->second, 1);
    EXPECT_EQ(OldSaveLooker::found.buildings.count("G\xE4nsestall"), 0u);

    // Saved again on closing: the card and the building under the present name only.
    std::unique_ptr<Node> root = Node::parse(run.profiles());
    ASSERT_NE(root, nullptr);
    const Node* profil = root->getChild(0, "PROFIL");
    const Node* upgrades = profil->getChild(0, "UPGRADES");
    ASSERT_NE(upgrades->getChild(0, "Goose house"), nullptr) << run.profiles();
    EXPECT_EQ(upgrades->getChild(0, "Goose house")->getInt(0, -1), 1);
    EXPECT_EQ(upgrades->getChild(0, "G\xE4nsestall"), nullptr);
    const Node* gebaeude =
        profil->getChild(0, "SAVEGAME")->getChild(0, "ACTIVE_LEVEL")->getChild(0, "GEBAEUDE");
    ASSERT_NE(gebaeude, nullptr) << run.profiles();
    ASSERT_NE(gebaeude->getChild(0, "Goose house"), nullptr) << run.profiles();
    EXPECT_EQ(gebaeude->getChild(0, "Goose house")->getInt(0, -1), 1);
    EXPECT_EQ(gebaeude->getChild(0, "G\xE4nsestall"), nullptr);
}

} // namespace
