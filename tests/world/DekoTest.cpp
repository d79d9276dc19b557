/*
 * Checks how a decoration's entry becomes its position, scale and pivot, and how it sways. deko()
 * loads an entry into an object that the test owns, and stepOnce() then moves it by a chosen frame
 * time. A sway turns from upright to a target angle and back to exactly 0, after which a new pause
 * is drawn and must run out before the next one.
 */
#include "CreatureTestSupport.h"

#include "world/objects/Deko.h"

#include <cmath>

namespace {

using worldtest::CreatureTest;

class DekoTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        // The level must be built first, because the pictures are added to its animation manager
        // and deko() names them in its entries.
        build();
        addAnimation(*level->getAnimationManager(), "Palme", 64, 128);
        addAnimation(*level->getAnimationManager(), "Schilf", 32, 32);
    }
    // The keys go inside a Palme1 element, whose tag becomes the object's name. The level is
    // passed in but is not told to hold the object, so the caller keeps it alive.
    std::unique_ptr<Deko> deko(const std::string& keys) {
        auto d = std::make_unique<Deko>(level.get());
        d->load(tree("<Palme1> " + keys + " </Palme1>").get(), 0, 0);
        return d;
    }
};

TEST_F(DekoTest, TheEntryPlacesAndScalesTheDecorationAndItSwaysAboutItsFoot) {
    auto d = deko("<Animation> \"Palme\" \"Schilf\" </Animation> <Position> \"0.5\" \"0.25\" </Position>"
                  " <Timer> \"3\" \"8\" </Timer> <Rotation> \"-3\" \"3\" </Rotation>"
                  " <Align> \"SCALE_X_FROM\" \"512\" \"SCALE_Y_FROM\" \"768\" </Align>");
    EXPECT_EQ(d->getName(false), "Palme1");
    EXPECT_EQ(d->getObjektTyp(), kTypDeko);
    EXPECT_EQ(d->animations.size(), 2u);
    EXPECT_EQ(d->getCurrentAnimation()->name, "Palme") << "only the first is shown";
    // 0.5 x 1024 = 512 and 0.25 x 768 = 192. The scale below comes from the same size: 1024 / 512
    // = 2 and 768 / 768 = 1.
    EXPECT_EQ(d->getPosition(false), (platform::Vec2{512.f, 192.f}));
    EXPECT_EQ(d->getScale(), (platform::Vec2{2.f, 1.f}));
    // The 64 x 128 picture is drawn 128 x 128, so the pivot uses the scaled width: 128 / 2 = 64
    // across and the full 128 down.
    EXPECT_EQ(d->rotationCentre, (platform::Vec2{64.f, 128.f})) << "the middle of the drawn foot";
    // Loading already draws the first pause from the Timer range, so a new decoration does not
    // sway at once.
    EXPECT_GE(d->pauseLeft, 3.f);
    EXPECT_LE(d->pauseLeft, 8.f);
    moveMouse(520.f, 200.f);
    EXPECT_FALSE(d->isHit(input()));
    EXPECT_EQ(d->getTooltip(), "");
}

TEST_F(DekoTest, ASwayTurnsOutAndBackAtItsSpeed) {
    // out and back are seconds, angle divided by speed: 3 / 0.5 = 6 and 2 / 1 = 2.
    struct Case {
        float target;
        float speed;
        double out;
        double back;
    } cases[] = {{3.f, 0.5f, 6.0, 6.0}, {-2.f, 1.f, 2.0, 2.0}};
    for (const Case& c : cases) {
        auto d = deko("<Animation> \"Palme\" </Animation> <Timer> \"100\" \"100\" </Timer>");
        // Starts the sway by hand, since the 100 s pause would outlast the loop and the angle and
        // speed have to be known.
        d->swaying = true;
        d->targetAngle = c.target;
        d->turnSpeed = c.speed;
        double t = 0.0, peakAt = -1.0;
        float peak = 0.f;
        // The longest case needs 12 s; the limit of 30 only ends the loop if a sway never stops.
        while (d->isSwaying() && t < 30.0) {
            stepOnce(d.get(), 0.01);
            t += 0.01;
            // Strictly greater, so peakAt keeps the first frame at the largest angle.
            if (std::fabs(d->rotation) > std::fabs(peak)) {
                peak = d->rotation;
                peakAt = t;
            }
        }
        // The frame that reaches the target may already start back.
        EXPECT_NEAR(peak, c.target, c.speed * 0.01 + 1e-4);
        EXPECT_NEAR(peakAt, c.out, 0.021) << c.target;
        EXPECT_NEAR(t, c.out + c.back, 0.031) << c.target;
        EXPECT_EQ(d->rotation, 0.f) << "stops exactly upright";
        EXPECT_FLOAT_EQ(d->pauseLeft, 100.f) << "the next pause is drawn";
    }
}

TEST_F(DekoTest, WithoutTimerTheNextSwayStartsAtOnce) {
    auto d = deko("<Animation> \"Palme\" </Animation> <Rotation> \"2\" \"2\" </Rotation>");
    int sways = 0;
    bool was = false;
    for (int i = 0; i < 5000 && sways < 2; ++i) {
        stepOnce(d.get(), 0.01);
        // Counts a sway on its first frame only, by comparing with the state of the frame before.
        if (d->isSwaying() && !was)
            ++sways;
        // The first sway has just ended, so a single further step has to begin the second.
        if (sways == 1 && !d->isSwaying()) {
            stepOnce(d.get(), 0.01);
            EXPECT_TRUE(d->isSwaying()) << "the pause is 0";
            ++sways;
        }
        was = d->isSwaying();
    }
    EXPECT_EQ(sways, 2);
}

TEST_F(DekoTest, WithoutRotationNothingMoves) {
    auto d = deko("<Animation> \"Palme\" </Animation> <Timer> \"0.5\" \"1\" </Timer>");
    // Ten seconds in all, enough for several pauses of at most 1 s to run out.
    for (int i = 0; i < 100; ++i) {
        stepOnce(d.get(), 0.1);
        ASSERT_EQ(d->rotation, 0.f);
    }
    EXPECT_FALSE(d->isSwaying());
}

} // namespace
