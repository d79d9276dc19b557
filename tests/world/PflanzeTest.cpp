/*
 * Drives single plants through growth, thirst, drawing and saving without letting the level run. A
 * plant is loaded from a catalogue entry, then either stepped by grow with a fixed frame time or
 * put straight into a state by writing water and remainingGrowth. Those two values decide the
 * rest: remainingGrowth picks the stage picture and the percentage, water picks the thirst text,
 * the tint and the moment of withering. Drawing is judged by the lines the test canvas records, so
 * a test that draws several times clears them in between.
 */
#include "WorldTestSupport.h"

#include "world/objects/Feld.h"
#include "world/objects/Pflanze.h"

namespace {

using worldtest::LevelTest;

class PflanzeTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        buildMap();
    }
    // Builds a plant from catalogue text for entries the level's own catalogue lacks. The parsed
    // node is a local and ends with this call, while the tests go on using the plant.
    std::unique_ptr<Pflanze> plant(const std::string& entry) {
        auto p = std::make_unique<Pflanze>(level.get());
        auto node = tree(entry);
        p->load(node.get(), 0, 0);
        return p;
    }
    // Loads the catalogue's Papyrus, whose numbers the tests below calculate with: 40 s of growth,
    // 30 units of water and four stage pictures.
    std::unique_ptr<Pflanze> papyrus() {
        auto p = std::make_unique<Pflanze>(level.get());
        p->load(level->getCatalogue()->getChild(0, "Papyrus"), 0, 0);
        return p;
    }
    /// Steps the plant alone for seconds of stepped time.
    static void grow(Pflanze& p, double seconds, double dt = 0.5) {
        // The frame time has to be set before the loop, since step takes no argument and works
        // with whatever time was set last.
        setFrameTime(dt);
        // The small tolerance absorbs the rounding of the summed t. Without it a sum ending just
        // below seconds would add one step too many, which matters where a test stops exactly at a
        // limit.
        for (double t = 0; t < seconds - 1e-9; t += dt)
            p.step();
    }
};

TEST_F(PflanzeTest, LoadReadsTheEntry) {
    auto p = papyrus();
    EXPECT_EQ(p->getName(false), "Papyrus");
    EXPECT_EQ(p->getName(true), "Papyrus");
    EXPECT_FLOAT_EQ(p->growthTime, 40.f);
    EXPECT_FLOAT_EQ(p->remainingGrowth, 40.f);
    EXPECT_FLOAT_EQ(p->water, 30.f);
    EXPECT_EQ(p->animations.size(), 4u);
    EXPECT_EQ(p->getRohstoffOut(), "Papyrus");
    EXPECT_NE(p->witheredLook, nullptr);
    EXPECT_FALSE(p->visible) << "the plant draws itself";
    // Two values stand under one key here, and the plant keeps the second, not the first and not
    // both.
    auto last = plant("<P> <Rohstoff_Out> \"A\" \"B\" </> </P>");
    EXPECT_EQ(last->getRohstoffOut(), "B") << "the last of several counts";
}

TEST_F(PflanzeTest, ScaleIsMirroredOrNotWithinItsRanges) {
    // The scale differs from plant to plant, so twenty plants are tried. The sign of x is the
    // mirroring, which is why x is compared by its absolute value and y is not.
    for (int i = 0; i < 20; ++i) {
        Pflanze p(level.get());
        const platform::Vec2 s = p.getScale();
        EXPECT_GE(std::abs(s.x), 0.5f);
        EXPECT_LE(std::abs(s.x), 0.8f);
        EXPECT_GE(s.y, 0.5f);
        EXPECT_LE(s.y, 0.8f);
    }
}

