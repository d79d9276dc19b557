/*
 * Checks the behaviour that map objects inherit from their base class: position slots per stage,
 * glides and fades, reading positions and scale from data, and drawing. A minimal subclass fills
 * in the abstract methods and counts the calls it receives. Tests set a frame time, call step to
 * advance the object, and then read its values or the lines that draw left on the recording
 * canvas. A frame time stays in force until it is set again, so each step advances by the last one
 * given.
 */
#include "WorldTestSupport.h"

#include "world/objects/Objekte.h"

#include <cmath>

namespace {

using worldtest::LevelTest;

/// The smallest map object: the base behaviour only.
class Plain : public Objekte {
public:
    using Objekte::Objekte;
    // The node is ignored, so tests choose the stages directly and need no data for them.
    void load(Node*, int first, int last) override {
        stage = first;
        maxStage = last;
    }
    void activate() override {}
    bool isHit(Mouse*) override { return false; }
    std::string getTooltip() override { return ""; }
    void update() override { ++updates; }
    void drawOverlay() override { ++overlays; }
    int updates = 0;
    int overlays = 0;
};

class ObjekteTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        build();
    }
    /// An object with one animation per stage, each of w x h.
    std::unique_ptr<Plain> object(int stages = 4, int w = 40, int h = 30) {
        // Animation s belongs to stage s. With stages at 0 the object has no animation at all,
        // which the test for null animations uses.
        auto o = std::make_unique<Plain>(level.get());
        for (int s = 0; s < stages; ++s)
            o->AddAnimation(addAnimation(*level->getAnimationManager(), "o" + std::to_string(s), w, h));
        return o;
    }
};

TEST_F(ObjekteTest, StageSlotsShareTheFirstAndClampAtTheThird) {
    // Stages 0 and 1 share slot 0, stage 2 has slot 1, and everything from 3 up uses slot 2.
    // Negative stages fall back to slot 0.
    const int expected[] = {0, 0, 1, 2, 2, 2};
    for (int stage = 0; stage < 6; ++stage)
        EXPECT_EQ(Objekte::slotOf(stage), expected[stage]) << stage;
    EXPECT_EQ(Objekte::slotOf(-3), 0);

    auto o = object();
    o->setPosition(10.f, 20.f); // stage 0: the first slot
    o->stage = 1;
    EXPECT_EQ(o->getPosition(true), (platform::Vec2{10.f, 20.f}));
    o->stage = 2;
    EXPECT_EQ(o->getPosition(true), (platform::Vec2{0.f, 0.f})) << "the second slot was never set";
    o->stage = 7; // beyond the data: the third slot, not outside the arrays
    o->setPosition(5.f, 6.f);
    EXPECT_EQ(o->targetPositions[2], (platform::Vec2{5.f, 6.f}));
}

TEST_F(ObjekteTest, GlidesTakeOneSecondWhateverTheDistance) {
    struct Case {
        float tx, ty;
        double after;
        platform::Vec2 at;
    } cases[] = {
        {100.f, 0.f, 0.25, {25.f, 0.f}},
        {1000.f, 400.f, 0.5, {500.f, 200.f}},
        {1000.f, 400.f, 1.0, {1000.f, 400.f}},
        {1000.f, 400.f, 3.0, {1000.f, 400.f}}, // the factor stops at 1
    };
    for (const Case& c : cases) {
        auto o = object();
        o->setPosition(0.f, 0.f);
        o->moveTo(c.tx, c.ty);
        // The share of the way covered is the elapsed time in seconds: 0.25 s of a 100 wide glide
        // gives 25, and 0.5 s of 1000 by 400 gives 500 by 200.
        setFrameTime(c.after);
        o->step();
        const platform::Vec2 p = o->getPosition(false);
        EXPECT_NEAR(p.x, c.at.x, 1e-3) << c.after;
        EXPECT_NEAR(p.y, c.at.y, 1e-3) << c.after;
    }
    // A second moveTo restarts from where the first glide had got to.
    auto o = object();
    o->setPosition(0.f, 0.f);
    o->moveTo(100.f, 0.f);
    setFrameTime(0.5);
    o->step();
    // The glide has reached 50 here. Starting back from there gives 25 after another half second;
    // starting from the old target of 100 would give 50.
    o->moveTo(0.f, 0.f);
    EXPECT_EQ(o->getPosition(false), (platform::Vec2{50.f, 0.f}));
    setFrameTime(0.5);
    o->step();
    EXPECT_NEAR(o->getPosition(false).x, 25.f, 1e-3);
}

