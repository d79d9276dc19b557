/*
 * Checks goods from their prototypes to their end on the ground. A RohstoffManager reads a tree of
 * kinds into prototypes; findRohstoff lends out a prototype, while getRohstoff hands over a new
 * item that the caller must release or pass on, as dropRohstoff does. Stepping an item moves its
 * alpha and, while vanishing is set, its stay time decides when it blinks and goes. Some tests use
 * a manager of their own with a small tree, others the level's manager.
 */
#include "WorldTestSupport.h"

#include "world/objects/Rohstoff.h"

namespace {

using worldtest::LevelTest;

class RohstoffTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        buildMap();
    }
    // The level's own manager, filled with the goods that the level knows; it is lent by reference
    // and stays with the level.
    RohstoffManager& manager() { return *level->getRohstoffManager(); }
};

TEST_F(RohstoffTest, EntryWithoutKeysTakesTheDefaults) {
    RohstoffManager m(level.get());
    // The tree is a temporary that is gone after this statement, so what the manager answers later
    // cannot depend on the nodes.
    m.load(tree("<R> <Stein> </Stein> </R>").get());
    const Rohstoff* p = m.findRohstoff("Stein");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 10);
    EXPECT_FLOAT_EQ(p->stayTime, 20.f);
    EXPECT_EQ(p->getScale(), (platform::Vec2{1.f, 1.f}));
    EXPECT_EQ(p->count, 1);
    EXPECT_TRUE(p->hop);
    EXPECT_EQ(p->getObjektTyp(), 8);
    EXPECT_TRUE(p->animations.empty());
    // The log is checked as well, because an entry without an animation is a normal case and must
    // not be reported like a broken one.
    EXPECT_EQ(gameLog().find("Leere Animation"), std::string::npos) << "no Animation key adds none, silently";
}

TEST_F(RohstoffTest, MissingRootAndUnknownNamesGiveNothing) {
    RohstoffManager m(level.get());
    // A null root is allowed and leaves the manager without prototypes.
    m.load(nullptr);
    EXPECT_TRUE(m.getPrototypes().empty());
    // An empty name and an unknown one both give null, so a caller has to test the result before
    // using it. The unknown name is also written to the log.
    EXPECT_EQ(manager().getRohstoff(""), nullptr);
    EXPECT_EQ(manager().getRohstoff("Gold"), nullptr);
    EXPECT_NE(gameLog().find("RohstoffManager::getRohstoff   rohstoff mit namen __Gold__nicht gefunden!"),
              std::string::npos);
}

