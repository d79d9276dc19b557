/*
 * Drives a whirlwind, its particles and the level's mouse handling through fixed frames and checks
 * the numbers that come out. A test builds the creatures, places a whirlwind with a known heading,
 * steps it and reads its position, particles, log or drawn lines. Clicks go straight to the
 * whirlwind or through the level, which brings in the hit test and the removal as well.
 */
#include "CreatureTestSupport.h"

#include <algorithm>
#include <cmath>

namespace {

using worldtest::CreatureTest;

class WindhoseTest : public CreatureTest {
protected:
    /// A whirlwind of the catalogue at (x, y) heading in direction d, in a large area.
    Windhose* whirlwind(int d, float x, float y) {
        Windhose* w = spawnWindhose();
        w->setArea(0, 0, 1000, 700);
        // Index 0 heads up, 2 right and 6 left, so with 2 the distance covered can be read from x
        // alone.
        w->richtungIndex = d;
        w->setPosition(x, y);
        w->texture = &picture;
        return w;
    }
    /// Steps the whirlwind for seconds in frames of dt; the largest particle count seen.
    static std::size_t runFor(Windhose* w, double seconds, double dt) {
        std::size_t most = 0;
        // The margin keeps summed rounding errors from adding a frame: 4.8 s in frames of 0.06 s
        // gives 80 steps, not 81.
        for (double t = 0.0; t < seconds - 1e-9; t += dt) {
            stepOnce(w, dt);
            most = std::max(most, w->getDebris().size());
        }
        return most;
    }
    /// The mouse on the middle of the particles' points.
    void mouseOnDebris(const Windhose* w) {
        // Needs at least one particle, as an empty list would give 0/0. Two points that differ in
        // x and y put the mean strictly inside their bounding box, which is what a hit requires.
        float x = 0.f, y = 0.f;
        for (const auto& d : w->getDebris()) {
            x += d->getPoint().x;
            y += d->getPoint().y;
        }
        const float n = float(w->getDebris().size());
        moveMouse(x / n, y / n);
    }
};

TEST_F(WindhoseTest, EachClickThinsAndSlowsTheFunnel) {
    // Both values follow the share of four clicks still left: one click leaves 3/4, so 75 of 100
    // particles and 0.75 of the speed. The run's 80 frames suffice for 75 at one a frame.
    struct Case {
        int clicks;
        std::size_t limit;
        double share;
    } cases[] = {{1, 75u, 0.75}, {2, 50u, 0.5}, {3, 25u, 0.25}};
    for (const Case& c : cases) {
        buildCreatures();
        Windhose* w = whirlwind(2, 500.f, 350.f);
        for (int i = 0; i < c.clicks; ++i)
            w->click();
        // One particle a frame at most; the first ones live longer than the run.
        EXPECT_EQ(runFor(w, 4.8, 0.06), c.limit) << c.clicks << " clicks";
        // The run has moved it, so the distance of the single step is measured from a fresh start.
        w->setPosition(500.f, 350.f);
        stepOnce(w, 0.1);
        EXPECT_NEAR((w->getPosition(false).x - 500.f) / 0.1, 40.0 * w->getSpeed() * c.share, 1e-3);
    }
}

TEST_F(WindhoseTest, ASpentWhirlwindStandsAndGoesWithTheNextClickInsideItsParticles) {
    buildCreatures();
    Windhose* w = whirlwind(2, 500.f, 350.f);
    runFor(w, 2.0, 0.05);
    // The fourth click uses up the last one but must leave the whirlwind in the level; only a
    // further click removes it.
    for (int i = 0; i < 4; ++i) {
        mouseOnDebris(w);
        level->MouseLDown(input(), nullptr);
    }
    ASSERT_EQ(level->getWindhosen().size(), 1u);
    EXPECT_EQ(w->getClicksLeft(), 0.f);
    const std::size_t left = w->getDebris().size();
    const platform::Vec2 at = w->getPosition(false);
    runFor(w, 0.5, 0.05);
    EXPECT_LE(w->getDebris().size(), left) << "no particle is added once no click is left";
    EXPECT_EQ(w->getPosition(false), at) << "it stands still";
    // The particles kept moving during the run, so the mouse is aimed again.
    mouseOnDebris(w);
    level->MouseLDown(input(), nullptr);
    EXPECT_TRUE(level->getWindhosen().empty());
    // Only the pointer's value is looked up, because the whirlwind may no longer exist here.
    EXPECT_TRUE(std::find(level->getDrawList().begin(), level->getDrawList().end(),
                          static_cast<Objekte*>(w)) == level->getDrawList().end());
}

TEST_F(WindhoseTest, OnlyParticlesCanBeHit) {
    buildCreatures();
    Windhose* w = whirlwind(2, 500.f, 350.f);
    w->debris.clear();
    moveMouse(500.f, 350.f);
    EXPECT_FALSE(w->isHit(input())) << "without particles nothing is hit";
    w->debris.push_back(std::make_unique<WindhoseDebris>(400.f, 300.f, 10.0, 1.0));
    w->debris.push_back(std::make_unique<WindhoseDebris>(440.f, 320.f, 10.0, 1.0));
    // The hit area is the box spanned by the points, 400 to 440 by 300 to 320, with its borders
    // excluded: (439, 301) hits although no particle is there, (400, 310) does not.
    struct Case {
        float x, y;
        bool hit;
    } cases[] = {{420.f, 310.f, true}, {400.f, 310.f, false}, {420.f, 320.f, false}, {439.f, 301.f, true}};
    for (const Case& c : cases) {
        moveMouse(c.x, c.y);
        EXPECT_EQ(w->isHit(input()), c.hit) << c.x << "," << c.y;
    }
}

TEST_F(WindhoseTest, OnlyTheFirstOfTwoOverlappingFieldsDries) {
    buildCreatures(rectField("A", 100, 100, 500, 500) + rectField("B", 300, 300, 700, 600));
    Feld* a = sown(0);
    Feld* b = sown(1);
    const double wa = waterOf(a), wb = waterOf(b);
    Windhose* w = whirlwind(2, 400.f, 400.f);
    // Standing still keeps it over both fields for the whole second, in which each plant of the
    // first loses 6.
    w->speed = 0.0;
    runFor(w, 1.0, 0.1);
    EXPECT_NEAR(wa - waterOf(a), 6.0 * double(a->getPflanzen().size()), 1e-3);
    EXPECT_EQ(waterOf(b), wb);
}

TEST_F(WindhoseTest, TheAreaHoldsItAndItTurnsAtTheEdges) {
    buildCreatures();
    Windhose* w = whirlwind(6, 100.f, 350.f);
    stepOnce(w, 20.0); // one long hitch: 800 px and more to the left
    EXPECT_EQ(w->getPosition(false).x, 0.f);
    // 5, 6 and 7 are the headings with a leftward part, which would lead straight back into the
    // edge.
    EXPECT_NE(w->getRichtungIndex(), 5);
    EXPECT_NE(w->getRichtungIndex(), 6);
    EXPECT_NE(w->getRichtungIndex(), 7);
    EXPECT_NE(gameLog().find("Windhose::getRichtung   index roll:   "), std::string::npos);

    w->setArea(0, 0, 60, 60);
    w->setPosition(15.f, 15.f);
    w->richtungIndex = 0;
    // Without speed it stays at (15, 15), so the turn depends on that position alone.
    w->speed = 0.0;
    stepOnce(w, 0.1); // heads across the top edge, and every other way is as near an edge
    EXPECT_EQ(w->getRichtungIndex(), 0);
    EXPECT_NE(gameLog().find("Windhose::getRichtung   no direction left, keeping 0"), std::string::npos);
}

TEST_F(WindhoseTest, WithoutAClickTotalItCountsOneClick) {
    buildCreatures(rectField("Feld1", 100, 100, 600, 500), "");
    Windhose* w = whirlwind(2, 300.f, 300.f);
    EXPECT_EQ(w->getClicksTotal(), 1.f);
    EXPECT_NE(gameLog().find("Windhose::load   Clicks 0 bei Windhose: es zaehlt 1"), std::string::npos);
    runFor(w, 1.0, 0.06);
    // A click total of 0 would make the share of clicks left 0/0 and the position NaN.
    EXPECT_TRUE(std::isfinite(w->getPosition(false).x));
    EXPECT_GT(w->getPosition(false).x, 300.f);
    EXPECT_GT(w->getDebris().size(), 10u);
    mouseOnDebris(w);
    level->MouseLDown(input(), nullptr);
    EXPECT_EQ(w->getClicksLeft(), 0.f);
    mouseOnDebris(w);
    level->MouseLDown(input(), nullptr);
    EXPECT_TRUE(level->getWindhosen().empty()) << "two clicks break it up";
}

TEST_F(WindhoseTest, AParticleCirclesRisesFadesInAndOut) {
    WindhoseDebris d(100.f, 200.f, 10.0, 1.0);
    // The top byte is the opacity, which follows life from 0; the low byte varies from 50 to 149.
    EXPECT_EQ(d.colour >> 24, 0u);
    EXPECT_EQ((d.colour >> 8) & 0xFFFFu, 0xE7D5u);
    EXPECT_GE(d.colour & 0xFFu, 50u);
    EXPECT_LT(d.colour & 0xFFu, 150u);
    for (int i = 0; i < 10; ++i)
        d.update(0.1);
    EXPECT_NEAR(d.angle, 360.0, 1e-9);
    EXPECT_NEAR(d.radius, 10.0, 1e-9);
    EXPECT_NEAR(d.life, 120.0, 1e-9);
    EXPECT_EQ(d.colour >> 24, 120u);
    EXPECT_NEAR(d.scaleX, 0.1f, 1e-6);
    EXPECT_LT(d.centreY, 200.f) << "the centre rises";
    EXPECT_EQ(d.getTrailCount(), 10) << "one point every frame over 0.025 s";
    EXPECT_EQ(d.trail[0], d.getPoint()) << "newest first";

    // The ten updates above already took 1 s.
    double t = 1.0;
    while (d.fadeDirection > 0) {
        d.update(0.01);
        t += 0.01;
    }
    // Opacity gains 120 a second, so 255 is reached after 2.125 s; the tolerance allows for whole
    // frames of 0.01 s.
    EXPECT_NEAR(t, 255.0 / 120.0, 0.02);
    while (!d.isGone()) {
        d.update(0.01);
        t += 0.01;
    }
    // Fading out runs at 60 a second and adds 4.25 s, 6.375 s in all.
    EXPECT_NEAR(t, 255.0 / 120.0 + 255.0 / 60.0, 0.03);
}

TEST_F(WindhoseTest, DrawingShowsEachParticleWithItsRecordedTrail) {
    buildCreatures();
    Windhose* w = whirlwind(2, 500.f, 350.f);
    w->debris.clear();
    w->debris.push_back(std::make_unique<WindhoseDebris>(400.f, 300.f, 10.0, 1.0));
    // 0.03 s exceeds the 0.025 s between trail points, so each update records one.
    for (int i = 0; i < 3; ++i)
        w->debris[0]->update(0.03);
    canvas->lines.clear();
    w->draw();
    EXPECT_EQ(canvas->lines.size(), 4u) << "the particle and its three recorded trail points";
}

} // namespace