TEST_F(ObjekteTest, ScaleChangesGlideAndFrameSizesFollow) {
    auto o = object(1, 40, 30);
    o->setScaleNow(1.f, 1.f);
    o->setScale(2.f, 3.f);
    setFrameTime(0.5);
    o->step();
    // Halfway from 1 to 2 and from 1 to 3 the scale is 1.5 by 2, so the 40 by 30 frame measures 60
    // by 60.
    EXPECT_FLOAT_EQ(o->getScale().x, 1.5f);
    EXPECT_DOUBLE_EQ(o->getFrameWidth(), 60.0);
    EXPECT_DOUBLE_EQ(o->getFrameHeight(), 60.0);
    o->setPosition(10.f, 20.f);
    // The anchor is the lower left corner of the scaled frame: 20 plus the height of 60 is 80.
    EXPECT_EQ(o->getAnchor(), (platform::Vec2{10.f, 80.f}));
    auto empty = std::make_unique<Plain>(level.get());
    empty->setPosition(3.f, 4.f);
    EXPECT_EQ(empty->getAnchor(), (platform::Vec2{3.f, 4.f})) << "no animations: the plain position";
    EXPECT_DOUBLE_EQ(empty->getFrameWidth(), 0.0);
}

TEST_F(ObjekteTest, ReadStagePositionTable) {
    // On a 1024 x 768 back buffer, for an object whose frame is 30 high.
    struct Case {
        // Values from 0 to 1 are a share of the screen, negative ones count back from the right or
        // bottom edge, and larger ones such as 300 give 0. For y the frame height comes off as
        // well: 768 - 68 - 30 = 670.
        const char* x;
        const char* y;
        platform::Vec2 at;
    } cases[] = {
        {"1", "0", {1024.f, 0.f}},  {"0", "1", {0.f, 768.f}},        {"-100", "0.5", {924.f, 384.f}},
        {"300", "300", {0.f, 0.f}}, {"0.25", "-68", {256.f, 670.f}}, // a negative y puts the bottom there
    };
    for (const Case& c : cases) {
        auto o = object(1, 40, 30);
        o->readStagePosition(
            tree(std::string("<Position> \"") + c.x + "\" \"" + c.y + "\" </Position>").get(), 1);
        EXPECT_EQ(o->targetPositions[1], c.at) << c.x << " " << c.y;
        // Both ends of the glide are set alike, so a position read from data is taken at once and
        // the object does not slide to it.
        EXPECT_EQ(o->previousPositions[1], c.at);
    }
    auto o = object(1, 40, 30);
    o->readStagePosition(tree("<Position> \"0.5\" </Position>").get(), 9); // one value, slot beyond
    EXPECT_EQ(o->targetPositions[2], (platform::Vec2{512.f, 0.f}));
}

TEST_F(ObjekteTest, ReadPositionsFillsTheSlotsFromTheChildren) {
    auto o = object(1, 40, 30);
    // The node's own values fill slot 0, the first child slot 1 and the second child slot 2, where
    // -24 becomes 1024 - 24 = 1000.
    o->readPositions(
        tree("<Position> \"0.5\" \"0.5\" <A> \"0.25\" \"0\" </A> <B> \"-24\" \"0\" </B> </Position>").get(),
        true, 0);
    EXPECT_EQ(o->targetPositions[0], (platform::Vec2{512.f, 384.f}));
    EXPECT_EQ(o->targetPositions[1], (platform::Vec2{256.f, 0.f}));
    EXPECT_EQ(o->targetPositions[2], (platform::Vec2{1000.f, 0.f}));
    o->readPositions(tree("<Position> \"0.5\" \"0.5\" </Position>").get(), true, 0);
    EXPECT_EQ(o->targetPositions[2], (platform::Vec2{512.f, 384.f})) << "copied to every slot";
}

TEST_F(ObjekteTest, ReadScaleUsesBothKeywordsAndIgnoresAnythingElse) {
    struct Case {
        const char* values;
        platform::Vec2 scale;
    } cases[] = {
        {"\"SCALE_X_FROM\" \"512\" \"SCALE_Y_FROM\" \"384\"", {2.f, 2.f}},
        {"\"SCALE_Y_FROM\" \"1536\"", {1.f, 0.5f}},
        {"\"other\" \"2\"", {1.f, 1.f}},
        {"\"SCALE_X_FROM\"", {1.f, 1.f}},       // no number follows
        {"\"SCALE_X_FROM\" \"0\"", {1.f, 1.f}}, // no division by zero
    };
    for (const Case& c : cases) {
        auto o = object(1);
        o->readScale(tree(std::string("<Align> ") + c.values + " </Align>").get());
        EXPECT_EQ(o->getScale(), c.scale) << c.values;
    }
}

