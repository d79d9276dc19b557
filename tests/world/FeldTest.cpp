/*
 * Follows a field from its polygon through sowing, watering and harvest to the hints drawn over
 * it. The fixture builds a level whose first field spans 100 to 300 both ways. Tests put plants
 * into a state by writing remainingGrowth and water directly instead of waiting for it. Time then
 * moves through run(), or through setFrameTime() followed by update(), and drawing is checked
 * against the text lines the canvas records.
 */
#include "WorldTestSupport.h"

#include "world/objects/Feld.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"

namespace {

using worldtest::LevelTest;

class FeldTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // Hint pictures of different sizes: both are placed by the size of "tut".
        gfxtest::writePng(work.file("game/hints.png"), 64, 64, [](int, int) { return 0xFFFFFFFFu; });
        // PART_RECT is left, top, right, bottom: "tut" is 32 x 16 and "tut2" is 20 x 10, directly
        // below it on the sheet.
        testsupport::writeFile(
            work.file("game/game.prt"),
            "<>\n \t</>\n<Parts> <TEXTUR> <SEARCHPATH> \"game\" </SEARCHPATH> <TEXTURNAME> \"hints.png\" "
            "</TEXTURNAME>"
            "<TEX_PART> <NAME_ID> \"tut\" </NAME_ID> <PART_RECT> \"0\" \"0\" \"32\" \"16\" "
            "</PART_RECT> </TEX_PART>"
            "<TEX_PART> <NAME_ID> \"tut2\" </NAME_ID> <PART_RECT> \"0\" \"16\" \"20\" \"26\" "
            "</PART_RECT> </TEX_PART> </TEXTUR> </Parts>\n");
        // Comes after both files are written, because the fields take their hint pictures from
        // them.
        buildMap();
        feld = level->getFelder().at(0);
    }
    Node* plant(const char* name) { return level->getCatalogue()->getChild(0, name); }
    // Asks the field each time, since sowing and harvesting change which plants exist.
    Pflanze* first() { return feld->getFirstPflanze(); }

    // Borrowed from the level, so tests do not delete it. loadFelder() appends, which keeps this
    // one at index 0.
    Feld* feld = nullptr;
};

TEST_F(FeldTest, PolygonPlacesTheField) {
    EXPECT_EQ(feld->getName(false), "Feld1");
    EXPECT_EQ(feld->getObjektTyp(), 4);
    EXPECT_EQ(feld->getPosition(false), (platform::Vec2{100.f, 100.f}));
    EXPECT_EQ(feld->getAnchor(), (platform::Vec2{100.f, 300.f})) << "bottom-left of the bounds";
    moveMouse(150, 150);
    EXPECT_TRUE(feld->isHit(input()));
    // 50 pixels right of the edge at x = 300, at a height where the field would be hit.
    moveMouse(350, 150);
    EXPECT_FALSE(feld->isHit(input()));
}

TEST_F(FeldTest, AlignScalesThePointsAndFewerThanThreeAreLogged) {
    auto scaled =
        tree("<F2> <Punkte> <a> \"10\" \"10\" </a> <b> \"20\" \"10\" </b> <c> \"20\" \"20\" </c> </Punkte>"
             "<Align> \"SCALE_X_FROM\" \"512\" \"SCALE_Y_FROM\" \"384\" </Align> </F2>");
    Feld f2(scaled.get(), level.get());
    // Both factors are 2 (1024 / 512 and 768 / 384), so points from 10 to 20 end up from 20 to 40.
    // The scale goes into the points once and must not be applied again when drawing.
    EXPECT_EQ(f2.getPoly()->getBoundingRect(), (platform::Rect{20, 20, 40, 40}));
    EXPECT_EQ(f2.getScale(), (platform::Vec2{1.f, 1.f})) << "the field itself draws unscaled";

    auto two = tree("<Kaputt> <Punkte> <a> \"10\" \"10\" </a> <b> \"20\" \"10\" </b> </Punkte> </Kaputt>");
    // Two points give no polygon, yet the object exists, so sow() and isHit() have to cope with a
    // null one.
    Feld broken(two.get(), level.get());
    EXPECT_EQ(broken.getPoly(), nullptr);
    EXPECT_NE(gameLog().find("Feld::load   Konnte Polygon nicht erstellen :   Kaputt"), std::string::npos);
    EXPECT_FALSE(broken.sow(plant("Papyrus"))) << "no area to put plants on";
    EXPECT_FALSE(broken.isHit(input()));
}

