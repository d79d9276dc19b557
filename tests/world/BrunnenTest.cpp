/*
 * Runs a well inside a real level and checks its loads, its paid refill and what it does
 * unprompted at stage 3. Most tests call well(), which builds a map with one field and then has
 * the level create the building. They set loads, money or plant water directly and let time pass
 * with run() or one level update. Two wells are built on the stack instead, to load data that the
 * level's own catalogue does not supply.
 */
#include "WorldTestSupport.h"

#include "world/InfoBox.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Pflanze.h"

namespace {

using worldtest::LevelTest;

class BrunnenTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // An opaque white picture is enough, since the tests look at the number and scale of the
        // sprites and not at their pixels.
        gfxtest::writePng(work.file("Game/Giesskanne.png"), 64, 64, [](int, int) { return 0xFFFFFFFFu; });
    }
    // Passes the stage twice, so the range to load is that single stage. The cast is unchecked and
    // relies on the name "Brunnen" giving a Brunnen.
    Brunnen* well(int stage) {
        buildMap(fieldText("Feld1", 100, 100, 200), false);
        return static_cast<Brunnen*>(level->createBuilding(5, stage, stage, "Brunnen"));
    }
};

TEST_F(BrunnenTest, LoadsPerStageAndPosition) {
    Brunnen* b = well(2);
    EXPECT_EQ(b->getStage(), 2);
    EXPECT_EQ(b->getLoads(), 8);
    EXPECT_EQ(b->getWaterPerLoad(), 20);
    // These are 0.1 x 1024 and 0.2 x 768, the same base that turns 0.5 and 0.25 into 512 and 192
    // for decorations.
    EXPECT_EQ(b->getPosition(false), (platform::Vec2{102.4f, 153.6f}));
    EXPECT_EQ(b->animations.size(), 1u) << "only the stage range's animations";
    EXPECT_EQ(b->getTooltip(), "8 loads remaining!");
    EXPECT_EQ(level->getBrunnenLoads(), 8);
    // useLoad() returns the water of one load and takes that load off, so the count falls from 8
    // to 7.
    EXPECT_DOUBLE_EQ(b->useLoad(), 20.0);
    EXPECT_EQ(b->getTooltip(), "7 loads remaining!");
}

TEST_F(BrunnenTest, ClickWithLoadsLeftDoesNothing) {
    Brunnen* b = well(1);
    // Five times the refill price, so an unchanged balance shows that the remaining loads stopped
    // the purchase and not a lack of money.
    level->setMoney(100);
    b->activate();
    EXPECT_FALSE(b->isBusy());
    EXPECT_EQ(level->getMoney(), 100);
}

TEST_F(BrunnenTest, EmptyWellRefillsForTwentyAfterItsRefillTime) {
    Brunnen* b = well(1);
    b->setLoads(0);
    // Exactly the price: a balance equal to the cost is enough and ends at 0.
    level->setMoney(20);
    b->activate();
    EXPECT_EQ(level->getMoney(), 0);
    EXPECT_TRUE(b->isBusy());
    EXPECT_TRUE(b->autoRefill);
    // The two runs straddle the refill time at 3.9 s and 4.1 s. All five loads arrive together at
    // the end and none before it.
    run(3.9);
    EXPECT_EQ(b->getLoads(), 0);
    run(0.2);
    EXPECT_FALSE(b->isBusy());
    EXPECT_EQ(b->getLoads(), 5);
}

TEST_F(BrunnenTest, StageThreeStopsBuyingAfterAFailedPurchaseUntilThePlayerPays) {
    Brunnen* b = well(3);
    b->setLoads(0);
    // One short of the price. Nobody clicks here, so the attempt comes from the well itself, and
    // clearing autoRefill keeps it from failing again with a new text on later frames.
    level->setMoney(19);
    run(0.3);
    EXPECT_EQ(level->getFloatingTexts().size(), 1u) << "the no-money text shows once";
    EXPECT_FALSE(b->autoRefill);
    level->setMoney(100);
    run(0.3);
    EXPECT_FALSE(b->isBusy()) << "it waits for the player";
    // A paid click switches the buying back on. It costs 20 of the 100, which leaves enough for
    // the purchase the well makes below.
    b->activate();
    EXPECT_TRUE(b->isBusy());
    run(4.1);
    b->setLoads(0);
    run(0.1);
    EXPECT_TRUE(b->isBusy()) << "buying by itself again";
}

