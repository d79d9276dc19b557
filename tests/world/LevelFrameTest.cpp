/*
 * Tests what a level does in one frame and what it answers about itself: shown money, creature
 * schedule, sorting, info box, tool cursor, goals, whether play can go on, and saving. A typical
 * test builds a map, sets state directly on the level or its objects, and then takes one step with
 * setFrameTime and update or several with run. The frame time has to be set before the update that
 * uses it. The last group puts a counting object into the draw list, to show that plants deleted
 * in mid-frame make the level skip nobody, and then reads back the saved tree.
 */
#include "WorldTestSupport.h"

#include "world/InfoBox.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

namespace {

using worldtest::LevelTest;

class LevelFrameTest : public LevelTest {};

TEST_F(LevelFrameTest, MoneyGlidesAndSnaps) {
    buildMap();
    level->setMoney(1000);
    setFrameTime(0.02);
    level->update();
    // The first frame of 0.02 seconds covers 40 of the 1000.
    EXPECT_FLOAT_EQ(level->getShownMoney(), 40.f);
    int frames = 0;
    // The loop ends only when the shown money is exactly 1000. The frame limit stops the test if
    // it never gets there, and the assertion inside forbids overshooting on the way.
    while (level->getShownMoney() != 1000.f && frames < 1000) {
        level->update();
        ++frames;
        ASSERT_LE(level->getShownMoney(), 1000.f);
    }
    EXPECT_LT(frames, 1000) << "it snaps once its whole part is within 1";
}

TEST_F(LevelFrameTest, PausedFrameKeepsTimeAndMoneyButDueCreaturesStillCome) {
    item->enemyNamesLeft = {"Maus"};
    item->enemyTimesLeft = {0.5};
    buildMap();
    level->setMoney(500);
    // A frame of no length is how a pause reaches the level. The schedule compares due times with
    // the played time and not with the frame time, so it goes on working.
    setFrameTime(0.0);
    level->update();
    EXPECT_DOUBLE_EQ(level->getPlayedTime(), 0.0);
    EXPECT_FLOAT_EQ(level->getShownMoney(), 0.f);
    EXPECT_FLOAT_EQ(level->getSortTimer(), 0.f) << "no sort without time";
    EXPECT_EQ(level->getAnimals().size(), 1u) << "0.5 s before it is due is within the window";
    EXPECT_TRUE(item->enemyNamesLeft.empty());
}

// Entries are taken from one second before they are due until one second after. At 2.1 those at
// 3.0 are 0.9 ahead and are taken, while the one at 0.5 is already 1.6 past.
TEST_F(LevelFrameTest, EnemyScheduleWindow) {
    item->enemyNamesLeft = {"Maus", "Maus", "", "Alt", "Windhose"};
    item->enemyTimesLeft = {3.0, 3.0, 3.0, 0.5, 8.0};
    buildMap();
    level->setPlayedTime(2.0); // as after a restore: the entry at 0.5 lies more than 1 s back
    setFrameTime(0.1);
    level->update(); // 2.1: both entries at 3.0 are within 1 s
    EXPECT_EQ(level->getAnimals().size(), 2u);
    run(1.0);
    EXPECT_EQ(level->getAnimals().size(), 2u) << "each only once";
    // The empty name due at 3.0 has gone along with the two mice, although it spawned nothing.
    EXPECT_EQ(item->enemyNamesLeft, (std::vector<std::string>{"Alt", "Windhose"}));
    EXPECT_EQ(owner.tutorials, (std::vector<std::string>{"Maus", "Maus"}));
    // The played time gets to about 8.1, and the whirlwind due at 8.0 came in once it had passed
    // 7.
    run(5.0);
    EXPECT_EQ(level->getWindhosen().size(), 1u);
    EXPECT_EQ(owner.tutorials.back(), "Windhose");
    EXPECT_EQ(item->enemyNamesLeft, (std::vector<std::string>{"Alt"})) << "never spawns";
}

TEST_F(LevelFrameTest, SpawnAreasFromTheFieldBounds) {
    buildMap(fieldText("A", 100, 200, 200) +
             "<B> <Punkte> <a> \"350\" \"220\" </a> <b> \"600\" \"220\" </b>"
             "<c> \"600\" \"500\" </c> <d> \"350\" \"500\" </d> </Punkte> </B>");
    // The first field covers 100 to 300 by 200 to 400, the second 350 to 600 by 220 to 500. The
    // spawn area is the smallest rectangle around both, including the gap between them.
    EXPECT_EQ(level->getSpawnArea(), (platform::Rect{100, 200, 600, 500}));
    level->spawnTier("Maus");
    ASSERT_EQ(level->getAnimals().size(), 1u);
    EXPECT_EQ(level->getAnimals()[0]->getArea(), (platform::Rect{175, 290, 536, 468}));
    level->spawnTier("");
    EXPECT_EQ(level->getAnimals().size(), 1u);
    owner.state = 9;
    level->spawnWindhose();
    EXPECT_EQ(owner.tutorials, (std::vector<std::string>{"Maus"})) << "no whirlwind dialog in a question";
}

// Objects are drawn from the top of the screen downwards, so that the lower ones cover those
// behind them. High stands 300 above the other two and comes first although it was built second.
// The others tie, and an unstable sort could swap them from one sort to the next, which would show
// where they overlap.
TEST_F(LevelFrameTest, FirstFrameSortsStablyByBasePoint) {
    buildMap(fieldText("Low", 100, 400, 100) + fieldText("High", 300, 100, 100) +
                 fieldText("LowToo", 500, 400, 100),
             false, false, false);
    setFrameTime(0.01);
    level->update();
    const auto& list = level->getDrawList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->getName(false), "High");
    EXPECT_EQ(list[1]->getName(false), "Low") << "equal base points keep their order";
    EXPECT_EQ(list[2]->getName(false), "LowToo");
    // The timer is 0 until the first sort, so 3 shows that this frame did sort.
    EXPECT_FLOAT_EQ(level->getSortTimer(), 3.f);
}

