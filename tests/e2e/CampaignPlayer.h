#pragma once
// A player for the whole sample campaign: a front end of the test's own that owns the game screen
// for a new profile at a chosen difficulty and plays every level of the level list in order, the
// way a person would: it looks at the level's state (its goals, fields, store, buildings, pests)
// and clicks through the game's own input handling on the headless backend. On the map it buys the
// shop cards that the next level asks for with the points it has earned. Each finished level is
// recorded with its time, its gold time and whether it was won.
#include "core/Application.h"
#include "core/DInput.h"
#include "core/Engine.h"
#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "e2e/GameScreenPlayer.h"
#include "e2e/LevelFarmer.h"
#include "game/Game.h"
#include "gfx/Canvas.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Poly.h"
#include "gfx/ResourceArchive.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/window/WindowSystem.h"
#include "ui/Textmanager.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Gebaeude.h"
#include "world/objects/Lager.h"
#include "world/objects/ObjektButton.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"
#include "world/objects/WindhoseDebris.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

/// What became of one level the player started.
struct LevelResult {
    std::string name;
    bool won = false;
    double time = 0.0;
    double goldTime = 0.0;
    double silverTime = 0.0;
};

class CampaignPlayer;

/// How the next player plays.
struct CampaignSetup {
    int schwere = 1;
    /// The player stops after this many finished levels (all by default).
    int levelLimit = 1000;
    /// Frames drawn (one in drawEvery) and the clock's step of the frames between.
    int drawEvery = 1;
    double stepMillis = 16.0;
    /// Levels the profile has already won when the player starts, and the points it holds then
    /// (a campaign played in parts).
    std::vector<std::string> alreadyWon;
    int points = 0;
    /// The profile's tutorial switch, and the tutorial and story dialogs it has seen already.
    bool tutorial = false;
    std::vector<std::string> tutorialsDone;
    std::vector<std::string> dialogsDone;
    /// Called once per rendered frame before and after the game draws it (screenshots).
    std::function<void(CampaignPlayer&)> beforeRender;
    std::function<void(CampaignPlayer&)> afterRender;
};

class CampaignPlayer : public GameScreenPlayer {
public:
    static inline CampaignSetup setup;
    static inline std::vector<LevelResult> results;
    static inline std::vector<std::string> notes;

    /// A fresh set-up for a run that plays one level, drawing one frame in four of 48 ms each
    /// (the caller sets the clock's present step to match): the levels already won, the points
    /// and the schwere the profile starts with. Results and notes are emptied.
    static void startOneLevel(std::vector<std::string> alreadyWon, int points = 0, int schwere = 1) {
        setup = {};
        setup.schwere = schwere;
        setup.levelLimit = 1;
        setup.drawEvery = 4;
        setup.stepMillis = 48.0;
        setup.alreadyWon = std::move(alreadyWon);
        setup.points = points;
        results.clear();
        notes.clear();
    }
    /// The notes of the run as one text, each followed by "; ".
    static std::string joinedNotes() {
        std::string text;
        for (const std::string& n : notes)
            text += n + "; ";
        return text;
    }

    CampaignPlayer() {
        Profil* p = ProfilManager::getInstance()->addProfil(std::make_unique<Profil>(), true);
        p->name = "Player";
        p->schwere = setup.schwere;
        p->Tutorial(setup.tutorial);
        p->tutorialDone = setup.tutorialsDone;
        p->dialogsDone = setup.dialogsDone;
        if (!setup.alreadyWon.empty()) {
            auto savegame = std::make_unique<Node>("SAVEGAME");
            Node* list = savegame->addChild(std::make_unique<Node>("LEVEL"));
            for (const std::string& name : setup.alreadyWon) {
                Node* entry = list->addChild(std::make_unique<Node>(name));
                entry->addChild(std::make_unique<Node>("ZEIT"))->addValue(std::make_unique<NodeValue>(1.0));
                entry->addChild(std::make_unique<Node>("ANZ"))->addValue(std::make_unique<NodeValue>(1));
            }
            p->savegame = std::move(savegame);
            p->guthaben = setup.points;
            ProfilManager::getInstance()->save();
        }
        makeGame();
    }

