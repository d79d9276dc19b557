// The names a player reads, in every level of the sample campaign, played through the game's own
// input on the headless backend with the sample data (every card bought, so the levels with
// buildings start): the info box of every building (right click on it) and the market window's
// label of every goods row it offers (the cart clicked, the pointer resting on the row) show the
// game's English names, never the data's internal German ones; and every name a level file refers
// to (goal goods, goods for sale, creatures) is found in the level data.
#include "core/InputState.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "e2e/MenuPlayer.h"
#include "e2e/SampleRun.h"
#include "e2e/TextWatch.h"
#include "world/LevelItem.h"
#include "world/objects/Objekte.h"
#include "world/objects/Rohstoff.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace msg = platform::window::msg;

e2e::WatchingCanvas watcher;

// Internal names of the data that a player must not meet. The goods kind "Wasser" is left out: the
// game gives that name its meaning (one load of the well), so the data cannot rename it.
const std::regex kInternal(R"(\b(Papier|Mais|Ei|Gans|Ganss|Schakal|Mehl|Brot|Zucker|Zuckerrohr)\b)");

class NameReader final : public e2e::GameScreenPlayer {
public:
    NameReader() {
        e2e::addEveryCard(*e2e::addPlayer("Newcomer", {"Dialog1", "Dialog2", "Dialog3"}));
        makeGame();
    }

    void render() override {
        e2e::Watch watch(watcher);
        drawGame();
        for (const e2e::DrawnText& t : watcher.texts)
            if (std::regex_search(t.text, kInternal))
                seen.insert(where + ": \"" + t.text + "\"");
        if (looking && --looking == 0)
            readWhatShows();
    }

    static inline std::set<std::string> seen;
    static inline std::vector<std::string> faults;
    static inline int labelsRead = 0;
    static inline int boxesRead = 0;

protected:
    void play() override {
        if (gaveUpAfter(20000, faults, "the run got stuck in " + where))
            return;
        if (!game->getLevel() && game->getState() == kLevelSelection) {
            const auto& items = game->getLevelItems();
            if (levelIndex >= items.size()) {
                finish();
                return;
            }
            LevelItem* item = items[levelIndex++].get();
            where = item->name;
            actions.clear();
            next = 0;
            game->setSelectedItem(item);
            game->startLevel(item);
            rest(10);
            return;
        }
        if (game->getShownWindow() == gameWindow::kLevelStart) {
            clickElement(gameId::kLevelStartOk, 40);
            return;
        }
        if (game->getState() == kLevelRunning && world() && actions.empty())
            planActions();
        if (next < actions.size()) {
            actions[next++]();
            return;
        }
        if (game->getState() == kLevelPaused && game->getShownWindow() == gameWindow::kHud &&
            game->getMarketPanel()->getDesc().alpha > 0.f) {
            clickElement(gameId::kMarketCancel, 30);
            return;
        }
        if (game->getState() == kLevelRunning) {
            clickElement(gameId::kPauseButton, 40);
            return;
        }
        if (game->getState() == kLevelPaused && game->getPauseWindow()->getDesc().alpha >= 255.f)
            clickElement(gameId::kToSelection, 20);
    }

private:
    void move(platform::Vec2 at) { e2e::ScriptedHands::moveTo(int(at.x), int(at.y)); }
    void rightClick(platform::Vec2 at) {
        move(at);
        auto& h = platform::headless::headlessWindow();
        const std::intptr_t p = (std::intptr_t(int(at.y)) << 16) | std::intptr_t(int(at.x));
        h.injectMessage(Engine::getInstance()->getMainWindow(), msg::RightButtonDown, 0, p);
        h.injectMessage(Engine::getInstance()->getMainWindow(), msg::RightButtonUp, 0, p);
    }

    /// Right clicks on every building, then a click on the cart and a rest on every goods row.
    void planActions() {
        Level* level = world();
        // The names the level file refers to are all in the level data.
        const LevelItem& item = *level->getLevelItem();
        for (const std::string& g : item.goalGoods)
            if (!level->getRohstoffManager()->findRohstoff(g))
                faults.push_back(where + ": the goal goods \"" + g + "\" are not in the data");
        for (const std::string& e : item.enemyNames)
            if (e != "Windhose" && !(level->getCatalogue()->getChild(0, "Tiere") &&
                                     level->getCatalogue()->getChild(0, "Tiere")->getChild(0, e)))
                faults.push_back(where + ": the creature \"" + e + "\" is not in the data");
        if (const Node* entry = item.levelNode.get()) {
            int named = 0;
            for (const char* key : {"BUY", "TO_BUY"})
                if (const Node* n = entry->getChild(0, key))
                    named += n->getValueCount();
            if (int(level->getBuyGoods().size()) != named)
                faults.push_back(where + ": " + std::to_string(named) + " goods for sale named, " +
                                 std::to_string(level->getBuyGoods().size()) + " found");
        }
        for (Objekte* o : level->getBuildings()) {
            float x = 0.f;
            float y = 0.f;
            if (o->objektTyp == kTypRoller || !e2e::hitPoint(o, x, y))
                continue;
            actions.push_back([this, x, y] {
                rightClick({x, y});
                looking = 3;
                rest(6);
            });
        }
        for (Objekte* o : level->getBuildings()) {
            float x = 0.f;
            float y = 0.f;
            if (o->objektTyp != kTypRoller || !e2e::hitPoint(o, x, y))
                continue;
            actions.push_back([this, x, y] { click(x, y, 80); });
            for (std::size_t i = 0; i < level->getBuyGoods().size(); ++i)
                actions.push_back([this, i] {
                    if (GuiElement* row = element(gameId::kBuyRow + int(i))) {
                        const GuiRect& r = row->getRect();
                        move({float(r.x) + 10.f, float(r.y) + float(r.height) / 2.f});
                        expectLabel = true;
                        looking = 3;
                    }
                    rest(6);
                });
        }
    }

    void readWhatShows() {
        if (expectLabel) {
            expectLabel = false;
            if (!watcher.texts.empty())
                ++labelsRead;
            return;
        }
        if (world() && world()->getInfoBox())
            ++boxesRead;
    }

    std::size_t levelIndex = 0;
    std::string where;
    std::vector<std::function<void()>> actions;
    std::size_t next = 0;
    int looking = 0;
    bool expectLabel = false;
};

TEST(NamesRun, PlayersReadTheGamesNamesAndLevelFilesFindTheirs) {
    E2E_SKIP_WITHOUT_SAMPLE_DATA();
    e2e::SampleRun run;
    NameReader::seen.clear();
    NameReader::faults.clear();
    NameReader::labelsRead = 0;
    NameReader::boxesRead = 0;
    ASSERT_EQ(e2e::SampleRun::run<NameReader>(), 0);
    EXPECT_GE(NameReader::boxesRead, 14) << "the info boxes of the buildings of every level";
    EXPECT_GE(NameReader::labelsRead, 4) << "the labels of the goods for sale";
    EXPECT_TRUE(NameReader::faults.empty()) << testing::PrintToString(NameReader::faults);
    EXPECT_TRUE(NameReader::seen.empty()) << testing::PrintToString(NameReader::seen);
}

} // namespace