TEST_F(LevelFrameTest, DeadAnimalsLeaveOnceFadedOut) {
    buildMap();
    level->spawnTier("Maus");
    Tiere* t = level->getAnimals().at(0);
    // The result tells whether this call did the killing, so an animal already dead and a null
    // pointer both give false.
    EXPECT_TRUE(level->killTier(t));
    EXPECT_FALSE(level->killTier(t)) << "dead already";
    EXPECT_FALSE(level->killTier(nullptr));
    run(1.0);
    EXPECT_TRUE(level->getAnimals().empty());
    // Type 10 is that of the animals. One left in the draw list would still be stepped and drawn
    // after it has gone from the level.
    for (const Objekte* o : level->getDrawList())
        EXPECT_NE(o->getObjektTyp(), 10);
    EXPECT_FALSE(level->killTierByName("Maus"));
}

TEST_F(LevelFrameTest, RestingMouseOpensTheInfoBoxAndMovingAwayClosesIt) {
    buildMap();
    const Objekte* well = level->getObjectByType(5);
    const platform::Vec2 p = well->getPosition(false);
    moveMouse(p.x + 10.f, p.y + 10.f);
    // The box must be missing after 0.9 seconds of rest and present after 1.5, so the delay may
    // lie anywhere in between.
    run(0.9);
    EXPECT_EQ(level->getInfoBox(), nullptr);
    run(0.6);
    ASSERT_NE(level->getInfoBox(), nullptr);
    EXPECT_EQ(level->getInfoBox()->getTitle(), "Well");
    EXPECT_EQ(level->getInfoBox()->getText(), "5 loads remaining!");
    // The well changes while the mouse rests, so a text built once on opening would still say 5.
    static_cast<Brunnen*>(level->getObjectByType(5))->useLoad();
    run(0.1);
    EXPECT_EQ(level->getInfoBox()->getText(), "4 loads remaining!") << "rebuilt every frame";
    // With the hover time back at 0, the next 0.1 seconds are too short for another box to open.
    // Null therefore means that the old box was closed.
    level->resetHoverTime();
    moveMouse(p.x + 10.f, p.y + 70.f);
    run(0.1);
    EXPECT_EQ(level->getInfoBox(), nullptr);
}