    void render() override {
        // Drawn one frame in drawEvery; the frames between only move the clock as a present would.
        if (setup.drawEvery > 1 && frame % setup.drawEvery != 0) {
            platform::manualClock().advanceMillis(setup.stepMillis);
            return;
        }
        if (setup.beforeRender)
            setup.beforeRender(*this);
        drawGame();
        if (setup.afterRender)
            setup.afterRender(*this);
    }

    static bool buttonPoint(const ObjektButton* b, float& x, float& y) {
        if (!b || !b->placed)
            return false;
        x = b->x + b->width() / 2.f;
        y = b->y + b->height() / 2.f;
        return true;
    }

    // ---- the map
    LevelItem* nextItem() const {
        for (const auto* list : {&game->getTutorialItems(), &game->getLevelItems()})
            for (const auto& i : *list)
                if (i->bestTime <= 0.0 && !triedAndLost.count(i->name))
                    return i.get();
        return nullptr;
    }

    void onMap() {
        if (int(results.size()) >= setup.levelLimit) {
            finish();
            return;
        }
        LevelItem* item = nextItem();
        if (!item) {
            finish();
            return;
        }
        if (game->getShownWindow() == gameWindow::kShop) {
            const std::string wanted = game->getMissingBuilding();
            if (!game->checkPrerequisites(item) && !boughtThisVisit.count(wanted)) {
                boughtThisVisit.insert(wanted);
                for (GuiElement* e : game->getShopWindow()->collect())
                    if (e->getDesc().name == wanted && e->getDesc().id >= gameId::kFirstCard) {
                        const GuiRect& r = e->getRect();
                        notes.push_back("buy card " + wanted + " with " + std::to_string(game->getPoints()));
                        click(float(r.x + r.width / 2), float(r.y + r.height / 2), 10);
                        return;
                    }
            }
            clickElement(gameId::kShopClose, 10);
            return;
        }
        if (!game->checkPrerequisites(item)) {
            if (shopVisits++ > 20) {
                notes.push_back("cannot get " + game->getMissingBuilding() + " for " + item->name);
                finish();
                return;
            }
            boughtThisVisit.clear();
            clickElement(gameId::kMapShop, 10);
            return;
        }
        shopVisits = 0;
        clickMarker(*item, 10);
    }

    // ---- the states
    void play() override {
        if (gaveUpAfter(frameLimit, notes, "gave up"))
            return;
        if (game->getState() != seenState) {
            seenState = game->getState();
            if (seenState == kLevelSelection || seenState == kStoryDialog) {
                wait = seenState == kStoryDialog ? 120 : 24; // a look at the picture or the map first
                return;
            }
        }
        switch (game->getState()) {
        case kLevelSelection:
            onMap();
            return;
        case kStoryDialog:
            clickElement(e2e::Farmer::story(*game).element, 10);
            return;
        case kLevelQuestion:
            clickElement(gameId::kQuestionYes, 6);
            return;
        case kLevelPaused:
            if (game->getShownWindow() == gameWindow::kLevelStart) {
                current = {};
                current.name = game->getSelectedItem() ? game->getSelectedItem()->name : "?";
                current.goldTime = game->getSelectedItem() ? game->getSelectedItem()->goldTime : 0.0;
                current.silverTime = game->getSelectedItem() ? game->getSelectedItem()->silverTime : 0.0;
                clickElement(gameId::kLevelStartOk, 10);
            } else if (game->getMarketPanel()->getDesc().alpha >= 255.f) {
                market();
            }
            return;
        case kLevelWon:
            if (recordOnce(true)) {
                std::fprintf(stderr, "won %s in %.0f s (gold %.0f), points %d\n", current.name.c_str(),
                             current.time, current.goldTime, game->getPoints());
                wait = 40; // a look at the medal first
                return;
            }
            clickElement(gameId::kWonOk, 10);
            return;
        case kLevelLost:
            if (recordOnce(false))
                triedAndLost.insert(current.name);
            finish();
            return;
        case kLevelRunning:
            recorded = false;
            farm();
            return;
        default:
            return;
        }
    }

