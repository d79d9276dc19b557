// Polygons: the even-odd point test, bounding rectangles (circles, negative corners, none), random
// inner points, and the glow outline's passes and pixels, for copies and across a device reset.
#include "GfxTestSupport.h"

#include "gfx/D3DCanvas.h"
#include "gfx/Poly.h"
#include "gfx/Sprite.h"
#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/base/CRuntime.h"
#include "platform/gpu/line/Line.h"

#include <climits>

namespace {

using namespace gfxtest;
using platform::Rect;
using platform::Vec2;

// The sides lie exactly on 0 and 10, so a test coordinate of 0 or 10 hits an edge convention and
// not a rounding question.
const std::vector<Vec2> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// On the square, points on x = 0, x = 10 and y = 10 count as outside, while a point on y = 0
// counts as inside. With fewer than three corners every listed point, however far off, is expected
// inside.
TEST(PolyGeometry, PointTestFollowsTheEvenOddRuleWithItsEdgeConventions) {
    struct Case {
        const char* name;
        std::vector<Vec2> corners;
        Vec2 point;
        bool inside;
    };
    // The two diagonals meet at (5, 5) and leave a lobe at the left and one at the right. From (2,
    // 5) a ray to the right crosses both diagonals at x = 5 and the side x = 10, three crossings
    // and so inside. From (5, 2) it crosses only x = 8 and x = 10, an even count and so outside.
    const std::vector<Vec2> crossed = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // The same square in the opposite winding; the answer must not depend on the order of the
    // corners.
    const std::vector<Vec2> counterclockwise = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const Case cases[] = {
        {"square centre", kSquare, {5, 5}, true},
        {"right of the square", kSquare, {15, 5}, false},
        {"left of the square", kSquare, {-1, 5}, false},
        {"on the left side", kSquare, {0, 5}, false},
        {"on the right side", kSquare, {10, 5}, false},
        {"on the side y = 10", kSquare, {5, 10}, false},
        {"on the side y = 0", kSquare, {5, 0}, true},
        {"counterclockwise centre", counterclockwise, {5, 5}, true},
        {"counterclockwise outside", counterclockwise, {5, 11}, false},
        {"crossed, left lobe", crossed, {2, 5}, true},
        {"crossed, right lobe", crossed, {8, 5}, true},
        {"crossed, top gap", crossed, {5, 2}, false},
        {"crossed, bottom gap", crossed, {5, 8}, false},
        {"crossed, crossing point", crossed, {5, 5}, false},
        {"two corners", {{0, 0}, {10, 0}}, {500, -3}, true},
        {"one corner", {{3, 3}}, {-40, 7}, true},
        {"no corners", {}, {1e6f, 1e6f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Poly(c.corners).isInside(c.point.x, c.point.y), c.inside);
    }
}

// The rectangles show the starting values of the search: the minimum starts at INT_MAX and the
// maximum at 0. Without corners both remain, and with every x negative the right edge stays 0
// although the largest x is -10. A circle of 1 has its single corner at 20 + 5 = 25 and is a
// rectangle without area.
TEST(PolyGeometry, CirclesAndCornerListsGiveTheirBoundingRectangles) {
    struct Case {
        const char* name;
        Poly poly;
        Rect bounds;
        int count;
    };
    const Case cases[] = {
        {"circle of 8", Poly(8, 10.f, 100.f, 100.f), {90, 90, 110, 110}, 8},
        {"circle of 1", Poly(1, 5.f, 20.f, 30.f), {25, 30, 25, 30}, 1},
        {"circle of 0", Poly(0, 5.f, 20.f, 30.f), {INT_MAX, INT_MAX, 0, 0}, 0},
        {"circle of -4", Poly(-4, 5.f, 20.f, 30.f), {INT_MAX, INT_MAX, 0, 0}, 0},
        {"negative x only", Poly({{-30, 5}, {-10, 5}, {-20, 25}}), {-30, 5, 0, 25}, 3},
        {"truncated toward zero", Poly({{-2.7f, 3.9f}, {7.9f, -1.5f}, {1, 8.99f}}), {-2, -1, 7, 8}, 3},
        {"no corners", Poly(std::vector<Vec2>{}), {INT_MAX, INT_MAX, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.poly.getBoundingRect(), c.bounds);
        EXPECT_EQ(c.poly.getCount(), c.count);
    }
    // The first corner of a circle lies straight to the right of the centre: 100 + 10 gives x =
    // 110, and y stays 100.
    const Poly circle(8, 10.f, 100.f, 100.f);
    EXPECT_EQ(circle.getPoints().front(), (Vec2{110.f, 100.f}));
    // The outline repeats the first corner to close itself, so 8 corners give 9 points, while
    // getCount() leaves the repeat out.
    ASSERT_EQ(circle.getOutline().size(), 9u);
    EXPECT_EQ(circle.getOutline().back(), circle.getPoints().front());
    EXPECT_TRUE(Poly(0, 5.f, 0.f, 0.f).isInside(123.f, -9.f));
}

TEST(PolyGeometry, RandomPointsLieInsideOrFallBackToTheFirstCorner) {
    // All corners left of x = 0: points are drawn from left to 0 and retried until inside.
    const Poly left({{-30, 5}, {-10, 5}, {-20, 25}});
    // The points are random, so many draws are needed to meet the parts of the bounding rectangle
    // that lie outside the triangle and force a retry.
    for (int i = 0; i < 200; ++i) {
        Vec2 out;
        const Vec2 p = left.getRandomPoint(&out);
        EXPECT_EQ(p, out);
        ASSERT_TRUE(left.isInside(p.x, p.y)) << p.x << "," << p.y;
    }

    // Fewer than three corners: the first point drawn from the bounding rectangle.
    platform::crtSrand(7);
    // The expected point is drawn by hand from the bounding rectangle, 10 to 50 and 20 to 20, x
    // before y. Seeding again with 7 lets getRandomPoint() see the same sequence, so another order
    // of draws or an additional one before them could change the result.
    const double x = Engine::randomRange(10, 50);
    const double y = Engine::randomRange(20, 20);
    platform::crtSrand(7);
    const Vec2 p = Poly({{10, 20}, {50, 20}}).getRandomPoint(nullptr);
    EXPECT_EQ(p, (Vec2{float(x), float(y)}));

    // Three corners on one line enclose nothing: the attempts end and the first corner is given.
    const Poly flat({{4, 4}, {8, 8}, {12, 12}});
    EXPECT_EQ(flat.getRandomPoint(nullptr), (Vec2{4, 4}));
}

class PolyDrawTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        // Set after the base SetUp() and put back to 0 before the base TearDown(), so the setting
        // does not reach other tests.
        platform::gpu::rasterizer().setWorkerCount(1);
    }
    void TearDown() override {
        platform::gpu::rasterizer().setWorkerCount(0);
        GfxTest::TearDown();
    }
    /// One frame with the outline drawn over black, the way the map draws a field's.
    void drawFrame(D3D* d3d, Poly& poly) {
        platform::gpu::Device* device = d3d->getDevice();
        // The tests read the glow straight from the red channel, which works only on a black
        // ground.
        device->clear(0, nullptr, platform::gpu::kClearTarget, 0xFF000000u, 1.f, 0);
        device->beginScene();
        // The recorded line draws are emptied just before drawing, so afterwards they hold this
        // outline's passes alone.
        platform::gpu::headlessLineDraws().clear();
        poly.draw(32, 5, 0xFFFF0000u);
        d3d->endScene();
    }
};

TEST_F(PolyDrawTest, OutlineIsFivePassesFromWideAndFaintToNarrowAndOpaque) {
    D3D* d3d = startDevice();
    Poly poly({{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    drawFrame(d3d, poly);
    const auto& draws = platform::gpu::headlessLineDraws();
    ASSERT_EQ(draws.size(), 5u);
    const float widths[] = {13, 11, 9, 7, 5};
    // For pass k from 1 to 5 the alpha is 32 * k / 5 without its fraction: 6.4 becomes 6, 25.6
    // becomes 25, and the last pass has the full 32. It replaces the 0xFF alpha of the colour
    // passed in.
    const std::uint32_t alphas[] = {6, 12, 19, 25, 32};
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(draws[k].width, widths[k]);
        EXPECT_TRUE(draws[k].antialias);
        EXPECT_EQ(draws[k].color, (alphas[k] << 24) | 0xFF0000u);
        EXPECT_EQ(draws[k].points, poly.getOutline());
    }
}

TEST_F(PolyDrawTest, OutlineGlowsOnThePolygonsEdgesAndNowhereElse) {
    D3D* d3d = startDevice();
    Poly poly({{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    drawFrame(d3d, poly);
    const auto& frame = platform::gpu::headlessGpu().lastFrame;
    auto red = [&](int x, int y) { return int((frame.at(x, y) >> 16) & 0xFF); };
    // On an edge all five passes add up; towards the glow's rim only the wide faint ones reach.
    const int onEdge = red(200, 100);
    // The strongest pass alone has alpha 32 and the five add up to 94, so a red above 60 needs
    // several passes on the same pixel.
    EXPECT_GT(onEdge, 60);
    // This pixel is 5 away from the edge. Half of the widths 13 and 11 reach that far, half of 9,
    // 7 and 5 does not, so two of the five passes colour it.
    EXPECT_LT(red(200, 95), onEdge);
    EXPECT_GT(red(200, 95), 0);
    // The left side is the one that closes the outline. The corner must be no brighter than the
    // sides, so two sides meeting there may not add up within one pass.
    for (const auto& [x, y] :
         {std::pair{100, 150}, std::pair{300, 150}, std::pair{200, 200}, std::pair{100, 100}})
        EXPECT_EQ(red(x, y), onEdge) << x << "," << y;
    // Inside and outside, away from the edges, nothing is drawn; the glow is red only.
    for (const auto& [x, y] :
         {std::pair{200, 150}, std::pair{50, 50}, std::pair{200, 120}, std::pair{320, 150}})
        EXPECT_EQ(frame.at(x, y) & 0x00FFFFFFu, 0u) << x << "," << y;
    EXPECT_EQ(frame.at(200, 100) & 0x0000FFFFu, 0u);
}

TEST_F(PolyDrawTest, CopiesAndResetsDrawTheSameClosedOutline) {
    D3D* d3d = startDevice();
    auto original = std::make_unique<Poly>(6, 40.f, 200.f, 150.f);
    drawFrame(d3d, *original);
    // A copy of the pixels, because the next frame replaces lastFrame.
    const std::vector<std::uint32_t> reference = platform::gpu::headlessGpu().lastFrame.pixels;

    Poly copy(*original);
    original.reset(); // the copy owns a line of its own
    drawFrame(d3d, copy);
    EXPECT_EQ(platform::gpu::headlessGpu().lastFrame.pixels, reference);
    ASSERT_EQ(platform::gpu::headlessLineDraws().size(), 5u);
    EXPECT_EQ(platform::gpu::headlessLineDraws()[0].points.front(),
              platform::gpu::headlessLineDraws()[0].points.back());

    // The same Poly is drawn on both sides of the reset, so its line has to survive it without the
    // polygon being built anew.
    ASSERT_EQ(d3d->resetDevice(), S_OK);
    drawFrame(d3d, copy);
    EXPECT_EQ(platform::gpu::headlessGpu().lastFrame.pixels, reference);
}

} // namespace

TEST_F(PolyDrawTest, DeviceCanvasDrawsTheOutlineOverTheBatchAndReadsTheBackBufferAsPresented) {
    D3D* d3d = startDevice();
    installDeviceServices();
    Canvas* canvas = activeCanvas();
    ASSERT_NE(canvas, nullptr);
    Poly poly({{100, 100}, {300, 100}, {300, 200}, {100, 200}});
    canvas->beginFrame(0xFF000000u);
    canvas->drawPolyOutline(poly, 32, 5, 0xFFFF0000u);
    // The outline was drawn with the batch closed; the batch is open again for what follows.
    EXPECT_TRUE(d3d->getSprite()->getSprite()->isOpen());
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    // The back buffer is read before endFrame(), so the outline must already be in it; the
    // comparison with the finished frame follows once that exists.
    ASSERT_TRUE(canvas->readBackBuffer(pixels, w, h));
    canvas->endFrame();
    const auto& frame = platform::gpu::headlessGpu().lastFrame;
    ASSERT_EQ(w, frame.width);
    ASSERT_EQ(h, frame.height);
    EXPECT_EQ(pixels, frame.pixels);
    EXPECT_GT((frame.at(200, 100) >> 16) & 0xFF, 60u);
    uninstallDeviceServices();
}
