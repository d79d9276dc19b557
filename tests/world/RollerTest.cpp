/*
 * Follows the cart that carries goods to and from the market. sendRoller loads stored goods and
 * buyItems places orders; either one makes the cart busy for a trip of 20 s, after which sale
 * money is credited and bought goods are put on the map. The arriving and idle animations are
 * swapped in for the normal ones and move the cart while they play, so each swap has to be undone,
 * also when the level ends in the middle of one. The tests run the whole level, since cart, store,
 * money and goods change together.
 */
#include "WorldTestSupport.h"

#include "core/Node.h"
#include "world/InfoBox.h"
#include "world/objects/Lager.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"

namespace {

using worldtest::LevelTest;

class RollerTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        buildMap();
        // Type 7 is the cart on the test map. The level keeps ownership, so the pointer is dead
        // once a test resets the level.
        roller = static_cast<Roller*>(level->getObjectByType(7));
    }
    Roller* roller = nullptr;
};

TEST_F(RollerTest, LoadsItsStageRange) {
    ASSERT_NE(roller, nullptr);
    EXPECT_EQ(roller->getName(true), "Cart");
    EXPECT_EQ(roller->getPosition(false), (platform::Vec2{614.4f, 384.f}));
    EXPECT_EQ(roller->animations.size(), 1u);
    EXPECT_EQ(roller->arriving.size(), 1u);
    EXPECT_EQ(roller->idle.size(), 1u);
    EXPECT_FLOAT_EQ(roller->dauer, 20.f);
    EXPECT_EQ(roller->getCapacity(true), 3);
    EXPECT_EQ(roller->getCapacity(false), 6);
    EXPECT_EQ(level->getRollerCapacity(true), 3);
    // Capacity is looked up by stage: the first stage gives 3 and 6, stage 2 gives 4 and 7. A
    // stage without an entry gives 0 instead of reading past the data.
    roller->stage = 2;
    EXPECT_EQ(roller->getCapacity(true), 4);
    EXPECT_EQ(roller->getCapacity(false), 7);
    roller->stage = 9;
    EXPECT_EQ(roller->getCapacity(true), 0) << "no data for the stage";
    EXPECT_EQ(roller->getTooltip(), "Click to sell goods on the market.");
}

// Only the idle frames are cut: their rectangle starts at row 1 and still ends at 50, so they are
// one pixel lower in height than their source.
TEST_F(RollerTest, IdleFramesLoseTheirTopRow) {
    const AnimFrame* f = roller->idle.at(0)->getCurrentFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->rect.top, 1);
    EXPECT_EQ(f->rect.bottom, 50);
    EXPECT_EQ(roller->getCurrentAnimation()->getCurrentFrame()->rect.top, 0) << "the normal frames keep it";
}

// The trip ends at 20 s, so 19.9 and 20.1 s are checked. The three goods are worth 10 each; the 30
// wait in saleMoney and reach the level's 7 only at the end, making 37.
TEST_F(RollerTest, SellingThreeCreditsTheirValueWhenTheTripEnds) {
    for (int i = 0; i < 3; ++i)
        level->storeItem(goods("Papyrus"));
    level->setMoney(7);
    // The cart empties the very list it is given, so the store shows nothing while the goods are
    // still under way.
    level->sendRoller(*static_cast<Lager*>(level->getObjectByType(6))->getRohstoffListe());
    EXPECT_EQ(level->countStored(""), 0) << "the store is emptied at once";
    EXPECT_EQ(roller->saleMoney, 30);
    EXPECT_EQ(roller->getCargoNames(), (std::vector<std::string>{"Papyrus", "Papyrus", "Papyrus"}));
    EXPECT_TRUE(roller->isBusy());
    EXPECT_DOUBLE_EQ(roller->getCurrentAnimation()->waitTime, 18.0);
    EXPECT_DOUBLE_EQ(roller->getCurrentAnimation()->speed, 8.0);
    // At 4 / 20 = 0.2 a second the hourglass advances by 4 in the 20 s of the trip.
    EXPECT_DOUBLE_EQ(roller->sanduhr->speed, 4.0 / 20.0) << "the hourglass runs once in the trip";
    run(19.9);
    EXPECT_TRUE(roller->isBusy());
    EXPECT_EQ(level->getMoney(), 7);
    run(0.2);
    EXPECT_FALSE(roller->isBusy());
    EXPECT_EQ(level->getMoney(), 37);
    EXPECT_TRUE(roller->getCargoNames().empty());
    EXPECT_EQ(roller->saleMoney, 0);
}