    // ---- what the level wants
    /// Goods the goals still ask for, and everything that goes into them in this level.
    std::set<std::string> wantedGoods(const Level* level) const {
        std::set<std::string> wanted;
        const LevelItem* item = level->getLevelItem();
        for (std::size_t g = 0; g < item->goalGoods.size(); ++g)
            if (item->goalProgress[g] < item->goalCounts[g])
                wanted.insert(item->goalGoods[g]);
        for (int round = 0; round < 4; ++round)
            for (Objekte* b : level->getBuildings())
                if (wanted.count(b->getRohstoffOut()))
                    for (const std::string& in : b->getRohstoffIn())
                        wanted.insert(in);
        return wanted;
    }
    /// How many of a kind the goals and their production still need.
    int stillNeeded(const Level* level, const std::string& kind) const {
        const LevelItem* item = level->getLevelItem();
        int n = 0;
        for (std::size_t g = 0; g < item->goalGoods.size(); ++g)
            if (item->goalGoods[g] == kind)
                n += std::max(item->goalCounts[g] - item->goalProgress[g], 0);
        for (Objekte* b : level->getBuildings()) {
            const std::vector<std::string> in = b->getRohstoffIn();
            const int per = int(std::count(in.begin(), in.end(), kind));
            if (per > 0 && b->getStage() > 0)
                n += per * stillNeeded(level, b->getRohstoffOut());
        }
        return n;
    }
    bool moneyWanted(const Level* level) const {
        return level->getMoney() < level->getLevelItem()->goalMoney + 20;
    }

    static constexpr const char* kPlants[] = {"Papyrus", "Zuckerrohr", "Mais"};
    static constexpr int kSeedIds[] = {gameId::kSeedPapyrus, gameId::kSeedZuckerrohr, gameId::kSeedMais};

    bool seedAllowed(const Level* level, int i) const {
        const auto& forbidden = level->getBuyMenuNames();
        return std::find(forbidden.begin(), forbidden.end(), kPlants[i]) == forbidden.end();
    }
    /// The goods kind that plant i yields, as the level's catalogue names it.
    static std::string harvestOf(const Level* level, int i) {
        const Node* entry = level->getCatalogue() ? level->getCatalogue()->getChild(0, kPlants[i]) : nullptr;
        const Node* out = entry ? entry->getChild(0, "Rohstoff_Out") : nullptr;
        return out ? out->getText(0, kPlants[i]) : kPlants[i];
    }
    /// The plant to sow now: one the goals need, else the best earner; -1 for none.
    int chooseSeed(const Level* level) const {
        const std::set<std::string> wanted = wantedGoods(level);
        for (int i : {2, 0, 1})
            if (seedAllowed(level, i) && wanted.count(harvestOf(level, i)) &&
                countAll(level, harvestOf(level, i)) < stillNeeded(level, harvestOf(level, i)))
                return i;
        if (!moneyWanted(level))
            return -1;
        for (int i : {0, 2, 1})
            if (seedAllowed(level, i))
                return i;
        return -1;
    }
    /// Stored, lying on the map and growing (one bundle a field). Stored goods that the goals
    /// have counted already are left out, as stillNeeded leaves them out.
    int countAll(const Level* level, const std::string& kind) const {
        int n = level->countStored(kind);
        const LevelItem* item = level->getLevelItem();
        for (std::size_t g = 0; g < item->goalGoods.size(); ++g)
            if (item->goalGoods[g] == kind)
                n -= std::min(n, std::max(item->goalProgress[g], 0));
        for (Rohstoff* g : level->getGoods())
            if (g->getName(false) == kind)
                ++n;
        for (Feld* f : level->getFelder())
            if (Pflanze* p = f->getFirstPflanze(); p && p->getRohstoffOut() == kind)
                ++n;
        return n;
    }

