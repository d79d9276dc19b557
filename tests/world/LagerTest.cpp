/*
 * Tests the storehouse of a level: its place, capacity, box grid, lookups by name and hit test,
 * and the sparkles that go with harvested and stored goods. Goods mostly go in through the level,
 * which hands them to its storehouse, and are read back through either of the two. A stored item
 * is left to the map, while one that was refused or taken out again is freed by the test. The
 * glitter tests add a sparkle service to the engine and count the areas that the level asks it
 * for.
 */
#include "WorldTestSupport.h"

#include "gfx/Glitter.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"

namespace {

using worldtest::LevelTest;

class LagerTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        buildMap();
        // The cast is unchecked and relies on type 6 being the storehouse. On a map without one
        // the lookup gives null, and so does the cast.
        lager = static_cast<Lager*>(level->getObjectByType(6));
    }
    Lager* lager = nullptr;
};

// The place is a fraction of the 1024 x 768 screen, so x is 389.12 and y about 544.97.
TEST_F(LagerTest, StandsAtItsFixedPlace) {
    ASSERT_NE(lager, nullptr);
    const platform::Vec2 p = lager->getPosition(false);
    EXPECT_FLOAT_EQ(p.x, 0.38f * 1024.f);
    EXPECT_FLOAT_EQ(p.y, 0.7096f * 768.f);
    EXPECT_EQ(lager->getName(true), "Store");
    EXPECT_EQ(lager->getCapacity(), 9);
}

TEST_F(LagerTest, NineFitTheTenthIsRefused) {
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(level->storeItem(goods("Papyrus"))) << i;
    EXPECT_TRUE(lager->isFull());
    EXPECT_EQ(lager->getTooltip(), "Space for 0 units remaining!");
    // A refused item still belongs to the caller. If the store kept the pointer as well, the item
    // would be freed while still listed there.
    std::unique_ptr<Rohstoff> tenth(goods("Mais"));
    EXPECT_FALSE(level->storeItem(tenth.get()));
    EXPECT_EQ(level->countStored(""), 9);
}

// Item i goes to column i / 3 and to row i % 3, counted from the bottom. Item 8 is in column 2 and
// row 2, so it lies at 51 + 66.7 across and 62 - 36 = 26 down.
TEST_F(LagerTest, BoxGridOfThreeRowsFillsColumnsUpwards) {
    for (int i = 0; i < 9; ++i)
        level->storeItem(goods("Papyrus"));
    lager->arrangeRohstoffe();
    const platform::Vec2 p = lager->getPosition(false);
    const std::vector<Rohstoff*>& stored = *lager->getRohstoffListe();
    // Frame 200 x 100, capacity 9, three per column: columns 100 / 3 apart, rows 18 apart.
    const struct {
        int index;
        float dx, dy;
    } cases[] = {{0, 51.f, 62.f},
                 {1, 51.f, 44.f},
                 {2, 51.f, 26.f},
                 {3, 51.f + 100.f / 3.f, 62.f},
                 {8, 51.f + 200.f / 3.f, 26.f}};
    for (const auto& c : cases) {
        // getPosition(true) gives the box an item is bound for, getPosition(false) the place where
        // it is now. The items have not travelled yet, so only the first can be checked against
        // the grid.
        const platform::Vec2 box = stored[std::size_t(c.index)]->getPosition(true);
        EXPECT_NEAR(box.x, p.x + c.dx, 1e-3) << c.index;
        EXPECT_NEAR(box.y, p.y + c.dy, 1e-3) << c.index;
    }
}

TEST_F(LagerTest, StoredItemGlidesIntoItsBoxAndShrinksTo25Pixels) {
    Rohstoff* r = goods("Papyrus"); // 40 x 40
    r->setPosition(0.f, 0.f);
    // An item may be picked up while it is already vanishing. Storing has to clear the flag, or
    // the item would go on vanishing inside the store.
    r->vanishing = true;
    ASSERT_TRUE(level->storeItem(r));
    EXPECT_FALSE(r->vanishing);
    run(1.0);
    EXPECT_NEAR(r->getScale().x, 25.f / 40.f, 1e-4);
    // Every frame restarts the glide from where the item is, so it closes in but has not arrived.
    const platform::Vec2 at = r->getPosition(false);
    const platform::Vec2 box = r->getPosition(true);
    EXPECT_GT(at.x, 0.f);
    EXPECT_LT(at.x, box.x);
    run(5.0);
    // The glide only closes in on the box, so the test asks for a distance below one pixel and not
    // for equality.
    EXPECT_NEAR(r->getPosition(false).x, r->getPosition(true).x, 1.0);
}

