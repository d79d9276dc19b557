// Glitter on the manual clock: the order of the random draws, a burst that drains, a rising glint
// at a point, the perimeter split by the rectangle's ratio, pausing, and drawing the sheet frames.
#include "GfxTestSupport.h"

#include "core/FrameTimer.h"
#include "gfx/Glitter.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/CRuntime.h"

#include <cmath>

namespace {

using namespace gfxtest;

// Every test calls start() first, which brings up the device and settles the frame timer, then
// builds a Glittermanager and adds areas to it. Time passes only through step(): it moves the
// manual clock and ticks the frame timer, and the following update() is what acts on that frame
// time. The tests then read the manager's areas and glints directly, or the draws recorded by the
// headless GPU.
class GlitterTest : public GfxTest {
protected:
    void start(bool withSheet = true) {
        // Eight cells of 80 pixels, each one step lighter: x = 560 gives 560 / 80 + 1 = 8, so
        // 0xFF808080.
        if (withSheet)
            writePng(work.file("Misc/Glanzpunkt.png"), 640, 75,
                     [](int x, int) { return 0xFF000000u | std::uint32_t(x / 80 + 1) * 0x101010u; });
        d3d = startDevice();
        // A tick without advancing the clock, so the first real step measures only its own time.
        step(0.0);
    }
    void step(double dt) {
        // Adding 0.5 rounds to the nearest microsecond; a product just under 50000 would otherwise
        // be cut to 49999.
        platform::manualClock().advanceMicros(std::int64_t(dt * 1e6 + 0.5));
        Engine::getInstance()->getFrameTimer()->tick();
    }
    D3D* d3d = nullptr;
};

TEST_F(GlitterTest, AGlintDrawsItsRandomNumbersInOrder) {
    start();
    platform::crtSrand(99);
    // The expected values replay the same seed in separate statements, which fixes the order:
    // scale, spin, frame speed, colour. Another draw in between would shift all that follow.
    const double s = platform::crtRand() * 0.5 / 32767.0;
    const double spin = platform::crtRand() * 4.0 / 32767.0 - 2.0;
    const double speed = platform::crtRand() / 32767.0 + 0.5;
    const platform::Color colours[] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FF00u};
    const platform::Color colour = colours[platform::crtRand() % 3];
    platform::crtSrand(99);
    const Glint g(nullptr, 100.f, 50.f);
    EXPECT_EQ(g.scaleX, float(s));
    EXPECT_EQ(g.scaleY, float(s));
    EXPECT_EQ(g.rotationSpeed, spin);
    EXPECT_EQ(g.frameSpeed, speed);
    EXPECT_EQ(g.color, colour);
    // The position is the top left corner, set back from the centre by half a cell (40 and 37)
    // times the scale: at scale 0.25 the point (100, 50) gives (90, 40.75).
    EXPECT_EQ(g.x, float(100.0 - double(float(s)) * 40.0));
    EXPECT_EQ(g.y, float(50.0 - double(float(s)) * 37.0));
    EXPECT_EQ(g.source, (platform::Rect{0, 0, 80, 75}));
}

TEST_F(GlitterTest, ABurstOfFiftyDrainsWithinItsLifeAndTheAreaGoes) {
    start();
    Glittermanager& m = *new Glittermanager();
    std::unique_ptr<Glittermanager> owner(&m);
    ASSERT_NE(m.getTexture(), nullptr);
    m.addGlitter(100.f, 100.f, {0, 0, 200, 50}, 50, GlitterArea::kBurst, 1.f, 1.f);
    ASSERT_EQ(m.getAreas().size(), 1u);
    EXPECT_EQ(m.getAreas()[0].glints.size(), 50u);
    double t = 0.0;
    bool sawLastFrame = false;
    // The 3 s limit ends the loop even if the area never drains.
    while (!m.getAreas().empty() && t < 3.0) {
        step(0.05);
        t += 0.05;
        m.update();
        for (const GlitterArea& a : m.getAreas())
            for (const auto& g : a.glints) {
                EXPECT_EQ(g->source.left, 80 * (int(g->frame) % 8));
                sawLastFrame = sawLastFrame || (g->frame > 7.0 && g->source.left == 560);
            }
        // No glint can finish before 8 / (10 * 1.5) s.
        if (t < 0.5) {
            ASSERT_EQ(m.getAreas()[0].glints.size(), 50u);
        }
    }
    // The slowest glint needs 8 / (10 * 0.5) = 1.6 s; it is removed only at an update, hence one
    // extra step, plus a little for rounding.
    EXPECT_LE(t, 1.6 + 0.05 + 1e-9);
    EXPECT_TRUE(m.getAreas().empty());
    EXPECT_TRUE(sawLastFrame);
}

TEST_F(GlitterTest, AGlintAtAPointRisesFromItsCentre) {
    start();
    Glittermanager m;
    // Scale and speed are random, so twenty separate areas are tested rather than one.
    for (int i = 0; i < 20; ++i)
        m.addGlitterAt(300.f, 200.f, 1, GlitterArea::kBurst, 1);
    ASSERT_EQ(m.getAreas().size(), 20u);
    for (const GlitterArea& a : m.getAreas()) {
        ASSERT_EQ(a.glints.size(), 1u);
        EXPECT_TRUE(a.rising);
        EXPECT_EQ(a.rect, (platform::Rect{300, 200, 301, 201}));
        const Glint& g = *a.glints[0];
        // The centre may lie anywhere on the edge of the one-pixel rectangle, hence the tolerance
        // of 1.
        EXPECT_NEAR(g.x + g.scaleX * 40.f, 300.f, 1.f);
        EXPECT_NEAR(g.y + g.scaleY * 37.f, 200.f, 1.f);
        EXPECT_GE(-g.velocityY, 60.f);
        EXPECT_LE(-g.velocityY, 140.f);
    }
    const float before = m.getAreas()[0].glints[0]->y;
    step(0.1);
    m.update();
    // Even at the slowest speed of 60, 0.1 s is a rise of 6, so 5 leaves a margin.
    EXPECT_LT(m.getAreas()[0].glints[0]->y, before - 5.f);
}