    // ---- the farm
    void farm() {
        Level* level = world();
        if (!level)
            return;
        const LevelItem* item = level->getLevelItem();
        if (level->getPlayedTime() > item->silverTime + 120.0) {
            notes.push_back("gave up " + item->name + " at " + std::to_string(level->getMoney()) + " coins");
            current.time = level->getPlayedTime();
            results.push_back(current);
            finish();
            return;
        }
        if (frame % 1250 == 0)
            std::fprintf(stderr, "%s t=%.0f money=%d stored=%d\n", item->name.c_str(), level->getPlayedTime(),
                         level->getMoney(), level->countStored(""));
        float x = 0.f;
        float y = 0.f;
        // Pests first: they cost crops.
        for (Tiere* t : level->getAnimals())
            if (t->isBad() || t->getClicksLeft() <= 0) {
                const platform::Vec2 p = t->getPosition(false);
                click(p.x, float(p.y - t->getFrameHeight() / 2.0), 3);
                return;
            }
        for (Windhose* w : level->getWindhosen()) {
            if (w->getDebris().empty())
                continue;
            const platform::Vec2 centre = debrisCentre(*w);
            click(centre.x, centre.y, 3);
            return;
        }
        // Goods on the ground into the storehouse.
        for (Rohstoff* g : level->getGoods())
            if (hitPoint(g, x, y) && !storeFull(level)) {
                click(x, y, 2);
                return;
            }
        // Buildings: build what the goals need, then fill what is idle.
        const std::set<std::string> wanted = wantedGoods(level);
        for (Objekte* b : level->getBuildings()) {
            if (b->getObjektTyp() == 7 || b->getObjektTyp() == 5 || b->getObjektTyp() == 6)
                continue;
            if (b->getStage() == 0 && wanted.count(b->getRohstoffOut()) && b->getMaxStage() > 0 &&
                level->getMoney() >= b->getCost(0) + 20 && buttonPoint(b->getUpgradeButton(), x, y)) {
                click(x, y, 6);
                return;
            }
            if (UmbauInfo* plan = b->getUmbauInfo();
                plan && b->getStage() == 0 && b->getRohstoffOut().empty()) {
                const Node* entry = level->getBuildingSection()
                                        ? level->getBuildingSection()->getChild(0, plan->name)
                                        : nullptr;
                const Node* out = entry ? entry->getChild(0, "Rohstoff_Out") : nullptr;
                if (out && wanted.count(out->getText(0, "")) && level->getMoney() >= plan->price + 20 &&
                    buttonPoint(b->getUmbauButton(), x, y)) {
                    click(x, y, 6);
                    return;
                }
            }
            if (b->isBusy() || b->getStage() == 0 || b->getRohstoffIn().empty())
                continue;
            if (!wanted.count(b->getRohstoffOut()) && !moneyWanted(level))
                continue;
            if (fillCooldown[b] > frame)
                continue;
            bool complete = true;
            for (const std::string& in : b->getRohstoffIn())
                if (in == "Wasser" ? level->getBrunnenLoads() <= 0 : level->countStored(in) <= 0)
                    complete = false;
            if (complete && hitPoint(b, x, y)) {
                fillCooldown[b] = frame + 120;
                click(x, y, 4);
                return;
            }
        }
        // The fields.
        auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
        const int seed = chooseSeed(level);
        for (Feld* f : level->getFelder()) {
            const platform::Rect bb = f->getPoly()->getBoundingRect();
            const float cx = float(bb.left + bb.right) / 2.f;
            const float cy = float(bb.top + bb.bottom) / 2.f + 15.f;
            const bool planted = f->getFirstPflanze() != nullptr;
            if (planted && fieldCalls(f, well)) {
                click(cx, cy, 4);
                return;
            }
            // Seed money only while the well can still be refilled for what grows.
            const int reserve = well && well->getLoads() < 2 ? 20 : 0;
            if (!planted && seed >= 0 && level->getMoney() >= 10 + reserve) {
                if (game->getToolMode() != seed + 1) {
                    clickElement(kSeedIds[seed], 2);
                    return;
                }
                click(cx, cy, 2);
                return;
            }
        }
        // A click that does not start the refill is tried again at another point of the well.
        if (well && well->getLoads() == 0 && !well->isBusy() && level->getMoney() >= 20 &&
            hitPoint(well, x, y, 7 * (wellTries++ % 12))) {
            click(x, y, 6);
            return;
        }
        // The market: surplus for money, and what the goals need that can be bought.
        Objekte* cart = level->getObjectByType(7);
        if (cart && !cart->isBusy() && (sellable(level) > 0 || buyWanted(level)) && hitPoint(cart, x, y)) {
            click(x, y, 6);
            return;
        }
    }
    /// Whether a planted field wants its click now: harvest (or plow) it, or water it.
    virtual bool fieldCalls(Feld* f, const Brunnen* well) {
        return f->isHarvestable() || (f->needsWater() && well && well->getLoads() > 0);
    }
    bool storeFull(const Level* level) const {
        (void)level;
        return false;
    }
    int sellable(const Level* level) const {
        int n = 0;
        std::map<std::string, int> kept;
        if (Lager* l = static_cast<Lager*>(level->getObjectByType(6)))
            for (Rohstoff* r : *l->getRohstoffListe()) {
                const std::string kind = r->getName(false);
                if (kept[kind] < stillNeeded(level, kind))
                    ++kept[kind];
                else
                    ++n;
            }
        return n;
    }
    bool buyWanted(const Level* level) const {
        for (Rohstoff* r : level->getBuyGoods())
            if (stillNeeded(level, r->getName(false)) > level->countStored(r->getName(false)) &&
                level->getMoney() >= game->getLevel()->goodsValue(r) + 20 &&
                !canGrowOrMake(level, r->getName(false)))
                return true;
        return false;
    }
    bool canGrowOrMake(const Level* level, const std::string& kind) const {
        for (int i = 0; i < 3; ++i)
            if (kPlants[i] == kind && seedAllowed(level, i))
                return true;
        for (Objekte* b : level->getBuildings())
            if (b->getRohstoffOut() == kind && b->getStage() > 0)
                return true;
        return false;
    }