TEST_F(FeldTest, SowingPutsAnzahlPlantsInsideAndOnlyOnAnEmptyField) {
    // Plants are entered in the level's draw list as well as in the field, hence the growth by
    // three below.
    const std::size_t before = level->getDrawList().size();
    ASSERT_TRUE(feld->sow(plant("Papyrus")));
    ASSERT_EQ(feld->getPflanzen().size(), 3u);
    EXPECT_EQ(level->getDrawList().size(), before + 3);
    for (Pflanze* p : feld->getPflanzen())
        EXPECT_TRUE(feld->getPoly()->isInside(p->getPosition(false).x, p->getPosition(false).y));
    // Sowing on a planted field is refused and must leave the three plants as they are.
    EXPECT_FALSE(feld->sow(plant("Mais")));
    EXPECT_EQ(feld->getPflanzen().size(), 3u);

    Feld* other = nullptr;
    // The first field is taken, so the entry without a count needs an empty one.
    level->loadFelder(tree("<F> " + fieldText("Feld2", 400, 100, 100) + " </F>").get());
    other = level->getFelder().at(1);
    ASSERT_TRUE(other->sow(plant("Mais")));
    EXPECT_EQ(other->getPflanzen().size(), 50u) << "an entry without Anzahl sows 50";
}

TEST_F(FeldTest, TheFieldsOfALevelShareOneCopyOfTheirPictures) {
    std::string fields;
    for (int i = 0; i < 40; ++i)
        fields += fieldText("More" + std::to_string(i), 400, 100, 100);
    level->loadFelder(tree("<F> " + fields + " </F>").get());
    // Counts occurrences of a text, moving on by one character after each match.
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(log("D3D_Log.txt"), "Textur geladen:  game\\hints.png"), 1u)
        << "the hint sheet is read once, not once per field";

    Feld* last = level->getFelder().back();
    ASSERT_TRUE(last->sow(plant("Papyrus")));
    // A negative remainder makes the plant ripe, which calls up the "tut2" hint.
    last->getFirstPflanze()->remainingGrowth = -1.f;
    last->drawOverlay();
    ASSERT_EQ(lines("sprite").size(), 1u) << "a field of many still shows its hint";
    EXPECT_NE(lines("sprite")[0].find("src 0 16 20 26"), std::string::npos) << lines("sprite")[0];
}

TEST_F(FeldTest, APlantCountBeyondWhatAFieldHoldsIsClampedAndLogged) {
    struct Case {
        const char* anzahl;
        std::size_t plants;
        bool logged;
    };
    // Covers values far above the limit, both ends of the 32-bit range, and the limit itself. A
    // negative count becomes 0 and is logged. 1000 equals kMaxPflanzen, so it passes without a log
    // line.
    const Case cases[] = {{"100000000", std::size_t(Feld::kMaxPflanzen), true},
                          {"2147483647", std::size_t(Feld::kMaxPflanzen), true},
                          {"-2147483648", 0u, true},
                          {"1000", std::size_t(Feld::kMaxPflanzen), false}};
    for (const Case& c : cases) {
        auto entry = tree(std::string("<Papyrus> <Animation> \"plant\" </Animation> <Anzahl> \"") + c.anzahl +
                          "\" </Anzahl> </Papyrus>");
        // Built directly and not through the level, so it ends with each round of the loop.
        Feld field(tree("<F> " + fieldText("Big", 400, 100, 100) + " </F>")->getChild(0), level.get());
        field.sow(entry.get());
        EXPECT_EQ(field.getPflanzen().size(), c.plants) << c.anzahl;
        const std::string line = std::string("Feld::sow   Anzahl ") + c.anzahl + " clamped to ";
        EXPECT_EQ(gameLog().find(line) != std::string::npos, c.logged) << c.anzahl;
        // The plants are in the level's draw list, and their field is about to go out of scope.
        // Without this the level would keep plants whose field is gone.
        for (Pflanze* p : field.getPflanzen())
            level->removeObject(p);
    }
}