TEST_F(LevelFrameTest, PlantInfoTakesThePlaceOfTheBuildings) {
    buildMap();
    Feld* f = level->getFelder().at(0);
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    moveMouse(150.f, 150.f);
    SeedType none = 0;
    // The level takes the field under the mouse as hovered in MouseMove, and the plant's info
    // depends on that field.
    level->MouseMove(input(), &none);
    run(1.2);
    ASSERT_NE(level->getInfoBox(), nullptr);
    EXPECT_EQ(level->getInfoBox()->getTitle(), "Papyrus");
}

// The cursor follows the state of the plants on the hovered field: 3 for watering, 1 once they are
// ripe, 2 once they have withered. The difficulty matters only for watering, which is why it is
// lowered while the plants are still fresh.
TEST_F(LevelFrameTest, ToolCursorOverTheHoveredField) {
    Profil* p = activeProfile(1);
    buildMap();
    Animation* water = addAnimation(*level->getAnimationManager(), "Giesskanne_t", 10, 10);
    (void)water;
    Feld* f = level->getFelder().at(0);
    moveMouse(150.f, 150.f);
    level->MouseMove(input(), nullptr);
    ASSERT_EQ(level->getHoveredFeld(), f);
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    setFrameTime(0.01);
    level->update();
    EXPECT_EQ(level->getCurrentToolCursor(), level->getToolCursor(3))
        << "difficulty 1 waters whenever it can";
    p->setSchwere(0);
    level->MouseMove(input(), nullptr);
    level->update();
    EXPECT_EQ(level->getCurrentToolCursor(), nullptr) << "difficulty 0 only for thirsty plants";
    // A growth rest below 0 makes the plants ripe, and a water level below 0 makes them wither.
    // Both are set directly to avoid playing through the time.
    for (Pflanze* pl : f->getPflanzen())
        pl->remainingGrowth = -1.f;
    level->update();
    EXPECT_EQ(level->getCurrentToolCursor(), level->getToolCursor(1));
    for (Pflanze* pl : f->getPflanzen())
        pl->water = -1.f;
    // Two frames are run, so the cursor is chosen at least once after the plants' own step has
    // withered them.
    level->update();
    level->update();
    EXPECT_EQ(level->getCurrentToolCursor(), level->getToolCursor(2));
}

TEST_F(LevelFrameTest, DrawOrderBackgroundObjectsGoodsHourglassInfoCursor) {
    buildMap();
    Rohstoff* r = goods("Mais");
    r->setPosition(10.f, 10.f);
    level->dropRohstoff(r);
    // The hourglass shows only on a busy object. Without this the goods item would be the last of
    // the five lines expected below.
    static_cast<Objekte*>(level->getObjectByType(5))->busy = true;
    level->draw();
    // Fields draw nothing of their own; well, storehouse and vehicle, then the goods item, then the
    // well's hourglass.
    const auto all = canvas->lines;
    ASSERT_GE(all.size(), 5u);
    EXPECT_NE(all[3].find("at 10.00 10.00"), std::string::npos) << all[3];
    EXPECT_EQ(all[4].rfind("sprite", 0), 0u) << all[4];
}

// One situation for the table below. Every row gets a fresh map, so nothing carries over from the
// row before.
struct ContinueCase {
    const char* what;
    int money;
    int plant; // 0 none, 1 growing, 2 withered
    bool goodsOnMap;
    int stored;
    bool rollerBusy;
    // Whether the map has a vehicle at all. A row with rollerBusy needs it, because the vehicle is
    // activated without a check for null.
    bool roller;
    bool expected;
};