    void market() {
        Level* level = world();
        if (!level) {
            clickElement(gameId::kMarketCancel, 10);
            return;
        }
        // One good at a time into the sale slots, keeping what the goals need.
        const auto& rows = game->getStoreList();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!rows[i].goods || rows[i].goods->empty())
                continue;
            const std::string kind = rows[i].goods->front()->getName(false);
            if (int(rows[i].goods->size()) > stillNeeded(level, kind) && marketTakes < 40) {
                ++marketTakes;
                clickElement(gameId::kTakeOne + int(i), 2);
                return;
            }
        }
        const auto& buy = game->getBuyList();
        for (std::size_t i = 0; i < buy.size(); ++i) {
            const std::string kind = buy[i]->getName(false);
            const int ordered = game->getLevel()->goodsCount(buy[i]) - 1;
            if (!canGrowOrMake(level, kind) &&
                ordered + level->countStored(kind) < stillNeeded(level, kind) && marketOrders < 20) {
                ++marketOrders;
                clickElement(gameId::kOrderMore + int(i), 2);
                return;
            }
        }
        if (!marketChecked) { // a look at the total before sending the cart
            marketChecked = true;
            wait = 12;
            return;
        }
        marketChecked = false;
        marketTakes = 0;
        marketOrders = 0;
        clickElement(gameId::kMarketOk, 10);
    }

    GameState seenState = kUnderConstruction;
    int frameLimit = 400000;

private:
    /// Adds the finished level to the results with its outcome and played time, once per finish:
    /// false when this finish is already recorded.
    bool recordOnce(bool won) {
        if (recorded)
            return false;
        current.won = won;
        current.time = world() ? world()->getPlayedTime() : 0.0;
        results.push_back(current);
        recorded = true;
        return true;
    }

    LevelResult current;
    bool recorded = false;
    int shopVisits = 0;
    int marketTakes = 0;
    int marketOrders = 0;
    bool marketChecked = false;
    int wellTries = 0;
    std::set<std::string> boughtThisVisit;
    std::set<std::string> triedAndLost;
    std::map<Objekte*, int> fillCooldown;
};

} // namespace e2e