TEST_F(FeldTest, WateringStartsTwentyDropsOneEveryTenthOfASecond) {
    feld->sow(plant("Papyrus"));
    // Read before watering, because a freshly sown plant already holds some water.
    const float water = first()->water;
    feld->water(12.0);
    // The full amount arrives before any update has run; the plant does not wait for the drops to
    // fall.
    EXPECT_FLOAT_EQ(first()->water, water + 12.f);
    EXPECT_EQ(feld->getDropsToCome(), 20);
    // Two frames of 0.06 s make 0.12, so after the immediate first drop the second update is still
    // short of 0.1 s and the third passes it.
    setFrameTime(0.06);
    feld->update();
    EXPECT_EQ(feld->getDropsToCome(), 19) << "the first drop starts at once";
    feld->update();
    EXPECT_EQ(feld->getDropsToCome(), 19);
    feld->update();
    EXPECT_EQ(feld->getDropsToCome(), 18) << "the next one 0.1 s later";
    // Watering again restarts the count and the next drop comes at once.
    feld->water(1.0);
    EXPECT_EQ(feld->getDropsToCome(), 20);
    feld->update();
    EXPECT_EQ(feld->getDropsToCome(), 19);
    for (const Tropfen* d : feld->getDrops()) {
        // One pixel of slack for sideways drift: at a vx of -15 a frame of 0.06 s moves a drop by
        // 0.9.
        EXPECT_GE(d->x, 100.f - 1.f);
        EXPECT_LE(d->x, 300.f);
    }
}

TEST_F(FeldTest, DropsVanishWhenTheyLeaveThePolygon) {
    Tropfen d;
    d.x = 10.f;
    d.y = 20.f;
    d.vx = -15.f;
    d.vy = 40.f;
    // Half a second gives 10 - 15 x 0.5 = 2.5 and 20 + 40 x 0.5 = 40. The alpha of 191 is 255 less
    // 64, which fits a fade of 128 per second.
    d.update(0.5);
    EXPECT_FLOAT_EQ(d.x, 2.5f);
    EXPECT_FLOAT_EQ(d.y, 40.f);
    EXPECT_FLOAT_EQ(d.alpha, 191.f);

    feld->sow(plant("Papyrus"));
    feld->water(1.0);
    setFrameTime(0.1);
    // Two seconds of short frames put drops in the air first, so that the long frame has something
    // to remove.
    for (int i = 0; i < 20; ++i)
        feld->update();
    setFrameTime(10.0); // every drop falls out of the field
    feld->update();
    EXPECT_TRUE(feld->getDrops().empty());
}

TEST_F(FeldTest, HarvestTakesTwoSecondsAndLeavesOneItemInTheMiddle) {
    feld->sow(plant("Papyrus"));
    for (Pflanze* p : feld->getPflanzen())
        p->remainingGrowth = -1.f;
    ASSERT_TRUE(feld->isHarvestable());
    feld->startHarvest();
    EXPECT_TRUE(feld->isBusy());
    // The three runs add up to 2.0 s. Had the second startHarvest() begun again, a full second
    // would still be left after the last of them.
    run(1.0);
    feld->startHarvest(); // a second click does not restart the countdown
    run(0.9);
    EXPECT_TRUE(feld->isBusy());
    EXPECT_TRUE(level->getGoods().empty());
    run(0.1);
    EXPECT_FALSE(feld->isBusy());
    EXPECT_TRUE(feld->getPflanzen().empty());
    // Three plants were harvested, but the goods are one item per field and appear only when the
    // countdown ends.
    ASSERT_EQ(level->getGoods().size(), 1u);
    const Rohstoff* item = level->getGoods()[0];
    EXPECT_EQ(item->name, "Papyrus");
    EXPECT_TRUE(item->vanishing);
    // Bounds 100..300: the middle 200, less half the 40-pixel icon.
    EXPECT_EQ(item->getPosition(true), (platform::Vec2{180.f, 180.f}));
    for (const Objekte* o : level->getDrawList())
        EXPECT_NE(o->getObjektTyp(), 11) << "the plants left the draw list";
}