// The 40 s of growth split into four stages of 10 s. The steps add up to 9.5, 10.5, 20.5, 30.5 and
// 45.5 s, so the first four land just beside a stage limit and the last one well past the end.
TEST_F(PflanzeTest, GrowthStagesFollowTheQuarters) {
    auto p = papyrus();
    // 45.5 s of growing would use more than the 30 units Papyrus starts with, and a withered plant
    // shows a different picture.
    p->water = 1000.f; // no withering on the way
    struct Step {
        double seconds;
        unsigned stage;
    } steps[] = {{9.5, 0}, {1.0, 1}, {10.0, 2}, {10.0, 3}, {15.0, 3}};
    for (const Step& s : steps) {
        grow(*p, s.seconds);
        EXPECT_EQ(p->currentAnimation, s.stage) << p->remainingGrowth;
    }
    EXPECT_TRUE(p->isFullGrown());
    // The stage shown before the current one is still remembered after growth has ended: 2 before
    // 3.
    EXPECT_EQ(p->previousAnimation, 2);
}

// With 1 s of 40 left the plant belongs in stage 3, yet it gets there by way of 1 and 2, one stage
// for each step.
TEST_F(PflanzeTest, OneStageStepPerUpdate) {
    auto p = papyrus();
    p->remainingGrowth = 1.f; // a restored plant near the end of its growth
    setFrameTime(0.01);
    p->step();
    EXPECT_EQ(p->currentAnimation, 1u);
    EXPECT_FLOAT_EQ(p->alpha, 0.f) << "each stage fades in anew";
    p->step();
    EXPECT_EQ(p->currentAnimation, 2u);
    p->step();
    EXPECT_EQ(p->currentAnimation, 3u);
}

// The percentage is the share of the growth time already passed: 30 of 40 s left gives 25 %. The
// thirst texts follow water as a share of 30: 20 is 67 % and silent, 14 is 47 % and needs water, 8
// is 27 % and badly needs it. The silent case lies below the three quarters at which needsWater
// answers true, so text and query have different limits.
TEST_F(PflanzeTest, ThirstTextsAndWithering) {
    auto p = papyrus();
    struct Case {
        float water;
        float remaining;
        const char* tooltip;
    } cases[] = {
        {20.f, 30.f, "Grown: 25 %\n"},
        {14.f, 20.f, "Grown: 50 %\n\nNeeds water!"},
        {8.f, 10.f, "Grown: 75 %\n\nBadly needs water!"},
        {30.f, 0.04f, "Grown: 99 %\n"}, // truncated, not rounded
        {30.f, -0.1f, "Full-grown!"},
    };
    for (const Case& c : cases) {
        p->water = c.water;
        p->remainingGrowth = c.remaining;
        EXPECT_EQ(p->getTooltip(), c.tooltip) << c.water << " " << c.remaining;
    }
    p->water = 30.f;
    p->remainingGrowth = 40.f;
    // The plant uses one unit of water a second, so 30 s bring it to exactly 0 and the next half
    // second to -0.5, which withers it. 10 s of growth are still left at the first check, so this
    // is a plant withering half-grown.
    grow(*p, 30.0);
    EXPECT_FALSE(p->isWithered()) << "exactly 0 water is not yet below 0";
    grow(*p, 0.5);
    EXPECT_TRUE(p->isWithered());
    EXPECT_EQ(p->getTooltip(), "Withered!\n(click to plow!)");
    // The withered look is added behind the four stages and so has index 4. Code that counts
    // animations to find the number of stages has to allow for it.
    EXPECT_EQ(p->animations.size(), 5u);
    EXPECT_EQ(p->currentAnimation, 4u) << "the withered look";
    EXPECT_EQ(p->previousAnimation, -1) << "shown at once";
    const float water = p->water;
    grow(*p, 5.0);
    EXPECT_FLOAT_EQ(p->water, water) << "a withered plant no longer uses water";
    // Withering is final: water given afterwards does not bring the plant back.
    p->addWater(100.0);
    EXPECT_TRUE(p->isWithered());
}

TEST_F(PflanzeTest, NeedsWaterBelowThreeQuartersAndAttentionBelowThreeTenths) {
    auto p = papyrus();
    const struct {
        float water;
        bool needs;
        // With a full store of 30 the limits are 22.5 for needsWater and 9 for needsAttention.
        // 22.4 and 22.6 lie on either side of the first, and 8.9 is just under the second.
        bool attention;
    } cases[] = {{30.f, false, false}, {22.4f, true, false}, {22.6f, false, false}, {8.9f, true, true}};
    for (const auto& c : cases) {
        p->water = c.water;
        EXPECT_EQ(p->needsWater(), c.needs) << c.water;
        EXPECT_EQ(p->needsAttention(), c.attention) << c.water;
    }
}

