/*
 * Checks the animals' walking, eating, calling, dying and being caught. Most tests take an animal
 * from walker, which fixes its direction, state and place, because a spawned one chooses these by
 * chance; stepOnce then advances that animal alone by a given time. Where the level's part
 * matters, such as clicks that collect a pest or the removal of the dead, the test goes through
 * the level. Directions count clockwise from 0 for up, so 2 is right, 4 down and 6 left, and they
 * also select the picture within each block of eight animations.
 */
#include "CreatureTestSupport.h"

#include "world/objects/Richtung.h"
#include "world/objects/Rohstoff.h"

#include <cmath>
#include <set>

namespace {

using worldtest::CreatureTest;

class TiereTest : public CreatureTest {
protected:
    void SetUp() override {
        CreatureTest::SetUp();
        buildCreatures();
    }
    /// A spawned animal of that kind, walking in direction d at (x, y) in a large area.
    Tiere* walker(const std::string& kind, int d, float x, float y) {
        Tiere* t = spawn(kind);
        t->setArea(0, 0, 1000, 700);
        t->richtungIndex = d;
        // The picture index has to match the direction. The walking pictures are the first block
        // of eight, so here the two numbers are equal.
        t->currentAnimation = unsigned(d);
        t->state = Tiere::kLaufen;
        t->stateTimer = 5.0;
        t->setPosition(x, y);
        return t;
    }
    /// Puts the mouse on the animal's frame and clicks the level.
    void clickOn(Tiere* t) {
        // The point lies half a frame above the feet, for instance at (300, 285) for a 30 px high
        // animal standing at (300, 300).
        const platform::Vec2 p = t->getPosition(false);
        moveMouse(p.x, float(p.y - t->getFrameHeight() / 2.0));
        level->MouseLDown(input(), nullptr);
    }
};

// The list holds four blocks of eight: walking, start, eating and end. A picture's index is
// direction + 8 * phase, so direction 7 while eating is 7 + 16 = 23. The first and last direction
// of each block are compared, which would show a shifted block.
TEST_F(TiereTest, TheEntryFillsTheAnimationListPhaseByPhase) {
    Tiere* t = spawn("Schakal");
    ASSERT_EQ(t->animations.size(), 32u);
    for (int p = 0; p < 4; ++p)
        for (int d = 0; d < 8; d += 7) {
            static const char* prefix[] = {"Schakal_", "Schakal_start_", "Schakal_fressen_", "Schakal_ende_"};
            EXPECT_EQ(t->animations[std::size_t(d + 8 * p)]->name, prefix[p] + std::to_string(d));
        }
    EXPECT_TRUE(t->canEat);
    EXPECT_TRUE(t->isBad());
    EXPECT_EQ(t->getClicksLeft(), 3.f);
    EXPECT_EQ(t->getClicksTotal(), 3.f);
    ASSERT_NE(t->cageFront, nullptr);
    EXPECT_EQ(t->cageFront->name, "kaefig1");
    EXPECT_EQ(t->cageBack->name, "kaefig2");
    // Standing has no pictures of its own and uses the walking picture of the current direction.
    EXPECT_EQ(t->getCurrentAnimation(), t->animations[std::size_t(t->getRichtungIndex())]);
    EXPECT_EQ(t->getState(), Tiere::kStehen);

    Tiere* goose = spawn("Gans");
    // An entry with the walking pictures alone gives eight animations, and the animal then cannot
    // eat.
    EXPECT_EQ(goose->animations.size(), 8u);
    EXPECT_FALSE(goose->canEat);
    EXPECT_FALSE(goose->isBad());
}

TEST_F(TiereTest, SpeedComesFromTheRangeAndTheShareOfClicksLeft) {
    std::string text = creatureCatalogue();
    const std::string unit = "<Speed> \"1\" \"1\" </Speed>";
    // The replacement changes the first matching entry in the text, and it has to be in the
    // catalogue before the animal is spawned.
    text.replace(text.find(unit), unit.size(), "<Speed> \"10\" \"20\" </Speed>"); // the jackal's
    level->setCatalogue(tree(text));
    for (int i = 0; i < 20; ++i) {
        Tiere* t = walker("Schakal", 2, 300.f, 300.f);
        ASSERT_GE(t->getSpeed(), 10.0);
        ASSERT_LE(t->getSpeed(), 20.0);
        if (i % 2)
            t->click(); // two of three clicks left: two thirds of the speed
        // An animal slows down with each click, in proportion to the clicks left. At speed 15 with
        // two of three left it walks 40 * 15 * 2 / 3 = 400 px a second, and its animation runs at
        // 15 * 2 / 3 * 10 = 100. The pictures thus keep pace with the ground covered.
        const double share = t->getClicksLeft() / t->getClicksTotal();
        stepOnce(t, 0.1);
        // Direction 2 leads straight to the right, so the change in x is the whole distance. At
        // most 20 * 40 * 0.1 = 80 px are covered, far from the edge at 1000 that would cut the
        // walk short.
        const double pxPerSecond = (t->getPosition(false).x - 300.f) / 0.1;
        EXPECT_NEAR(pxPerSecond, 40.0 * t->getSpeed() * share, 1e-2);
        EXPECT_NEAR(t->getCurrentAnimation()->speed, t->getSpeed() * share * 10.0, 1e-4);
    }
}

// An edge rules out the direction leading to it and the two diagonals beside that one. In the
// corner at (30, 30) the left and top edges together exclude five, leaving 2, 3 and 4.
TEST_F(TiereTest, DirectionsTowardsANearEdgeNeverComeUp) {
    struct Case {
        float x, y;
        std::set<int> excluded;
    } cases[] = {
        {40.f, 350.f, {5, 6, 7}},  // left
        {960.f, 350.f, {1, 2, 3}}, // right
        {500.f, 49.f, {0, 1, 7}},  // top
        {500.f, 655.f, {3, 4, 5}}, // bottom
        {30.f, 30.f, {0, 1, 5, 6, 7}}, {500.f, 350.f, {}},
    };
    for (const Case& c : cases) {
        Tiere* t = walker("Gans", 0, c.x, c.y);
        std::set<int> seen;
        // The choice is random, so 300 draws are made: enough for each remaining direction to turn
        // up, while an excluded one must not appear even once.
        for (int i = 0; i < 300; ++i)
            seen.insert(t->getRichtung());
        for (int d = 0; d < 8; ++d)
            EXPECT_EQ(seen.count(d), c.excluded.count(d) ? 0u : 1u)
                << c.x << "," << c.y << " direction " << d;
    }
    EXPECT_NE(gameLog().find("Tiere::getRichtung   index roll:   "), std::string::npos);
}

TEST_F(TiereTest, WithNoDirectionLeftTheAnimalKeepsItsOwn) {
    Tiere* t = walker("Gans", 6, 30.f, 30.f);
    // In an area of 60 x 60 the middle is close to all four edges and all eight directions are
    // excluded. The choice must still end, so the animal keeps the direction it has.
    t->setArea(0, 0, 60, 60); // near all four edges
    EXPECT_EQ(t->getRichtung(), 6);
    EXPECT_NE(gameLog().find("Tiere::getRichtung   no direction left, keeping 6"), std::string::npos);
}

// Reaching the edge only ends the current state; the new one is chosen in the following frame. It
// takes both an edge nearby and a direction leading to it: at x = 10 the animal turns when heading
// left, but not when heading right. At x = 25 it walks on, although a new choice would already
// exclude left there.
TEST_F(TiereTest, AtAnEdgeTheNextFrameChoosesAgain) {
    struct Case {
        float x;
        int d;
        bool turns;
    } cases[] = {{10.f, 6, true}, {10.f, 2, false}, {25.f, 6, false}, {990.f, 2, true}};
    for (const Case& c : cases) {
        Tiere* t = walker("Gans", c.d, c.x, 300.f);
        stepOnce(t, 0.01);
        EXPECT_EQ(t->stateTimer <= 0.0, c.turns) << c.x << " heading " << c.d;
        stepOnce(t, 0.01);
        if (c.turns) {
            // The new time of at least 5 s may already have lost one frame of 0.01 s, and the
            // limit allows for that.
            EXPECT_GE(t->stateTimer, 5.0 - 0.011) << "a new state runs for 5 to 10 s";
            EXPECT_FALSE(richtung::isAtBorder(t->getPosition(false), t->getArea(), t->getRichtungIndex()));
        } else {
            // Two frames of 0.01 s off the 5 s set by walker, so the state was not renewed.
            EXPECT_NEAR(t->stateTimer, 4.98, 1e-9);
        }
    }
    // The area holds the animal however long the frame.
    Tiere* t = walker("Gans", 6, 50.f, 300.f);
    // The long timer keeps the animal walking for the whole 10 s frame, which would carry it far
    // beyond the left edge if its position were not held at 0.
    t->stateTimer = 100.0;
    stepOnce(t, 10.0);
    EXPECT_EQ(t->getPosition(false).x, 0.f);
}

// Each click shows the next picture of the cage, so the frame is the number of clicks made less
// one. With none left the pest is caged, but the level removes it only on the following click,
// which puts it into the store.
TEST_F(TiereTest, ThreeClicksCageAPestAndTheFourthCollectsIt) {
    Tiere* t = walker("Schakal", 2, 300.f, 300.f);
    t->draw();
    EXPECT_TRUE(lines("sprite ").empty()) << "no cage before the first click";
    EXPECT_EQ(lines("xsprite ").size(), 1u);

    for (int click = 1; click <= 3; ++click) {
        clickOn(t);
        ASSERT_EQ(level->getAnimals().size(), 1u);
        EXPECT_EQ(t->getClicksLeft(), float(3 - click));
        EXPECT_EQ(t->cageFront->frame, double(click - 1)) << click;
        EXPECT_EQ(t->cageBack->frame, double(click - 1));
    }
    canvas->lines.clear();
    t->draw();
    // The order of the lines is the order of drawing, and the animal has to lie between the two
    // parts to appear inside the cage. The cage's corner is 300 - 48 = 252 across and 300 - 30 -
    // 50 = 220 down.
    const std::vector<std::string> drawn = canvas->lines;
    ASSERT_EQ(drawn.size(), 3u) << "cage back, animal, cage front";
    // The cage hangs centred over the feet, 50 px above the head, on frame 2 (of 96 x 96 each).
    EXPECT_NE(drawn[0].find("src 192 0 288 96 scale 1.0000 1.0000 at 252.00 220.00"), std::string::npos)
        << drawn[0];
    EXPECT_NE(drawn[1].find("xsprite"), std::string::npos);
    // The animal's frame is 40 x 30 with the feet at the middle of its lower edge: 300 - 20 = 280
    // and 300 - 30 = 270.
    EXPECT_NE(drawn[1].find("at 280.00 270.00 colour FFFFFFFF"), std::string::npos) << drawn[1];
    EXPECT_EQ(drawn[2], drawn[0]) << "the front part stands where the back part does";

    const platform::Vec2 before = t->getPosition(false);
    stepOnce(t, 1.0);
    EXPECT_EQ(t->getPosition(false), before) << "a caged pest no longer walks";

    clickOn(t);
    EXPECT_TRUE(level->getAnimals().empty());
    EXPECT_EQ(level->countStored("Schakal"), 1);
}

// A pest kills animals of another kind within about 100 px: 99 is deadly and 101 is not. Its own
// kind is spared even at 10 px.
TEST_F(TiereTest, PestsSpareTheirOwnKindAndKillOthersNearby) {
    struct Case {
        const char* other;
        float dx;
        bool killed;
    } cases[] = {
        {"Schakal", 10.f, false}, {"Gans", 99.f, true}, {"Gans", 101.f, false}, {"Fuchs", 50.f, true}};
    for (const Case& c : cases) {
        // Each case starts afresh, since an animal left over from the case before could be near
        // enough to matter.
        buildCreatures();
        Tiere* pest = walker("Schakal", 0, 300.f, 300.f);
        // Without speed the distance stays exactly as placed, and the walking state is kept, in
        // which the attack is tested.
        pest->speed = 0.0; // stands still while walking
        Tiere* other = walker(c.other, 0, 300.f + c.dx, 300.f);
        other->speed = 0.0;
        // Only the pest is stepped, so whatever happens to the other animal is the pest's doing.
        stepOnce(pest, 0.01);
        EXPECT_EQ(other->isDead(), c.killed) << c.other << " at " << c.dx;
        EXPECT_FALSE(pest->isDead());
    }
    // Livestock does not attack.
    buildCreatures();
    Tiere* goose = walker("Gans", 0, 300.f, 300.f);
    Tiere* pest = walker("Schakal", 0, 310.f, 300.f);
    goose->speed = pest->speed = 0.0;
    stepOnce(goose, 0.01);
    EXPECT_FALSE(pest->isDead());
}

TEST_F(TiereTest, EatingRunsThroughItsPhasesAndDriesEveryFieldUnderThePest) {
    // The pest at (300, 300) stands where A and B overlap, while C lies well away and serves for
    // comparison.
    buildCreatures(rectField("A", 100, 100, 500, 500) + rectField("B", 200, 200, 600, 600) +
                   rectField("C", 700, 100, 900, 300));
    Feld* a = sown(0);
    Feld* b = sown(1);
    Feld* c = sown(2);
    const double wa = waterOf(a), wb = waterOf(b), wc = waterOf(c);

    Tiere* t = walker("Schakal", 3, 300.f, 300.f);
    t->state = Tiere::kFressen;
    // The state alone does not change the picture; the phase has to be set with it, which gives
    // direction 3 + 8 = 11.
    t->setEatAnimation(1);
    EXPECT_EQ(t->currentAnimation, 3u + 8u);
    std::vector<unsigned> indices;
    double eaten = 0.0;
    // The loop ends with the eating state or its timer, and the 100 steps of 0.05 s bound it
    // should neither happen.
    for (int i = 0; i < 100 && t->getState() == Tiere::kFressen && t->stateTimer > 0.0; ++i) {
        stepOnce(t, 0.05);
        eaten += 0.05;
        // Only changes are noted, so the list shows the order of the phases and not how long each
        // one lasts.
        if (indices.empty() || indices.back() != t->currentAnimation)
            indices.push_back(t->currentAnimation);
    }
    EXPECT_EQ(indices, (std::vector<unsigned>{11u, 19u, 27u, 3u})) << "start, eat, end, then walking";
    // The phase goes back to 1, ready for the next meal.
    EXPECT_EQ(t->eatPhase, 1);
    const int plants = int(a->getPflanzen().size());
    // Each plant loses 6 units of water for each second of eating. The plant count of A serves for
    // B as well, as both fields measure 400 x 400.
    EXPECT_NEAR(wa - waterOf(a), 6.0 * eaten * plants, 1e-3);
    EXPECT_NEAR(wb - waterOf(b), 6.0 * eaten * plants, 1e-3) << "both fields under the pest dry";
    EXPECT_EQ(waterOf(c), wc);
}

// The animation runs at 10 times the share of clicks left, and with the flag also times the
// animal's speed of 3. Two clicks with the flag give 1/3 * 3 * 10 = 10, the same as an unclicked
// animal without it.
TEST_F(TiereTest, EatingAnimationsRunAtTheShareOfClicksAndOnlyAFlagKeepsTheSpeed) {
    struct Case {
        const char* flags;
        int clicks;
        bool keep;
    } cases[] = {{"", 0, false},
                 {"\"KEEP_SPEED_WHILE_EATING\"", 0, true},
                 {"\"KEEP_SPEED_WHILE_EATING\"", 2, true},
                 {"\"SLOW\" \"KEEP_SPEED_WHILE_EATING\"", 1, false}}; // only the first value counts
    for (const Case& c : cases) {
        std::string text = creatureCatalogue();
        const std::string speed = "<Speed> \"1\" \"1\" </Speed>";
        text.replace(text.find(speed), speed.size(),
                     "<Speed> \"3\" \"3\" </Speed> <Flags> " + std::string(c.flags) + " </Flags>");
        level->setCatalogue(tree(text));
        Tiere* t = walker("Schakal", 5, 300.f, 300.f);
        for (int i = 0; i < c.clicks; ++i)
            t->click();
        EXPECT_EQ(t->keepSpeedWhileEating, c.keep) << c.flags;
        t->setEatAnimation(2);
        EXPECT_EQ(t->currentAnimation, 5u + 16u);
        const double share = (3.0 - c.clicks) / 3.0;
        EXPECT_NEAR(t->getCurrentAnimation()->speed, share * (c.keep ? 3.0 : 1.0) * 10.0, 1e-6) << c.flags;
        // A phase begins with its first picture.
        EXPECT_EQ(t->getCurrentAnimation()->frame, 0.0);
    }
}

// A call sets the countdown to a new, higher value, and this rise is how the loop notices one. The
// 200 s hold at least four calls even if each comes as late as possible: 15 + 3 * 45 = 150.
TEST_F(TiereTest, SoundsComeFirstAfterFiveToFifteenSecondsThenEveryFifteenToFortyFive) {
    Tiere* t = spawn("Schakal");
    ASSERT_EQ(t->sounds.size(), 1u);
    ASSERT_GE(t->soundCountdown, 5.0);
    ASSERT_LE(t->soundCountdown, 15.0);
    std::vector<double> plays;
    double now = 0.0;
    double last = t->soundCountdown;
    for (int i = 0; i < 2000; ++i) {
        stepOnce(t, 0.1);
        now += 0.1;
        // The animal dies after about 30 s and is stepped on for another 170 s. The last check, a
        // call later than 30 s, proves that death does not silence it.
        if (i == 300)
            t->kill(); // dying animals keep calling
        if (t->soundCountdown > last)
            plays.push_back(now);
        last = t->soundCountdown;
    }
    ASSERT_GE(plays.size(), 4u);
    EXPECT_GE(plays[0], 5.0);
    // The upper limits are 0.1 s wider than the range, because a call is only noticed at the end
    // of a step.
    EXPECT_LE(plays[0], 15.1);
    for (std::size_t i = 1; i < plays.size(); ++i) {
        EXPECT_GE(plays[i] - plays[i - 1], 15.0 - 1e-6);
        EXPECT_LE(plays[i] - plays[i - 1], 45.1);
    }
    EXPECT_GT(plays.back(), 30.0);

    Tiere* goose = spawn("Gans");
    const double before = goose->soundCountdown;
    stepOnce(goose, 20.0);
    EXPECT_LT(goose->soundCountdown, before - 19.0) << "without sounds the countdown just runs on";
}

// Dying replaces the animations with the single death picture, starting at a quarter of the size.
// In 0.5 s the scale grows by 0.125, the animal rises 10 px and alpha drops by 150. At 300 a
// second the 255 are used up after 0.85 s. A second kill answers false and does not start this
// again.
TEST_F(TiereTest, DyingGrowsRisesFadesAndHappensOnce) {
    Tiere* t = walker("Gans", 0, 300.f, 300.f);
    ASSERT_TRUE(t->kill());
    EXPECT_FALSE(t->kill());
    ASSERT_EQ(t->animations.size(), 1u);
    EXPECT_EQ(t->getCurrentAnimation()->name, "Pet_die");
    EXPECT_EQ(t->getScale(), (platform::Vec2{0.25f, 0.25f}));
    stepOnce(t, 0.5);
    EXPECT_NEAR(t->getScale().x, 0.375f, 1e-5);
    EXPECT_NEAR(t->getPosition(false).y, 290.f, 1e-3);
    EXPECT_NEAR(t->alpha, 255.f - 150.f, 1e-3);
    stepOnce(t, 0.36);
    EXPECT_EQ(t->alpha, 0.f) << "gone after 0.85 s";
}

// This kind has no death picture, so the list is empty and the current animation is null. Size,
// hit test and drawing all have to cope with that: width 0, no hit, nothing drawn.
TEST_F(TiereTest, WithoutADeathAnimationTheAnimalStillFadesAndGoes) {
    Tiere* t = walker("Fuchs", 0, 300.f, 300.f);
    ASSERT_TRUE(t->kill());
    EXPECT_TRUE(t->animations.empty());
    EXPECT_EQ(t->getCurrentAnimation(), nullptr);
    EXPECT_EQ(t->getFrameWidth(), 0.0);
    moveMouse(300.f, 295.f);
    EXPECT_FALSE(t->isHit(input()));
    canvas->lines.clear();
    t->draw();
    EXPECT_TRUE(canvas->lines.empty());
    // The fading needs no picture. One second is more than the 0.85 s it takes, and the level then
    // drops the animal.
    run(1.0);
    EXPECT_TRUE(level->getAnimals().empty());
}

// The clicks left are divided by the total to get the speed, so a total of 0 would give no usable
// number. Loading raises it to 1 and logs the entry; the finite position after a step shows that
// the division works.
TEST_F(TiereTest, AClickTotalOfZeroCountsAsOne) {
    Tiere* t = walker("Fuchs", 2, 300.f, 300.f);
    EXPECT_EQ(t->getClicksTotal(), 1.f);
    EXPECT_EQ(t->getClicksLeft(), 1.f);
    EXPECT_NE(gameLog().find("Tiere::load   Clicks 0 bei Tier Fuchs"), std::string::npos);
    stepOnce(t, 0.1);
    EXPECT_TRUE(std::isfinite(t->getPosition(false).x));
    EXPECT_GT(t->getPosition(false).x, 300.f);
}

// The frame reaches from 280 to 320 across and from 270 to 300 down. Points on its edges miss,
// including the foot point itself at (300, 300).
TEST_F(TiereTest, TheHitAreaIsTheFrameOverTheFeet) {
    Tiere* t = walker("Gans", 0, 300.f, 300.f);
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {{300.f, 285.f, true},  {281.f, 271.f, true},  {280.f, 285.f, false},
                 {320.f, 285.f, false}, {300.f, 300.f, false}, {300.f, 270.f, false}};
    for (const Case& c : cases) {
        moveMouse(c.x, c.y);
        EXPECT_EQ(t->isHit(input()), c.hit) << c.x << "," << c.y;
    }
}

} // namespace