TEST_F(RollerTest, BoughtGoodsLandInTwoRowsRightOfTheArrivingCart) {
    level->setMoney(100);
    Rohstoff* offer = goods("Mais");
    // An offer's count is one higher than the number ordered. Three sacks of 15 cost 45, taken
    // from the 100 when ordering and not when the cart returns.
    offer->count = 4; // three ordered
    level->buyItems({offer});
    EXPECT_EQ(level->getMoney(), 55);
    EXPECT_EQ(level->getFloatingTexts().back()->text, "-45");
    EXPECT_EQ(roller->getBoughtGoods().size(), 3u);
    EXPECT_TRUE(level->getGoods().empty()) << "they come with the cart";
    run(20.1);
    ASSERT_TRUE(roller->isSwapped()) << "the arriving animation plays";
    const platform::Vec2 at = roller->getPosition(false);
    EXPECT_FLOAT_EQ(at.x, 0.f);
    // While the arriving animation plays the cart stands at the left edge and 35 px above its
    // usual place.
    EXPECT_FLOAT_EQ(at.y, 384.f - 35.f);
    ASSERT_EQ(level->getGoods().size(), 3u);
    const float w = 120.f; // the arriving frame
    const struct {
        // Each item lies 30 px to the right of the one before, and the rows alternate between 100
        // and 70 px above the cart. The second is therefore at 120 + 30 = 150 and 349 - 70 = 279.
        float x, y;
    } expected[] = {
        {w, 384.f - 35.f - 100.f}, {w + 30.f, 384.f - 35.f - 70.f}, {w + 60.f, 384.f - 35.f - 100.f}};
    for (std::size_t i = 0; i < 3; ++i) {
        const platform::Vec2 p = level->getGoods()[i]->getPosition(true);
        EXPECT_FLOAT_EQ(p.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(p.y, expected[i].y) << i;
        // Delivered goods lie on the ground with a running stay time, just like dropped ones.
        EXPECT_TRUE(level->getGoods()[i]->vanishing);
    }
    // buyItems makes items of its own and leaves the offer with the caller.
    delete offer;
}

TEST_F(RollerTest, ArrivingAnimationPlaysOnceThenTheCartIsHome) {
    // An activated cart makes the trip even with nothing sold or ordered.
    roller->activate();
    run(20.1);
    ASSERT_TRUE(roller->isSwapped());
    // The high speed lets the animation finish within the next 0.2 s, so the test need not know
    // its real length.
    roller->getCurrentAnimation()->setSpeed(100.0);
    run(0.2);
    EXPECT_FALSE(roller->isSwapped());
    EXPECT_EQ(roller->getPosition(false), (platform::Vec2{614.4f, 384.f}));
}

TEST_F(RollerTest, OrderCountsOfOneBuyNothing) {
    level->setMoney(100);
    Rohstoff* offer = goods("Mais");
    // A fresh offer has a count of 1, which stands for none ordered. Such a purchase takes no
    // money, shows no text and does not send the cart off.
    level->buyItems({offer});
    EXPECT_EQ(level->getMoney(), 100);
    EXPECT_TRUE(level->getFloatingTexts().empty());
    EXPECT_FALSE(roller->isBusy());
    offer->count = 3;
    level->buyItems({offer});
    EXPECT_EQ(level->getMoney(), 70) << "two sacks of 15";
    EXPECT_TRUE(roller->isBusy());
    delete offer;
}

TEST_F(RollerTest, IdleAnimationComesEveryFewSecondsAndGoesBack) {
    run(3.1);
    ASSERT_TRUE(roller->isSwapped()) << "the first one 2 to 3 s after creation";
    EXPECT_EQ(roller->getCurrentAnimation(), roller->idle[0]);
    // The idle pictures are drawn 1 px to the right, so the swap back has to restore the position
    // as well as the animations. A forgotten offset would make the cart creep with each idle turn.
    EXPECT_FLOAT_EQ(roller->getPosition(false).x, 614.4f + 1.f);
    EXPECT_GE(roller->idleCountdown, 3.8);
    EXPECT_LE(roller->idleCountdown, 8.0);
    roller->getCurrentAnimation()->setSpeed(100.0);
    run(0.1);
    EXPECT_FALSE(roller->isSwapped());
    EXPECT_EQ(roller->getPosition(false), (platform::Vec2{614.4f, 384.f}));
}

TEST_F(RollerTest, LevelEndingDuringASwapFreesEveryAnimationOnce) {
    run(3.1);
    ASSERT_TRUE(roller->isSwapped());
    level.reset(); // the sanitizer build reports a double free here if the swap is not undone
    SUCCEED();
}

// After 20.1 s the cart has arrived, so the level ends with the arriving animation swapped in and
// the two delivered sacks in its hands. The offer is held outside the level and is released
// separately.
TEST_F(RollerTest, LevelEndingDuringATripReleasesTheGoodsOnBoard) {
    level->setMoney(100);
    std::unique_ptr<Rohstoff> offer(goods("Mais"));
    offer->count = 3;
    level->buyItems({offer.get()});
    run(20.1);
    ASSERT_TRUE(roller->isSwapped());
    level.reset();
    SUCCEED();
}

// A saved game has no goods in transit: what the cart carries is written among the stored goods,
// the cargo for sale first and then the two sacks on order.
TEST_F(RollerTest, GoodsOnTheWayAreSavedAsStoredGoods) {
    level->setMoney(100);
    level->storeItem(goods("Papyrus"));
    level->sendRoller(*static_cast<Lager*>(level->getObjectByType(6))->getRohstoffListe());
    std::unique_ptr<Rohstoff> offer(goods("Mais"));
    offer->count = 3;
    // The order is placed while the cart is already away with the Papyrus, so one trip holds both
    // kinds of load.
    level->buyItems({offer.get()});
    std::unique_ptr<Node> saved = level->save();
    const Node* stored = saved->getChild(0, "ROHSTOFFE");
    ASSERT_NE(stored, nullptr);
    std::vector<std::string> names;
    // getChild gives null behind the last child, which ends the loop.
    for (int i = 0; const Node* c = stored->getChild(i); ++i)
        names.push_back(c->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Papyrus", "Mais", "Mais"}))
        << "the cargo and the goods bought and not yet delivered";
}

TEST_F(RollerTest, HitTestIsStrict) {
    // The offsets count from the top left corner of a picture 100 px wide. Offset 0 and offset 100
    // lie on its edges and miss; 1 and 99 hit.
    const platform::Vec2 p = roller->getPosition(false);
    const struct {
        float dx, dy;
        bool hit;
    } cases[] = {{0.f, 10.f, false}, {1.f, 1.f, true}, {99.f, 49.f, true}, {100.f, 10.f, false}};
    for (const auto& c : cases) {
        moveMouse(p.x + c.dx, p.y + c.dy);
        EXPECT_EQ(roller->isHit(input()), c.hit) << c.dx << "," << c.dy;
    }
}

} // namespace