// One way to carry on is enough: money, goods on the map or in the store, a growing plant, or a
// vehicle under way. The rows without a vehicle show the exceptions: three stored items do not
// help when nothing can carry them off, and a full store ends the level even with 50 in money.
TEST_F(LevelFrameTest, CanContinueTable) {
    const ContinueCase cases[] = {
        {"no money, withered plant, nothing else", 0, 2, false, 0, false, true, false},
        {"no money, nothing, vehicle on its way back", 0, 0, false, 0, true, true, true},
        {"no money, nothing, vehicle idle", 0, 0, false, 0, false, true, false},
        {"no money, goods to collect", 0, 0, true, 0, false, true, true},
        {"no money, goods in store", 0, 0, false, 1, false, true, true},
        {"no money, a growing plant", 0, 1, false, 0, false, true, true},
        {"money 1, nothing", 1, 0, false, 0, false, true, true},
        {"no money, no vehicle", 0, 0, false, 3, false, false, false},
        {"full store, no vehicle", 50, 0, false, 9, false, false, false},
        {"full store, a vehicle", 50, 0, false, 9, false, true, true},
    };
    for (const ContinueCase& c : cases) {
        level.reset();
        buildMap(fieldText("Feld1", 100, 100, 200), true, true, c.roller);
        level->setMoney(c.money);
        Feld* f = level->getFelder().at(0);
        if (c.plant) {
            f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
            if (c.plant == 2) {
                // The plant withers only in its own update, so that is called directly here;
                // running the whole level would change other things as well.
                f->getFirstPflanze()->water = -1.f;
                setFrameTime(0.01);
                f->getFirstPflanze()->update();
            }
        }
        if (c.goodsOnMap)
            level->dropRohstoff(goods("Mais"));
        for (int i = 0; i < c.stored; ++i)
            level->storeItem(goods("Mais"));
        if (c.rollerBusy)
            level->getObjectByType(7)->activate();
        EXPECT_EQ(level->canContinue(), c.expected) << c.what;
    }
}

// A gain is written with a plus and a space, a loss only with the number's own sign, and an amount
// of 0 shows nothing. The texts stand at the fixed point (200, 668), wherever the mouse is.
TEST_F(LevelFrameTest, AddMoneyTable) {
    buildMap();
    const struct {
        int amount;
        const char* text;
    } cases[] = {{0, nullptr}, {25, "+ 25"}, {-25, "-25"}};
    int money = 0;
    for (const auto& c : cases) {
        const std::size_t before = level->getFloatingTexts().size();
        level->addMoney(c.amount);
        // The expected sum runs on from row to row: 0, then 25, then 0 again.
        money += c.amount;
        EXPECT_EQ(level->getMoney(), money);
        if (!c.text) {
            EXPECT_EQ(level->getFloatingTexts().size(), before);
            continue;
        }
        ASSERT_EQ(level->getFloatingTexts().size(), before + 1);
        const FloatingText* t = level->getFloatingTexts().back();
        EXPECT_EQ(t->text, c.text);
        EXPECT_EQ(t->x, 200.f);
        EXPECT_EQ(t->y, 668.f);
    }
}

TEST_F(LevelFrameTest, GoalsNeedTheMoneyAndEveryCount) {
    item->goalMoney = 100;
    item->goalGoods = {"Papyrus", "Mais"};
    item->goalCounts = {5, 1};
    item->goalProgress = {5, 0};
    buildMap();
    level->setMoney(100);
    EXPECT_FALSE(level->goalsReached());
    // The progress is changed behind the level's back, so this also shows that the goals are
    // worked out at each call and not remembered.
    item->goalProgress[1] = 1;
    EXPECT_TRUE(level->goalsReached());
    level->setMoney(99);
    EXPECT_FALSE(level->goalsReached());
    // The three lists belong together by index and have to be cleared together. With none of them
    // left, the money decides.
    item->goalGoods.clear();
    item->goalCounts.clear();
    item->goalProgress.clear();
    level->setMoney(100);
    EXPECT_TRUE(level->goalsReached()) << "money alone";
}