TEST_F(FeldTest, APlantThatWouldWitherDuringItsHarvestStillGivesItsGoods) {
    feld->sow(plant("Papyrus"));
    for (Pflanze* p : feld->getPflanzen()) {
        p->remainingGrowth = -1.f;
        // Runs out well within the two seconds of harvest, so the plants would wither if their
        // water kept falling.
        p->water = 0.5f; // half a second of stepped time left
    }
    feld->startHarvest();
    run(1.0);
    // Looked at halfway through, since the plants are gone once the harvest is over.
    for (Pflanze* p : feld->getPflanzen()) {
        EXPECT_FALSE(p->isWithered());
        EXPECT_FLOAT_EQ(p->water, 0.5f) << "no water is lost while it is harvested";
    }
    run(1.0);
    EXPECT_FALSE(feld->isBusy());
    ASSERT_EQ(level->getGoods().size(), 1u);
    EXPECT_EQ(level->getGoods()[0]->name, "Papyrus");
}

TEST_F(FeldTest, PlowingAWitheredFieldTakesFiveSecondsAndLeavesNothing) {
    feld->sow(plant("Papyrus"));
    for (Pflanze* p : feld->getPflanzen())
        p->water = -1.f;
    // Negative water alone does not wither a plant. Its own update() makes that change, so each
    // one is stepped once before the field is asked.
    setFrameTime(0.01);
    for (Pflanze* p : feld->getPflanzen())
        p->update();
    ASSERT_TRUE(first()->isWithered());
    // Withered plants count as harvestable too, and startHarvest() serves both cases. Only the
    // duration and the yield differ.
    ASSERT_TRUE(feld->isHarvestable());
    feld->startHarvest();
    // The runs end at 4.9 s and 5.1 s, on either side of the five seconds.
    run(4.9);
    EXPECT_TRUE(feld->isBusy());
    run(0.2);
    EXPECT_FALSE(feld->isBusy());
    EXPECT_TRUE(feld->getPflanzen().empty());
    EXPECT_TRUE(level->getGoods().empty());
}

TEST_F(FeldTest, TooltipAndNeeds) {
    EXPECT_EQ(feld->getTooltip(), "Empty field!");
    EXPECT_FALSE(feld->needsWater());
    EXPECT_FALSE(feld->isHarvestable());
    feld->sow(plant("Papyrus"));
    EXPECT_EQ(feld->getTooltip(), first()->getTooltip());
    // 0.75 x 30 = 22.5, so 20 is low enough. Only the first plant is changed.
    first()->water = 20.f; // below 0.75 of 30
    EXPECT_TRUE(feld->needsWater());
}

TEST_F(FeldTest, HintShowsTutBeforeTut2AndTheOutlineOnlyWhileHovered) {
    feld->sow(plant("Papyrus"));
    feld->drawOverlay();
    EXPECT_TRUE(lines("sprite").empty()) << "a growing, watered plant shows no hint";
    EXPECT_TRUE(lines("poly").empty());

    first()->remainingGrowth = -1.f;
    feld->drawOverlay();
    // The middle of the top edge is (200, 100), less half the width and the full height of "tut":
    // 200 - 16 = 184 and 100 - 16 = 84. The smaller "tut2" therefore starts at the same point.
    expectOneSprite("src 0 16 20 26 scale 1.0000 1.0000 at 184.00 84.00");

    // Removes the earlier hint from the record, as exactly one sprite is expected next.
    canvas->lines.clear();
    // 0.3 x 30 = 9, so 8 calls for attention. The plant is still ripe, which makes both hints
    // apply and shows which one wins.
    first()->water = 8.f; // below 0.3 of the need: attention comes first
    feld->hovered = true;
    feld->drawOverlay();
    expectOneSprite("src 0 0 32 16 scale 1.0000 1.0000 at 184.00 84.00");
    ASSERT_EQ(lines("poly").size(), 1u);
    EXPECT_EQ(lines("poly")[0], "poly 4 points bounds 100 100 300 300 alpha 32.0 width 5 colour 10FF0000");
}

TEST_F(FeldTest, SanduhrStandsCentredAboveTheBusyField) {
    feld->sow(plant("Papyrus"));
    for (Pflanze* p : feld->getPflanzen())
        p->remainingGrowth = -1.f;
    // Makes the field busy, the state in which the hourglass is meant to be seen.
    feld->startHarvest();
    // Across, 100 + (200 - 20) / 2 = 190. Upwards from the base, 300 - 200 / 2 - 30 = 170, so the
    // hourglass stands with its foot on the middle of the field.
    feld->drawSanduhr();
    // Base point (100, 300), area 200 x 200, hourglass 20 x 30.
    expectOneSprite("at 190.00 170.00");
}

} // namespace
