/*
 * Drives a built level through mouse moves, left clicks and info box requests, and checks what
 * changes: stored goods, money, plants, the hovered field and the tool cursor. The usual path is
 * buildMap(), then things put at chosen points, then hover() or moveMouse() to place the mouse,
 * then click(). hover() also reports the move to the level, while moveMouse() alone leaves the
 * hovered field as it was, so the choice between them matters. A click is offered to goods,
 * animals, whirlwinds, the field and the buildings in that order, and many tests arrange which of
 * them takes it.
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

// The helpers put things of 40 x 40 on the map, so that one point such as (150, 150) can lie
// inside several of them at once.
class LevelInputTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // The tool cursors come from "Game\Game.ani" when the level is built.
        gfxtest::writePng(work.file("Game/cursor.png"), 32, 32, [](int, int) { return 0xFFFFFFFFu; });
        std::string ani =
            "<>\n \t</>\n<Ani> <ANIMATION_FRAMES> <NAME> \"c\" </NAME> <FRAME> <TEXTUR_FILE> "
            "\"Game\\cursor.png\" </TEXTUR_FILE> <TEX_RECT> \"0\" \"0\" \"30\" \"21\" </TEX_RECT> </FRAME> "
            "</ANIMATION_FRAMES>";
        // The five tools share the frame "c" of 30 x 21, and the bellows test works out its
        // drawing position from that size. The order counts too: the tests take cursor 0 for the
        // first name and cursor 4 for the last.
        for (const char* n : {"aussaehen", "Sense", "Spaten", "Giesskanne", "Blasebalk"})
            ani += std::string("<ANIMATION> <NAME> \"") + n +
                   "\" </NAME> <ANIMATION_FRAME_NAME> \"c\" "
                   "</ANIMATION_FRAME_NAME> </ANIMATION>";
        testsupport::writeFile(work.file("Game/Game.ani"), ani + " </Ani>\n");
    }
    /// Moves the mouse to (x, y) and reports the move to the level.
    void hover(float x, float y, SeedType* seed = nullptr) {
        // The mouse has to be placed first, because MouseMove gets its position through input().
        moveMouse(x, y);
        level->MouseMove(input(), seed);
    }
    // Clicks where the mouse was last put. The level gets the address of this call's own copy of
    // the seed, so a change made there would not reach the test.
    void click(SeedType seed = 0) { level->MouseLDown(input(), &seed); }
    /// A goods item lying at (x, y) (40 x 40).
    Rohstoff* lying(float x, float y) {
        Rohstoff* r = goods("Papyrus");
        r->setPosition(x, y);
        level->dropRohstoff(r);
        return r;
    }
    /// A creature whose picture of 40 x 40 covers (x, y)-(x + 40, y + 40): it stands on the middle of
    /// the picture's bottom edge.
    Tiere* animal(float x, float y, int clicks, bool bad) {
        auto* t = new Tiere(level.get());
        t->name = "Schakal";
        t->AddAnimation(addAnimation(*level->getAnimationManager(), "tier", 40, 40));
        t->clicksLeft = float(clicks);
        t->bad = bad;
        // For x = y = 130 the animal stands at (150, 170), which puts its picture at 130 to 170
        // both ways.
        t->setPosition(x + 20.f, y + 40.f);
        level->addTier(t);
        return t;
    }
    /// A whirlwind whose particles span (x, y)-(x + 40, y + 40).
    Windhose* whirlwind(float x, float y, int clicks) {
        auto* w = new Windhose(level.get());
        w->clicksLeft = float(clicks);
        w->clicksTotal = float(clicks);
        w->bad = true;
        w->setPosition(x, y);
        // Two particles at opposite corners are enough to give the whirlwind its whole extent.
        w->debris.push_back(std::make_unique<WindhoseDebris>(x, y, 10.0, 1.0));
        w->debris.push_back(std::make_unique<WindhoseDebris>(x + 40.f, y + 40.f, 10.0, 1.0));
        level->addWindhose(w);
        return w;
    }
};

TEST_F(LevelInputTest, ClickOrderGoodsAnimalsWhirlwindsFieldBuildings) {
    // Everything at one point over the field: each click takes the first thing in the order.
    buildMap();
    level->setMoney(100);
    // Goods over a field hide it from a later move, so hovering after the drop would leave no
    // hovered field for the last click to sow.
    hover(150.f, 150.f); // the field is hovered before the things come to lie on it
    lying(130.f, 130.f);
    Tiere* t = animal(130.f, 130.f, 2, true);
    Windhose* w = whirlwind(130.f, 130.f, 1);

    // Every click carries a seed that the money would pay for, so an empty field proves that
    // something above it used up the click. The six clicks store the goods, take the animal from 2
    // to 1, clear it away dead, take the whirlwind from 1 to 0, remove it, and sow.
    click(1);
    EXPECT_EQ(level->countStored("Papyrus"), 1) << "goods first";
    EXPECT_EQ(t->getClicksLeft(), 2);
    click(1);
    EXPECT_EQ(t->getClicksLeft(), 1) << "then the pest";
    EXPECT_EQ(w->getClicksLeft(), 1);
    t->kill(); // a dead animal is cleared away by the next click and nothing else happens
    click(1);
    EXPECT_TRUE(level->getAnimals().empty());
    EXPECT_EQ(w->getClicksLeft(), 1);
    click(1);
    EXPECT_EQ(w->getClicksLeft(), 0) << "then the whirlwind";
    EXPECT_TRUE(level->getFelder()[0]->getPflanzen().empty());
    // Using up the whirlwind's last click and removing it take two separate clicks, and neither of
    // them sows.
    click(1);
    EXPECT_TRUE(level->getWindhosen().empty()) << "blown away";
    EXPECT_TRUE(level->getFelder()[0]->getPflanzen().empty());
    click(1);
    EXPECT_EQ(level->getFelder()[0]->getPflanzen().size(), 3u) << "then the field";
    EXPECT_EQ(level->getMoney(), 90);
}

TEST_F(LevelInputTest, WithoutStorehouseGoodsLetTheClickThrough) {
    buildMap(fieldText("Feld1", 100, 100, 200), true, false, true);
    level->setMoney(100);
    hover(150.f, 150.f);
    lying(130.f, 130.f); // as a harvest drops its goods under the resting mouse
    // With nowhere to store it, the item does not use up the click: the field below is sown and
    // the item stays where it lies.
    click(1);
    EXPECT_EQ(level->getFelder()[0]->getPflanzen().size(), 3u);
    EXPECT_EQ(level->getGoods().size(), 1u);
}

TEST_F(LevelInputTest, StoredGoodsCountForEveryGoalOfTheirName) {
    // The three lists belong together by index. Papyrus stands at 0 and 2, so one stored item must
    // raise both; stopping at the first match would give {1, 0, 0}.
    item->goalGoods = {"Papyrus", "Mais", "Papyrus"};
    item->goalCounts = {1, 1, 1};
    item->goalProgress = {0, 0, 0};
    buildMap();
    lying(130.f, 130.f);
    // Both items cover (150, 150), so taking everything under the mouse would empty the list.
    lying(135.f, 135.f);
    hover(150.f, 150.f);
    click();
    EXPECT_EQ(item->goalProgress, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(level->getGoods().size(), 1u) << "one item per click";
}

TEST_F(LevelInputTest, FullStorehouseLeavesTheItemAndSaysSo) {
    buildMap();
    // After nine items there is no room for a tenth, so the clicked one has to stay on the map.
    for (int i = 0; i < 9; ++i)
        level->storeItem(goods("Mais"));
    lying(130.f, 130.f);
    hover(150.f, 150.f);
    click();
    EXPECT_EQ(level->getGoods().size(), 1u);
    ASSERT_EQ(level->getFloatingTexts().size(), 1u);
    EXPECT_EQ(level->getFloatingTexts()[0]->text, "Storage is full!");
}

TEST_F(LevelInputTest, GoodsGlidingIntoABuildingAreNeitherClickedNorHovered) {
    item->goalGoods = {"Papyrus"};
    item->goalCounts = {5};
    item->goalProgress = {0};
    buildMap();
    Rohstoff* r = lying(130.f, 130.f);
    r->removeOnArrival = true; // taken by a building, on its way in
    hover(150.f, 150.f);
    // An ordinary item at this place would hide the field; one with removeOnArrival set is passed
    // over by the hover as well as by the click.
    EXPECT_EQ(level->getHoveredFeld(), level->getFelder()[0]) << "the field under it is hovered";
    click();
    EXPECT_EQ(level->countStored("Papyrus"), 0);
    EXPECT_EQ(item->goalProgress[0], 0);
    ASSERT_EQ(level->getGoods().size(), 1u);
    EXPECT_EQ(level->getGoods()[0], r);
}

TEST_F(LevelInputTest, CagedAnimalBecomesStoredGoods) {
    buildMap();
    // The goods made from an animal are looked up by the animal's name, so a kind called "Schakal"
    // has to exist first.
    level->loadRohstoffe(tree("<R> <Schakal> <Wert> \"40\" </> </Schakal> </R>").get());
    // With 0 clicks left the next click takes the animal into the store instead of counting down.
    animal(500.f, 500.f, 0, true);
    moveMouse(510.f, 510.f);
    click();
    EXPECT_TRUE(level->getAnimals().empty());
    EXPECT_EQ(level->countStored("Schakal"), 1);

    // An animal whose goods kind does not exist still leaves, and nothing is made.
    Tiere* other = animal(500.f, 500.f, 0, true);
    other->name = "Ibis";
    click();
    EXPECT_TRUE(level->getAnimals().empty());
    EXPECT_EQ(level->countStored(""), 1);
    EXPECT_TRUE(level->getGoods().empty());
    EXPECT_NE(gameLog().find("rohstoff mit namen __Ibis__nicht gefunden!"), std::string::npos);
}

TEST_F(LevelInputTest, SowingCostsTenAndNeedsTheMoney) {
    buildMap(fieldText("Feld1", 100, 100, 200) + fieldText("Feld2", 400, 100, 200));
    // 15 pays for one sowing at 10 and leaves 5, which is too little for the second.
    level->setMoney(15);
    hover(150.f, 150.f);
    click(2);
    EXPECT_EQ(level->getFelder()[0]->getPflanzen().size(), 2u) << "sugar cane, two a sowing";
    EXPECT_EQ(level->getMoney(), 5);
    ASSERT_EQ(level->getFloatingTexts().size(), 1u);
    EXPECT_EQ(level->getFloatingTexts()[0]->text, "-10");
    EXPECT_EQ(level->getFloatingTexts()[0]->y, 668.f);
    // The second try goes to an empty field, so only the lack of money can stop it.
    hover(450.f, 150.f);
    click(2);
    EXPECT_TRUE(level->getFelder()[1]->getPflanzen().empty());
    ASSERT_EQ(level->getFloatingTexts().size(), 2u);
    EXPECT_EQ(level->getFloatingTexts()[1]->x, 450.f) << "the no-money text floats at the mouse";
    EXPECT_EQ(level->getMoney(), 5);
}

TEST_F(LevelInputTest, WateringByDifficulty) {
    // At schwere 0 a plant with 20 water is watered and one with 30 is not, so the limit lies
    // between them. At 1 a plant with 30 is still watered, and at 2 even 5 brings no watering.
    const struct {
        int schwere;
        float water;
        bool watered;
    } cases[] = {{1, 30.f, true}, {0, 30.f, false}, {0, 20.f, true}, {2, 5.f, false}};
    for (const auto& c : cases) {
        // The old level goes before the profile changes, and buildMap() then makes a new one, so
        // each case starts with 5 loads in the well.
        level.reset();
        activeProfile(c.schwere);
        buildMap();
        level->setMoney(100);
        Feld* f = level->getFelder()[0];
        f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
        f->getFirstPflanze()->water = c.water;
        // The well lies under the mouse too: a watering click never reaches it.
        level->getObjectByType(5)->setPosition(120.f, 120.f);
        hover(150.f, 150.f);
        click(1);
        // A watering takes one load, 5 to 4, and sets 20 drops on their way; otherwise both
        // numbers stay untouched.
        EXPECT_EQ(level->getBrunnenLoads(), c.watered ? 4 : 5) << c.schwere << " " << c.water;
        EXPECT_EQ(f->getDropsToCome(), c.watered ? 20 : 0);
        EXPECT_FALSE(level->getObjectByType(5)->isBusy());
        EXPECT_EQ(level->getMoney(), 100) << "nothing sown, nothing bought";
    }
}

TEST_F(LevelInputTest, GrowingFieldWithAnEmptyWellTriesTheBuildings) {
    buildMap();
    level->setMoney(100);
    Feld* f = level->getFelder()[0];
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
    // With no load the field cannot use the click, which goes on to the well lying at the same
    // place. The refill costs 20, hence 100 to 80.
    well->setLoads(0);
    well->setPosition(120.f, 120.f);
    hover(150.f, 150.f);
    click(1);
    EXPECT_TRUE(well->isBusy()) << "the click bought a refill";
    EXPECT_EQ(level->getMoney(), 80);
}

TEST_F(LevelInputTest, HarvestClickStartsTheHarvest) {
    buildMap();
    Feld* f = level->getFelder()[0];
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    // A negative remainingGrowth makes the plants ripe. All of them are set, and the click then
    // harvests instead of watering, which the 5 loads left in the well confirm.
    for (Pflanze* p : f->getPflanzen())
        p->remainingGrowth = -1.f;
    hover(150.f, 150.f);
    click();
    EXPECT_TRUE(f->isBusy());
    EXPECT_EQ(level->getBrunnenLoads(), 5);
}

TEST_F(LevelInputTest, IdleVehicleOpensTheMarketAndABusyOneLetsTheNextBuildingTry) {
    buildMap();
    // The market needs no money; this pays for the refill in the second half.
    level->setMoney(100);
    // The casts are unchecked, so the type numbers must fit the classes: 5 is the well, 6 the
    // storehouse and 7 the vehicle.
    auto* roller = static_cast<Roller*>(level->getObjectByType(7));
    auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
    const platform::Vec2 p = roller->getPosition(false);
    moveMouse(p.x + 10.f, p.y + 10.f);
    click();
    EXPECT_EQ(owner.saleDialogs, 1);
    // Comparing pointers shows that the dialog works on the storehouse's own list and not on a
    // copy.
    EXPECT_EQ(owner.saleList, static_cast<Lager*>(level->getObjectByType(6))->getRohstoffListe());

    roller->activate();
    well->setLoads(0);
    well->setPosition(p.x, p.y); // behind the busy vehicle
    click();
    EXPECT_EQ(owner.saleDialogs, 1);
    EXPECT_TRUE(well->isBusy());
    EXPECT_NE(gameLog().find("Level::MouseLDown   Mousedown on Object:  Roller"), std::string::npos);
}

TEST_F(LevelInputTest, WithoutStorehouseTheMarketOpensWithNothingToSell) {
    buildMap(fieldText("Feld1", 100, 100, 200), true, false, true);
    const platform::Vec2 p = level->getObjectByType(7)->getPosition(false);
    moveMouse(p.x + 10.f, p.y + 10.f);
    click();
    ASSERT_EQ(owner.saleDialogs, 1);
    // The dialog gets an empty list instead of null, so it can read the list without asking
    // whether there is a storehouse.
    ASSERT_NE(owner.saleList, nullptr);
    EXPECT_TRUE(owner.saleList->empty());
}

TEST_F(LevelInputTest, HoverEntersAndLeavesFieldsWithLogLines) {
    buildMap(fieldText("Feld1", 100, 100, 200) + fieldText("Feld2", 400, 100, 200));
    Feld* a = level->getFelder()[0];
    Feld* b = level->getFelder()[1];
    hover(150.f, 150.f);
    EXPECT_EQ(level->getHoveredFeld(), a);
    EXPECT_TRUE(a->hovered);
    // One move straight from field to field has to do both halves: leave the first and enter the
    // second.
    hover(450.f, 150.f);
    EXPECT_EQ(level->getHoveredFeld(), b);
    EXPECT_FALSE(a->hovered);
    hover(350.f, 150.f);
    EXPECT_EQ(level->getHoveredFeld(), nullptr);
    EXPECT_FALSE(b->hovered);
    const std::string log = gameLog();
    for (const char* line :
         {"Level::MouseMove   Mouse entered field: Feld1", "Level::MouseMove   Mouse left field: Feld1",
          "Level::MouseMove   Mouse entered field: Feld2", "Level::MouseMove   Mouse left field: Feld2"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // Goods over a field hide it from the hover.
    hover(150.f, 150.f);
    lying(140.f, 140.f);
    // The item covers 140 to 180, so this point lies on it. A new move is reported because the
    // hovered field is worked out on a move.
    hover(151.f, 151.f);
    EXPECT_EQ(level->getHoveredFeld(), nullptr);
}

TEST_F(LevelInputTest, MovesOfMoreThanFivePixelsRestartTheHoverTime) {
    buildMap();
    hover(600.f, 100.f);
    run(0.5);
    // The step is 3 across and 4 down, a distance of exactly 5, which is not yet more than the
    // limit.
    hover(603.f, 104.f); // exactly 5: the time runs on
    EXPECT_FLOAT_EQ(level->getHoverTime(), 0.5f);
    // This is about 7.2 from the last point and 9 from the first, so it is over the limit by
    // either measure.
    hover(609.f, 100.f);
    EXPECT_FLOAT_EQ(level->getHoverTime(), 0.f);
}

TEST_F(LevelInputTest, ToolCursorCases) {
    buildMap();
    addAnimation(*level->getAnimationManager(), "Blasebalk", 30, 30);
    SeedType seed = 1;
    // A seed over an empty field: the sow cursor.
    hover(150.f, 150.f, &seed);
    EXPECT_EQ(level->getCurrentToolCursor(), level->getToolCursor(0));
    EXPECT_TRUE(level->hasToolCursor());
    // No move is reported in between: hasToolCursor() follows the owner's state at the time it is
    // called.
    owner.state = 2;
    EXPECT_FALSE(level->hasToolCursor()) << "only while the level runs";
    owner.state = 1;
    // A seed over goods outside any field: no own cursor.
    lying(600.f, 600.f);
    hover(610.f, 610.f, &seed);
    EXPECT_FALSE(level->hasToolCursor());
    // No seed and no field: none at all.
    hover(900.f, 100.f);
    EXPECT_EQ(level->getCurrentToolCursor(), nullptr);
    EXPECT_FALSE(level->hasToolCursor());
}

TEST_F(LevelInputTest, BellowsOverAWhirlwindIsDrawnCentredOnTheMouse) {
    buildMap();
    ASSERT_NE(level->getToolCursor(4), nullptr);
    whirlwind(600.f, 500.f, 3);
    SeedType seed = 1;
    hover(610.f, 510.f, &seed);
    EXPECT_EQ(level->getCurrentToolCursor(), level->getToolCursor(4));
    EXPECT_EQ(level->getHoveredFeld(), nullptr);
    EXPECT_TRUE(level->hasToolCursor());
    level->drawToolCursor();
    // The 30 x 21 cursor is centred on (610, 510): 610 - 15 = 595 across, and 500 down, a whole
    // pixel although half of 21 is 10.5.
    expectOneSprite("src 0 0 30 21 scale 1.0000 1.0000 at 595.00 500.00 colour FFFFFFFF");
    // The canvas keeps what was drawn, so without clearing it the first sprite would still be
    // found below.
    canvas->lines.clear();
    owner.ownCursor = false;
    level->drawToolCursor();
    EXPECT_TRUE(lines("sprite").empty()) << "the game screen draws its own cursor";
}

TEST_F(LevelInputTest, RightClickInfoBoxPrefersTheHoveredPlant) {
    buildMap();
    Feld* f = level->getFelder()[0];
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    // The well is put under the same point as the plant, so the title shows which of the two wins.
    level->getObjectByType(5)->setPosition(120.f, 120.f);
    hover(150.f, 150.f);
    level->showInfoBox(input());
    ASSERT_NE(level->getInfoBox(), nullptr);
    EXPECT_EQ(level->getInfoBox()->getTitle(), "Papyrus");
    hover(900.f, 50.f);
    moveMouse(125.f, 125.f); // over the well only (no move reported: the field stays hovered)
    level->showInfoBox(input());
    EXPECT_EQ(level->getInfoBox()->getTitle(), "Well");
}

} // namespace