TEST_F(LevelFrameTest, TakingWaterUsesAWellLoadAndLeavesTheStore) {
    buildMap();
    level->storeItem(goods("Mais"));
    Rohstoff* water = goods("Wasser");
    // Water comes out of the well, so it costs a load (5 to 4) and leaves the stored item alone. A
    // stored item gives up its place in the store instead. Either way the item joins the goods on
    // the map, which is why the test deletes neither.
    level->takeRohstoff(water, false);
    EXPECT_EQ(level->getBrunnenLoads(), 4);
    EXPECT_EQ(level->countStored(""), 1);
    EXPECT_EQ(level->getGoods().size(), 1u);
    Rohstoff* stored = level->getLagerRohstoffe({"Mais"}).at(0);
    level->takeRohstoff(stored, true);
    EXPECT_EQ(level->countStored(""), 0);
    EXPECT_EQ(level->getGoods().size(), 2u);
}

TEST_F(LevelFrameTest, LookupsAndRemoval) {
    buildMap();
    Objekte* lager = level->getObjectByType(6);
    EXPECT_EQ(level->getObjectByName("Lager"), lager);
    EXPECT_EQ(level->getObjectByName("Store"), nullptr) << "the internal name, not the display name";
    EXPECT_EQ(level->getObjectByType(9), nullptr);
    // The record name comes from this attached info, which the object takes over. It is a third
    // name beside the internal one and the display name.
    auto info = std::make_unique<UmbauInfo>();
    info->name = "Baeckerei";
    lager->setUmbauInfo(std::move(info));
    EXPECT_EQ(level->getObjectByRecordName("Baeckerei"), lager);
    // Removing takes the object out of the lookups and the draw list but does not free it, so the
    // test deletes it at the end.
    level->removeObject(lager);
    EXPECT_EQ(level->getObjectByType(6), nullptr);
    for (const Objekte* o : level->getDrawList())
        EXPECT_NE(o, lager);
    delete lager;
}

TEST_F(LevelFrameTest, LevelWithoutWellStorehouseOrVehicle) {
    buildMap(fieldText("Feld1", 100, 100, 200), false, false, false);
    EXPECT_EQ(level->getBrunnenLoads(), 0);
    EXPECT_EQ(level->getRollerCapacity(true), 0);
    EXPECT_EQ(level->countStored(""), 0);
    std::unique_ptr<Rohstoff> w(goods("Wasser"));
    // release gives the item up for good: once it is among the level's goods, freeing it here as
    // well would delete it twice.
    level->takeRohstoff(w.release(), true); // no well, no store: it only joins the goods
    EXPECT_EQ(level->getGoods().size(), 1u);
    // With nothing listed and no vehicle to send, both calls must leave the money at 0. The run at
    // the end shows that whole frames also get by without the three buildings.
    level->sendRoller({});
    level->buyItems({});
    EXPECT_EQ(level->getMoney(), 0);
    run(0.5);
}

} // namespace