TEST_F(GlitterTest, GlintsSpreadOverThePerimeterByTheRectanglesRatio) {
    // Without the sheet the manager logs the missing texture but still places glints.
    start(false);
    Glittermanager m;
    struct Case {
        const char* name;
        platform::Rect rect;
        float scale;
        // Width over width plus height: 400 / (400 + 100) = 0.8.
        double horizontalShare;
    };
    const Case cases[] = {
        {"four times as wide as high", {0, 0, 400, 100}, 1.f, 0.8},
        {"square, scaled", {10, 10, 60, 60}, 2.f, 0.5},
        {"no height", {0, 0, 100, 0}, 1.f, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.addGlitter(50.f, 20.f, c.rect, 2000, GlitterArea::kBurst, c.scale, c.scale);
        const GlitterArea& a = m.getAreas().back();
        const double w = c.rect.width() * c.scale, h = c.rect.height() * c.scale;
        int horizontal = 0;
        for (const auto& g : a.glints) {
            // Undoes the half-cell offset and the area's origin to get the centre within the
            // rectangle; scaleX serves for y too, since both scales start equal.
            const double cx = g->x + g->scaleX * 40.0 - 50.0, cy = g->y + g->scaleX * 37.0 - 20.0;
            const bool onTopOrBottom = std::fabs(cy) < 1e-3 || std::fabs(cy - h) < 1e-3;
            const bool onSide = std::fabs(cx) < 1e-3 || std::fabs(cx - w) < 1e-3;
            ASSERT_TRUE(onTopOrBottom || onSide) << cx << "," << cy;
            ASSERT_TRUE(cx > -1e-3 && cx < w + 1e-3 && cy > -1e-3 && cy < h + 1e-3);
            // A glint on a corner counts as a side one.
            horizontal += onTopOrBottom && !onSide ? 1 : 0;
        }
        // With 2000 glints the standard error is at most about 0.011, so 0.04 leaves room for
        // chance.
        EXPECT_NEAR(double(horizontal) / 2000.0, c.horizontalShare, 0.04);
    }
    EXPECT_NE(log("Menu_Log.txt").find("Glittermanager::Glittermanager   KEINE GLANZPUNKT TEXTUR!"),
              std::string::npos);
}

TEST_F(GlitterTest, PausedGlitterStandsStillAndEmptyAreasGo) {
    start();
    Glittermanager m;
    m.addGlitter(0.f, 0.f, {0, 0, 100, 100}, 10, GlitterArea::kBurst, 1.f, 1.f);
    m.addGlitter(0.f, 0.f, {0, 0, 100, 100}, 0, GlitterArea::kBurst, 1.f, 1.f);
    // Mode 3 keeps no area alive, even with ten glints requested.
    m.addGlitter(0.f, 0.f, {0, 0, 100, 100}, 10, 3, 1.f, 1.f);
    m.addContinuousGlitter(0.f, 0.f, {0, 0, 100, 100});
    EXPECT_TRUE(m.getAreas()[3].glints.empty());
    Engine::getInstance()->getFrameTimer()->setPaused(true);
    const float x = m.getAreas()[0].glints[0]->x, y = m.getAreas()[0].glints[0]->y;
    for (int i = 0; i < 5; ++i) {
        step(0.2);
        m.update();
    }
    // Areas are still removed and filled while paused; the continuous one moves from index 3 to 1.
    ASSERT_EQ(m.getAreas().size(), 2u) << "the empty and the modeless areas are gone";
    const Glint& g = *m.getAreas()[0].glints[0];
    EXPECT_EQ(g.x, x);
    EXPECT_EQ(g.y, y);
    EXPECT_EQ(g.frame, 0.0);
    EXPECT_EQ(m.getAreas()[1].glints.size(), 100u) << "a continuous area fills at its update";
    Engine::getInstance()->getFrameTimer()->setPaused(false);
    // 4 s outlasts any burst glint's 1.6 s, so the first area drains, and g must not be used after
    // this loop.
    for (int i = 0; i < 40; ++i) {
        step(0.1);
        m.update();
    }
    ASSERT_EQ(m.getAreas().size(), 1u);
    EXPECT_EQ(m.getAreas()[0].glints.size(), 100u) << "a continuous area never empties";
}

TEST_F(GlitterTest, GlintsAreDrawnWithTheirFrameScaleAndColour) {
    start();
    Glittermanager m;
    m.addGlitterAt(400.f, 300.f, 1, GlitterArea::kBurst, 1);
    // At 5 to 15 frames per second, 0.25 s reaches frame 1 to 3, so the source checked below is no
    // longer the first cell.
    step(0.25);
    m.update();
    const Glint& g = *m.getAreas()[0].glints[0];
    ASSERT_TRUE(drawDeviceFrame(d3d, [&] { m.draw(); }));
    const auto& draws = platform::gpu::headlessGpu().lastFrameDraws;
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].source, g.source);
    EXPECT_EQ(draws[0].color, g.color);
    // The squares of the first row sum to the squared scale whatever the rotation, as cos² + sin²
    // = 1: scale 0.5 gives 0.25 at any angle.
    EXPECT_FLOAT_EQ(draws[0].transform.m[0][0] * draws[0].transform.m[0][0] +
                        draws[0].transform.m[0][1] * draws[0].transform.m[0][1],
                    g.scaleX * g.scaleX);
}

} // namespace