TEST_F(ObjekteTest, UpgradeCrossFadesFromTheOldLookInOneSecond) {
    auto o = object(2);
    o->createUpgradeButton(1);
    o->upgrade();
    EXPECT_EQ(o->getStage(), 1);
    EXPECT_EQ(o->currentAnimation, 1u);
    EXPECT_EQ(o->previousAnimation, 0);
    struct Frame {
        double dt;
        const char* newAlpha;
        const char* oldAlpha;
    } frames[] = {
        {0.0, "00FFFFFF", "FFFFFFFF"}, {0.5, "7FFFFFFF", "80FFFFFF"}, {0.5, "FFFFFFFF", "00FFFFFF"}};
    // The new look is drawn first and the old one over it. Halfway, 127.5 is cut to 7F for the new
    // look and the old one gets the rest, 80, so the two alphas add up to 255.
    for (const Frame& f : frames) {
        setFrameTime(f.dt);
        o->step();
        // The canvas collects lines over all frames, so it is emptied to make the count of two
        // sprites hold for this draw alone.
        canvas->lines.clear();
        o->draw();
        const auto sprites = lines("xsprite");
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_NE(sprites[0].find(std::string("colour ") + f.newAlpha), std::string::npos) << sprites[0];
        EXPECT_NE(sprites[1].find(std::string("colour ") + f.oldAlpha), std::string::npos) << sprites[1];
    }
}

TEST_F(ObjekteTest, HopDrawsOnOneSinePeriodOverTheGlide) {
    auto o = object(1);
    o->hop = true;
    o->setPosition(0.f, 0.f);
    o->moveTo(100.f, 0.f);
    setFrameTime(0.25);
    o->step();
    o->draw();
    // A quarter of the glide: 25 along, plus the full wave of 50 on both axes.
    EXPECT_NE(lines("xsprite").back().find("at 75.00 50.00"), std::string::npos) << lines("xsprite").back();
}

TEST_F(ObjekteTest, StepRunsTheSubclassLastAndFadesAlphaBack) {
    auto o = object(1);
    o->alpha = 0.f;
    setFrameTime(0.2);
    o->step();
    // Alpha rises by 255 a second, so 0.2 s brings it from 0 to 51.
    EXPECT_FLOAT_EQ(o->alpha, 51.f);
    EXPECT_EQ(o->updates, 1);
    o->draw();
    EXPECT_EQ(o->overlays, 1);
}

TEST_F(ObjekteTest, SanduhrShowsOnlyForBusyObjects) {
    auto o = object(1);
    o->setPosition(10.f, 20.f);
    o->drawSanduhr();
    EXPECT_TRUE(lines("sprite").empty());
    o->busy = true;
    o->drawSanduhr();
    expectOneSprite("src 0 0 20 30 scale 1.0000 1.0000 at 10.00 20.00 colour FFFFFFFF");
}

TEST_F(ObjekteTest, NullAnimationIsLoggedAndAddsNothing) {
    auto o = object(0);
    // The log line contains the name, so it is set before the call.
    o->name = "Kiste";
    o->AddAnimation(nullptr);
    EXPECT_TRUE(o->animations.empty());
    EXPECT_EQ(o->getCurrentAnimation(), nullptr);
    EXPECT_NE(gameLog().find("Objekte::AddAnimation   Leere Animation bei Objekt:  Kiste"),
              std::string::npos);
}

TEST_F(ObjekteTest, NamesAndCosts) {
    auto o = object(1);
    o->name = "Lager";
    EXPECT_EQ(o->getName(true), "Lager");
    o->displayName = "Storehouse";
    EXPECT_EQ(o->getName(true), "Storehouse");
    EXPECT_EQ(o->getName(false), "Lager");
    o->kosten = {5, 7};
    // The index counts from 0, and an index past the end costs nothing.
    EXPECT_EQ(o->getCost(1), 7);
    EXPECT_EQ(o->getCost(2), 0) << "beyond the list";
    EXPECT_EQ(o->getUmbauName(), "");
}

TEST_F(ObjekteTest, UpgradeButtonSidesAndEdges) {
    Textur face;
    struct Case {
        float x;
        // At 512 the button starts at the object's right edge, 512 + 40 = 552. At 1000 that would
        // be 1040, so it is held at 1024. The height follows the middle of the frame, 100 + 30 / 2
        // = 115.
        float buttonX;
    } cases[] = {{512.f, 552.f}, {100.f, 100.f - 0.f}, {0.f, 0.f}, {1000.f, 1024.f}};
    // The face has no size here (no texture behind it), so the button is 0 wide: it goes left of
    // an object in the left half, right of one from the middle on, and never off the screen.
    for (const Case& c : cases) {
        auto o = object(2, 40, 30);
        o->createUpgradeButton(1);
        o->upgradeButton->normal = &face;
        o->setPosition(c.x, 100.f);
        o->draw();
        EXPECT_FLOAT_EQ(o->upgradeButton->x, c.buttonX) << c.x;
        EXPECT_FLOAT_EQ(o->upgradeButton->y, 115.f);
    }
}

} // namespace