namespace {

/// A map object that counts its steps.
class Counter : public Objekte {
public:
    using Objekte::Objekte;
    void load(Node*, int, int) override {}
    void activate() override {}
    bool isHit(Mouse*) override { return false; }
    std::string getTooltip() override { return ""; }
    // Counts without calling the base class, so the number is exactly how often the level stepped
    // this object.
    void update() override { ++steps; }
    void drawOverlay() override {}
    int steps = 0;
};

class LevelStepTest : public worldtest::LevelTest {};

TEST_F(LevelStepTest, HarvestRemovingPlantsMidFrameSkipsNoOtherObject) {
    buildMap(fieldText("Feld1", 100, 100, 200), false, false, false);
    Feld* f = level->getFelder()[0];
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    // The counter lives on the test's stack and the level holds only a pointer to it. It must be
    // taken off the draw list before the test ends.
    Counter counter(level.get());
    counter.setPosition(0.f, 700.f);
    level->addToDrawList(&counter);
    setFrameTime(0.01);
    level->update(); // sorts: the plants stand above the field's base point, the counter below it
    ASSERT_EQ(level->getDrawList().back(), &counter);
    for (Pflanze* p : f->getPflanzen())
        p->remainingGrowth = -1.f;
    f->startHarvest();
    const int before = counter.steps;
    setFrameTime(2.5); // this frame's field step ends the harvest and deletes the plants
    level->update();
    EXPECT_TRUE(f->getPflanzen().empty());
    // The plants come before the counter in the list, so deleting them moves it to a lower index.
    // A loop simply counting on would step past it and leave the number unchanged, and a restarted
    // loop could count it twice.
    EXPECT_EQ(counter.steps, before + 1);
    level->removeObject(&counter);
}

TEST_F(LevelStepTest, SaveWritesTheLevelInItsOrder) {
    item->goalGoods = {"Papyrus"};
    item->goalCounts = {3};
    item->goalProgress = {2};
    buildMap(fieldText("Feld1", 100, 100, 200) + fieldText("Feld2", 400, 100, 200));
    level->setMoney(42);
    level->setPlayedTime(12.5);
    level->storeItem(goods("Mais"));
    Feld* second = level->getFelder()[1];
    second->sow(level->getCatalogue()->getChild(0, "Zuckerrohr"));
    std::unique_ptr<Node> saved = level->save();
    ASSERT_EQ(saved->getName(), "ACTIVE_LEVEL");
    std::vector<std::string> order;
    // getChild gives null past the last child, which ends the loop.
    for (int i = 0; const Node* c = saved->getChild(i); ++i)
        order.push_back(c->getName());
    EXPECT_EQ(order, (std::vector<std::string>{"GUTHABEN", "PLAYED_TIME", "NAME", "GEBAEUDE", "ROHSTOFFE",
                                               "FELDER", "ZIELE"}));
    EXPECT_EQ(saved->getChild(0, "GUTHABEN")->getText(0, ""), "42");
    EXPECT_EQ(saved->getChild(0, "PLAYED_TIME")->getText(0, ""), "12.500000");
    EXPECT_EQ(saved->getChild(0, "NAME")->getText(0, ""), "Test Level");
    const Node* gebaeude = saved->getChild(0, "GEBAEUDE");
    ASSERT_EQ(gebaeude->countChildren(), 3);
    EXPECT_EQ(gebaeude->getChild(0)->getName(), "Brunnen");
    // The saved value is the number 1, not a name.
    EXPECT_EQ(gebaeude->getChild(0)->getText(0, ""), "1");
    EXPECT_EQ(saved->getChild(0, "ROHSTOFFE")->getChild(0)->getName(), "Mais");
    const Node* felder = saved->getChild(0, "FELDER");
    ASSERT_EQ(felder->countChildren("Feld"), 1) << "only fields with plants";
    // The index is the field's place in the level's list. It has to be written because fields
    // without plants are left out, so the place within the saved list no longer tells which field
    // is meant.
    EXPECT_EQ(felder->getChild(0)->getChild(0, "INDEX")->getText(0, ""), "1");
    EXPECT_EQ(felder->getChild(0)->getChild(0, "PFLANZEN")->countChildren("Zuckerrohr"), 2);
    // What is saved is the progress, 2, and not the count of 3 to be reached.
    EXPECT_EQ(saved->getChild(0, "ZIELE")->getChild(0, "Papyrus")->getText(0, ""), "2");
}

} // namespace