// An empty name counts everything and an empty list returns everything. Otherwise the case of the
// letters matters, so "mais" finds nothing.
TEST_F(LagerTest, CountsAndListsByExactName) {
    level->storeItem(goods("Mais"));
    level->storeItem(goods("Papyrus"));
    level->storeItem(goods("Mais"));
    EXPECT_EQ(lager->countRohstoff(""), 3);
    EXPECT_EQ(lager->countRohstoff("Mais"), 2);
    EXPECT_EQ(lager->countRohstoff("mais"), 0);
    EXPECT_EQ(lager->getRohstoffListe({"Mais", "Mais"}).size(), 2u) << "each stored item once";
    EXPECT_EQ(lager->getRohstoffListe({}).size(), 3u);
    Rohstoff* p = lager->getRohstoffListe({"Papyrus"}).at(0);
    // Removing an item only takes it out of the list. The pointer stays valid for the second call,
    // and the test has to delete it.
    lager->removeRohstoff(p);
    EXPECT_EQ(lager->countRohstoff("Papyrus"), 0);
    lager->removeRohstoff(p); // not stored any more: nothing happens
    EXPECT_EQ(lager->countRohstoff(""), 2);
    delete p;
}

// Water is not held as stock: asking for it makes one new item for each load of the well, here 5.
// The caller owns these items and must delete them.
TEST_F(LagerTest, WaterIsOneNewItemPerWellLoad) {
    const auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
    ASSERT_EQ(well->getLoads(), 5);
    std::vector<Rohstoff*> water = lager->getRohstoffListe({"Wasser"});
    EXPECT_EQ(water.size(), 5u);
    for (Rohstoff* w : water) {
        EXPECT_EQ(w->name, "Wasser");
        delete w;
    }
    EXPECT_EQ(lager->countRohstoff(""), 0) << "none of them is stored";
}

TEST_F(LagerTest, TransparentPixelsInsideTheFrameDoNotHit) {
    // A picture whose left half is transparent.
    gfxtest::writePng(work.file("pix/store.png"), 64, 32,
                      [](int x, int) { return x < 32 ? 0x00FFFFFFu : 0xFFFFFFFFu; });
    // The single frame shows the whole 64 x 32 texture, so at scale 1 hits begin at column 32.
    testsupport::writeFile(
        work.file("pix/store.ani"),
        "<>\n \t</>\n<A> <ANIMATION_FRAMES> <NAME> \"pixf\" </NAME> <FRAME> "
        "<TEXTUR_FILE> \"pix\\store.png\" </TEXTUR_FILE> <TEX_RECT> \"0\" \"0\" \"64\" \"32\" "
        "</TEX_RECT> </FRAME> </ANIMATION_FRAMES> <ANIMATION> <NAME> \"pix\" </NAME> "
        "<ANIMATION_FRAME_NAME> \"pixf\" </ANIMATION_FRAME_NAME> </ANIMATION> </A>\n");
    Lager store(level.get());
    store.load(
        tree("<Lager> <Speicher> \"9\" </> <Animationfile> \"pix\\store.ani\" </> <Animation> \"pix\" </> "
             "</Lager>")
            .get(),
        0, 0);
    ASSERT_NE(store.getCurrentAnimation(), nullptr);
    const platform::Vec2 p = store.getPosition(false);
    // The scale of a display 1920 pixels wide (1920 / 1024) and of a small one.
    const struct {
        float scale;
        float dx;
        bool hit;
    } cases[] = {{1.f, 10.f, false},  {1.f, 40.f, true},     {1.f, 62.5f, true},   {1.f, 63.5f, true},
                 {1.f, 70.f, false},  {1.875f, 50.f, false}, {1.875f, 90.f, true}, {1.875f, 119.f, true},
                 {0.5f, 10.f, false}, {0.5f, 20.f, true}};
    // The expected hits follow from the offset divided by the scale. At 1.875 an offset of 50 is
    // column 26.7, still transparent, and 90 is column 48. The offset 119 lies just inside the
    // scaled width of 120, whereas 70 at scale 1 is past the picture's edge.
    for (const auto& c : cases) {
        store.setScaleNow(c.scale, c.scale);
        moveMouse(p.x + c.dx, p.y + 10.f);
        EXPECT_EQ(store.isHit(input()), c.hit) << "scale " << c.scale << " at " << c.dx;
    }
}