TEST_F(PflanzeTest, ZeroGrowthOrWaterNeedDividesByNothing) {
    // This entry names neither a growth time nor a water need, so both stay 0 and every ratio
    // built on them needs an answer of its own: fully grown, and a water ratio of 1.
    auto p = plant("<Kaktus> <Animation> \"pap0\" </> </Kaktus>");
    EXPECT_EQ(p->getTooltip(), "Full-grown!") << "a growth time of 0 counts as grown";
    EXPECT_DOUBLE_EQ(p->waterRatio(), 1.0);
    EXPECT_FALSE(p->needsWater());
    p->drawOverlay();
    expectOneSprite("colour FFFFFFFF", "no tint");
    // A ratio of 1 does not protect the plant. Its water starts at 0, so the first step takes it
    // below 0, the same rule as for Papyrus.
    grow(*p, 0.5);
    EXPECT_TRUE(p->isWithered()) << "no water at all withers at once";
}

TEST_F(PflanzeTest, TintBlendsTowardsTheDryColour) {
    auto p = papyrus();
    p->setScaleNow(0.5f, 0.5f);
    p->setPosition(100.f, 200.f);
    const struct {
        float water;
        // The colour runs from white at full water to C09700 at none. Half the water gives the
        // middle of each channel: red (255 + 192) / 2 = 223.5, shown as E0, green (255 + 151) / 2
        // = 203, shown as CB, and blue 127.5, shown as 80. Water above 30 counts as full, so 60
        // stays white.
        const char* colour;
    } cases[] = {{30.f, "FFFFFFFF"}, {60.f, "FFFFFFFF"}, {15.f, "FFE0CB80"}, {0.f, "FFC09700"}};
    for (const auto& c : cases) {
        canvas->lines.clear();
        p->water = c.water;
        p->drawOverlay();
        expectOneSprite(std::string("colour ") + c.colour, ::testing::PrintToString(c.water) + ": ");
    }
    // The 20 x 40 picture stands on its foot point.
    EXPECT_NE(lines("sprite")[0].find("at 95.00 180.00"), std::string::npos) << lines("sprite")[0];
}

// A negative x scale draws to the left of the given point. The picture therefore starts at 105 and
// reaches back to 95, covering the same ground as the unmirrored one. getAnchor gives the same x
// as the sprite but keeps the y of the foot point.
TEST_F(PflanzeTest, MirroredPlantStandsOnTheSameFootPoint) {
    auto p = papyrus();
    p->setPosition(100.f, 200.f);
    p->setScaleNow(-0.5f, 0.5f);
    p->drawOverlay();
    EXPECT_NE(lines("sprite")[0].find("scale -0.5000 0.5000 at 105.00 180.00"), std::string::npos)
        << lines("sprite")[0];
    EXPECT_EQ(p->getAnchor(), (platform::Vec2{105.f, 200.f}));
    p->setScaleNow(0.5f, 0.5f);
    EXPECT_EQ(p->getAnchor(), (platform::Vec2{95.f, 200.f}));
}

// The node takes the plant's own name, and the two numbers are written as text with six decimals.
// Both are changed first, so the values written must be the current ones and not those of the
// catalogue.
TEST_F(PflanzeTest, SaveWritesWaterAndRemainingGrowth) {
    auto p = papyrus();
    p->water = 3.f;
    p->remainingGrowth = 12.5f;
    auto node = p->save();
    EXPECT_EQ(node->getName(), "Papyrus");
    EXPECT_EQ(node->getChild(0, "WASSER")->getText(0, ""), "3.000000");
    EXPECT_EQ(node->getChild(0, "WACHSTUM")->getText(0, ""), "12.500000");
}

} // namespace