TEST_F(BrunnenTest, StageThreeWatersThirstyFieldsByItself) {
    Brunnen* b = well(3);
    Feld* f = level->getFelder().at(0);
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    // Under the 22.5 (0.75 of a need of 30) at which a field asks for water.
    f->getFirstPflanze()->water = 10.f;
    setFrameTime(0.01);
    level->update();
    EXPECT_EQ(b->getLoads(), 9);
    // One frame takes 0.02 from the plant and one load adds 25, giving 34.98.
    EXPECT_FLOAT_EQ(f->getFirstPflanze()->water, 10.f - 0.02f + 25.f);
    // Watering sets 20 drops and one has already started, so within a single level update the well
    // acts before the field steps its drops.
    EXPECT_EQ(f->getDropsToCome(), 20 - 1);
}

TEST_F(BrunnenTest, BelowStageThreeNeverWatersByItself) {
    Brunnen* b = well(2);
    Feld* f = level->getFelder().at(0);
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    f->getFirstPflanze()->water = 10.f;
    // An empty well with money at hand is what makes stage 3 buy. At stage 2 a whole second passes
    // without a purchase.
    b->setLoads(0);
    level->setMoney(100);
    run(1.0);
    EXPECT_EQ(b->getLoads(), 0);
    EXPECT_FALSE(b->isBusy());
    EXPECT_EQ(level->getMoney(), 100);
}

TEST_F(BrunnenTest, CansShrinkTowardsTheTopOfTheStack) {
    Brunnen* b = well(3);
    ASSERT_NE(b->can, nullptr);
    b->drawOverlay();
    const auto sprites = lines("sprite");
    ASSERT_EQ(sprites.size(), 10u);
    // The smallest can is drawn first. The ends fit steps of 0.05 for ten cans: 0.5 + 9 x 0.05 =
    // 0.95.
    EXPECT_NE(sprites.front().find("scale 0.5000 0.5000"), std::string::npos) << sprites.front();
    EXPECT_NE(sprites.back().find("scale 0.9500 0.9500"), std::string::npos) << sprites.back();
    // The canvas keeps what it recorded, so without clearing the first ten sprites would be found
    // again.
    canvas->lines.clear();
    b->setLoads(0);
    b->drawOverlay();
    EXPECT_TRUE(lines("sprite").empty());
}

TEST_F(BrunnenTest, ShortStageListsGiveNoLoadsAndNoWellGivesNone) {
    buildMap(fieldText("Feld1", 100, 100, 200), false);
    Brunnen b(level.get());
    // The list has a single value and stage 2 finds none for itself, which gives 0 and not the 3
    // of the stage before.
    b.load(tree("<Brunnen> <Speicher> \"3\" </> </Brunnen>").get(), 2, 2);
    EXPECT_EQ(b.getLoads(), 0);
    EXPECT_EQ(b.getWaterPerLoad(), 0);
    // setLoads() does not cap at the storage, which is 0 here. The level still reports 0 below
    // because this well was never added to it.
    b.setLoads(4);
    EXPECT_EQ(b.getLoads(), 4);
    EXPECT_EQ(level->getBrunnenLoads(), 0) << "this level has no well";
    Brunnen empty(level.get());
    empty.load(nullptr, 1, 1);
    EXPECT_EQ(empty.getLoads(), 0);
}

TEST_F(BrunnenTest, StagesBeyondTheDataAreClampedToTheHighestDefined) {
    buildMap(fieldText("Feld1", 100, 100, 200), false);
    // Asks for stage 6 where the data ends at 3. The loads and the animation must come from the
    // clamped stage too, or the well would be empty or have nothing to draw.
    Objekte* b = level->createBuilding(5, 6, 6, "Brunnen");
    EXPECT_EQ(b->getStage(), 3);
    EXPECT_NE(b->getCurrentAnimation(), nullptr);
    EXPECT_EQ(static_cast<Brunnen*>(b)->getLoads(), 10);
}

} // namespace