TEST_F(LagerTest, LevelWithoutStorehouseRefusesEveryStore) {
    // The old map goes before the new one is built. The fixture's lager still points to the old
    // storehouse, so it must not be used in this test.
    level.reset();
    buildMap(fieldText("F", 100, 100, 100), true, false, true);
    std::unique_ptr<Rohstoff> r(goods("Mais"));
    EXPECT_FALSE(level->storeItem(r.get()));
    EXPECT_EQ(level->countStored(""), 0);
    level->setMoney(10);
    EXPECT_TRUE(level->getLagerRohstoffe({"Mais"}).empty());
    EXPECT_TRUE(level->canContinue()) << "money left: the level goes on";
}

// The entry lists a single value, and the load asks with index 2, which is not there. The capacity
// then is 0 and not the nearest value, and such a store counts as full while it is empty.
TEST_F(LagerTest, MissingCapacityEntryHoldsNothing) {
    Lager store(level.get());
    store.load(tree("<Lager> <Speicher> \"4\" </> </Lager>").get(), 2, 2);
    EXPECT_EQ(store.getCapacity(), 0);
    EXPECT_TRUE(store.isFull());
    std::unique_ptr<Rohstoff> r(goods("Mais"));
    EXPECT_FALSE(store.addRohstoff(r.get()));
}

} // namespace

namespace {

/// The level with the hub's glitter service, to see where sparkles are asked for.
class GlitterTest : public worldtest::LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // The pointer carries a deleter that frees the manager, so the engine owns it from here
        // on. areas() dereferences the service and may be called only after this.
        Engine::getInstance()->setGlittermanager(
            ServicePtr<Glittermanager>(new Glittermanager(), [](Glittermanager* g) { delete g; }));
        buildMap();
    }
    const std::vector<GlitterArea>& areas() const {
        return Engine::getInstance()->getGlittermanager()->getAreas();
    }
};

TEST_F(GlitterTest, HarvestSparklesOverItsGoodsAndStoredGoodsLeaveATrail) {
    Feld* f = level->getFelder()[0];
    f->sow(level->getCatalogue()->getChild(0, "Papyrus"));
    // A negative rest of growth makes the plants ripe at once, without playing through their
    // growing time.
    for (Pflanze* p : f->getPflanzen())
        p->remainingGrowth = -1.f;
    f->startHarvest();
    run(2.1);
    ASSERT_EQ(areas().size(), 1u);
    EXPECT_EQ(areas()[0].count, 40u);
    EXPECT_EQ(areas()[0].offsetX, 180.f);
    EXPECT_EQ(areas()[0].rect, (platform::Rect{0, 0, 40, 40}));

    // The goods item reaches from x 180 to 220, so this click picks it up and the level stores it.
    moveMouse(190.f, 190.f);
    level->MouseLDown(input(), nullptr);
    ASSERT_EQ(level->countStored("Papyrus"), 1);
    const std::size_t before = areas().size();
    setFrameTime(0.05);
    level->update();
    EXPECT_GT(areas().size(), before) << "far from its box: a one-pixel sparkle where it is";
    EXPECT_EQ(areas().back().count, 1u);
    run(6.0);
    // After six seconds the item has reached its box, so one more frame must leave the number of
    // areas unchanged.
    const std::size_t settled = areas().size();
    setFrameTime(0.05);
    level->update();
    EXPECT_EQ(areas().size(), settled) << "in its box: no more trail";
}

} // namespace