// A goods file that names a kind twice: the lookup answers the first entry, new items are copies
// of the last.
TEST_F(RohstoffTest, AKindNamedTwiceIsFoundByItsFirstEntryAndCopiedFromItsLast) {
    RohstoffManager m(level.get());
    // Sand stands between the two Stein entries and keeps its own value of 5, so new items follow
    // the entry of their own name.
    m.load(tree("<R> <Stein> <Wert> \"3\" </> </Stein> <Sand> <Wert> \"5\" </> </Sand>"
                "<Stein> <Wert> \"7\" </> </Stein> </R>")
               .get());
    EXPECT_EQ(m.findRohstoff("Stein")->value, 3);
    std::unique_ptr<Rohstoff> copy(m.getRohstoff("Stein"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value, 7);
    std::unique_ptr<Rohstoff> single(m.getRohstoff("Sand"));
    EXPECT_EQ(single->value, 5);
}

TEST_F(RohstoffTest, CopyStartsWithThePrototypesFullStayTime) {
    std::unique_ptr<Rohstoff> a(manager().getRohstoff("Mais"));
    // Only this item is changed. The next one from the manager starts with 30 s again, whereas a
    // clone of the changed item keeps the 2 s.
    a->stayTime = 2.f;
    std::unique_ptr<Rohstoff> b(manager().getRohstoff("Mais"));
    EXPECT_FLOAT_EQ(b->stayTime, 30.f);
    EXPECT_EQ(b->value, 15);
    EXPECT_EQ(b->animations.size(), 1u);
    EXPECT_NE(b->animations[0], manager().findRohstoff("Mais")->animations[0]) << "its own copy";
    std::unique_ptr<Rohstoff> c(a->clone());
    EXPECT_FLOAT_EQ(c->stayTime, 2.f) << "a clone copies the item itself";
}

TEST_F(RohstoffTest, DroppedItemBlinksFromTenSecondsAndVanishesAtTwenty) {
    Rohstoff* item = manager().getRohstoff("Papyrus");
    item->setPosition(50.f, 50.f);
    // From here on the level holds the item. The pointer is good for reading only until the item
    // vanishes, so the last check looks at the level's list instead.
    level->dropRohstoff(item);
    // The checks fall at 9.8, 10.5, 19.9 and 20.1 s, close to both limits.
    run(9.8);
    EXPECT_FLOAT_EQ(item->alpha, 255.f);
    run(0.7);
    EXPECT_LT(item->alpha, 200.f) << "blinking";
    run(9.4);
    ASSERT_EQ(level->getGoods().size(), 1u);
    run(0.2);
    EXPECT_TRUE(level->getGoods().empty());
}

TEST_F(RohstoffTest, BlinkCycleFadesOutThenIn) {
    std::unique_ptr<Rohstoff> item(manager().getRohstoff("Papyrus"));
    // Setting the flag and the stay time by hand puts the item straight into its last ten seconds,
    // without a level and without waiting.
    item->vanishing = true;
    item->stayTime = 9.f;
    setFrameTime(0.1);
    item->step(); // opaque: the base's 25.5 is cut at 255, then the blink takes 51 off
    item->step(); // then a net 25.5 a frame
    // The steps give 255 - 51 = 204 and then 204 + 25.5 - 51 = 178.5.
    EXPECT_FLOAT_EQ(item->alpha, 178.5f);
    for (int i = 0; i < 8; ++i)
        item->step();
    // At a net 25.5 a frame, 178.5 is used up after seven of these eight steps. The limit of 51
    // leaves room for one frame of fading in, which is worth 510 * 0.1.
    EXPECT_LE(item->alpha, 51.f) << "faded out by the end of the first second";
    for (int i = 0; i < 5; ++i) // fading in at a net 510 per second
        item->step();
    // Five frames of 51 make 255, the full value.
    EXPECT_FLOAT_EQ(item->alpha, 255.f);
    item->vanishing = false;
    item->stayTime = 5.f;
    item->alpha = 100.f;
    item->step();
    // Without vanishing only the base's 25.5 a frame remains, even though a stay time of 5 s lies
    // within the blinking range.
    EXPECT_FLOAT_EQ(item->alpha, 125.5f) << "an item in store never blinks";
}

// The item covers 100 to 140 in both directions. hitRect accepts a rectangle that merely shares
// the edge at 140 or the corner at 100, and fails one pixel further on. isHit needs the mouse
// strictly inside: 100 and 140 miss, 101 hits.
TEST_F(RohstoffTest, HitRectCountsTouchingEdgesAndIsHitDoesNot) {
    std::unique_ptr<Rohstoff> item(manager().getRohstoff("Papyrus")); // 40 x 40
    item->setPosition(100.f, 100.f);
    EXPECT_TRUE(item->hitRect(140, 140, 190, 190));
    EXPECT_TRUE(item->hitRect(50, 50, 100, 100));
    EXPECT_FALSE(item->hitRect(141, 100, 190, 120));
    moveMouse(100.f, 120.f);
    EXPECT_FALSE(item->isHit(input()));
    moveMouse(101.f, 120.f);
    EXPECT_TRUE(item->isHit(input()));
    moveMouse(140.f, 120.f);
    EXPECT_FALSE(item->isHit(input()));
}

} // namespace
