// Sprite drawing: fitting a source into a target rectangle (stretch, tile, centre, fit and their
// mixes), the nine-part frame rectangles, and draws reaching the batch.
#include "GfxTestSupport.h"

#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/backend/headless/HeadlessGpu.h"

#include <cstring>
#include <optional>

namespace {

using namespace gfxtest;
using platform::Rect;
using platform::Vec2;

// Takes the expected values in the order source, scale, position, which keeps each row of the
// tables below on one line.
SpritePlacement at(Rect source, Vec2 scale, Vec2 position) {
    return {source, scale, position};
}

TEST(SpritePlan, FitsTheSourceIntoTheTarget) {
    struct Case {
        const char* name;
        Rect source;
        Rect target;
        unsigned char h, v;
        std::vector<SpritePlacement> draws;
    };
    const Rect s50{0, 0, 50, 50};
    const Rect s100{0, 0, 100, 100};
    // In these rows 1 stretches, 2 tiles, 4 centres and 8 fits; adding 0x20 moves the picture to
    // the far edge and 0x10 drops the offset. Stretching 64 x 32 onto 128 x 128 gives the scales 2
    // and 4. Fitting 100 x 100 into 200 x 100 takes the smaller scale, 1, and halves the spare 100
    // to an offset of 50. Centring 50 in 101 leaves 51, halved to 25.
    const Case cases[] = {
        {"stretch", {0, 0, 64, 32}, {10, 20, 138, 148}, 1, 1, {at({0, 0, 64, 32}, {2, 4}, {10, 20})}},
        {"fit centred", s100, {0, 0, 200, 100}, 8, 8, {at(s100, {1, 1}, {50, 0})}},
        {"fit to the far edge", s100, {0, 0, 200, 100}, 8 | 0x20, 8, {at(s100, {1, 1}, {100, 0})}},
        {"fit without offset", s100, {0, 0, 200, 100}, 8 | 0x10, 8, {at(s100, {1, 1}, {0, 0})}},
        {"fit moves down", s100, {0, 0, 100, 300}, 8, 8, {at(s100, {1, 1}, {0, 100})}},
        {"centre", s50, {0, 0, 101, 101}, 4, 0, {at(s50, {1, 1}, {25, 25})}},
        {"centre at the far edge", s50, {0, 0, 101, 101}, 4 | 0x20, 4, {at(s50, {1, 1}, {51, 25})}},
        {"stretch across, tile down",
         {0, 0, 20, 30},
         {0, 0, 40, 70},
         1,
         2,
         {at({0, 0, 20, 30}, {2, 1}, {0, 0}), at({0, 0, 20, 30}, {2, 1}, {0, 30}),
          at({0, 0, 20, 9}, {2, 1}, {0, 60})}},
        {"tile across, stretch down",
         {0, 0, 30, 20},
         {0, 0, 70, 40},
         2,
         1,
         {at({0, 0, 30, 20}, {1, 2}, {0, 0}), at({0, 0, 30, 20}, {1, 2}, {30, 0}),
          at({0, 0, 9, 20}, {1, 2}, {60, 0})}},
        {"one axis only draws nothing", s50, {0, 0, 100, 100}, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(planInRect(c.source, c.target, c.h, c.v), c.draws);
    }
}

// The source is 30 x 30 and the target 70 x 70, so two whole tiles fit each way and 10 pixels
// remain. The strip drawn there is 9 source pixels wide, from 5 to 14, and not 10.
TEST(SpritePlan, TilesWithTheFloatCutOfNinePixels) {
    const Rect s{5, 5, 35, 35};
    const std::vector<SpritePlacement> draws = planInRect(s, {100, 200, 170, 270}, 2, 2);
    const Rect right{5, 5, 14, 35};
    const Rect bottom{5, 5, 35, 14};
    const Rect corner{5, 5, 14, 14};
    // The comparison includes the order: whole tiles column by column, then the right strip, the
    // bottom strip and last the corner.
    const std::vector<SpritePlacement> expected = {
        at(s, {1, 1}, {100, 200}),      at(s, {1, 1}, {100, 230}),      at(s, {1, 1}, {130, 200}),
        at(s, {1, 1}, {130, 230}),      at(right, {1, 1}, {160, 200}),  at(right, {1, 1}, {160, 230}),
        at(bottom, {1, 1}, {100, 260}), at(bottom, {1, 1}, {130, 260}), at(corner, {1, 1}, {160, 260}),
    };
    EXPECT_EQ(draws, expected);
}

TEST(SpritePlan, ASourceWithoutAreaDrawsNothingWhateverTheFlags) {
    // No width, no height, and a right edge left of the left one, each tried with all 25 pairs of
    // flags. A division by such a size has no usable scale, so the plan has to be empty.
    const Rect sources[] = {{0, 0, 0, 10}, {0, 0, 10, 0}, {10, 10, 5, 20}};
    const unsigned char flags[] = {1, 2, 4, 8, 8 | 0x20};
    for (const Rect& s : sources)
        for (unsigned char h : flags)
            for (unsigned char v : flags)
                EXPECT_TRUE(planInRect(s, {0, 0, 100, 100}, h, v).empty()) << int(h) << "," << int(v);
}

TEST(FrameRects, CornersShrinkToHalfTheSmallerSide) {
    // The wanted corner of 30 exceeds half the height, 40 / 2 = 20, so 20 is used. The parts are
    // numbered row by row with 4 in the middle, which here has no height left: its top and bottom
    // are both 20.
    const auto r = frameRects(0, 0, 100, 40, 30);
    EXPECT_EQ(r[0], (Rect{0, 0, 20, 20}));
    EXPECT_EQ(r[4], (Rect{20, 20, 80, 20}));
    EXPECT_EQ(r[8], (Rect{80, 20, 100, 40}));
    // With corners of size 0 the middle part takes the whole rectangle and the other eight are
    // empty.
    const auto z = frameRects(10, 10, 50, 30, 0);
    EXPECT_EQ(z[4], (Rect{10, 10, 50, 30}));
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8})
        EXPECT_TRUE(z[std::size_t(i)].empty()) << i;
    // Left and top move out by 5 to -4 and -3, right and bottom to 8 and 9.
    EXPECT_EQ(growRect(1, 2, 3, 4, 5), (Rect{-4, -3, 8, 9}));
}

// The plan and frame tests above are pure arithmetic and use plain TEST; the ones below need a
// device and a working folder.
class SpriteTest : public GfxTest {};

TEST_F(SpriteTest, DrawsReachTheBatchAndNullTextursDrawNothing) {
    writePng(work.file("bild.png"), 64, 32, [](int, int) { return 0xFFFF0000u; });
    D3D* d3d = startDevice({}, false);
    const std::string name = "bild.png";
    const TexturRequest request(&name, nullptr, nullptr, nullptr);
    Textur* t = d3d->getTexturenManager()->getTextur(&request, true);
    ASSERT_NE(t, nullptr);
    Sprite* sprite = d3d->getSprite();
    platform::gpu::Device* device = d3d->getDevice();
    // The opaque black background lets the pixels just outside the target be told from the red
    // picture.
    device->clear(0, nullptr, platform::gpu::kClearTarget, 0xFF000000u, 1.f, 0);
    device->beginScene();
    ASSERT_TRUE(sprite->begin(platform::gpu::kSpriteAlphaBlend));
    const Rect source{0, 0, 64, 32};
    const Rect target{10, 20, 138, 148};
    sprite->drawTexturInRect(t, &source, &target, 1, 1, 0xFFFFFFFFu);
    // Three calls without a texture follow the real one. They must add nothing, so the record
    // below holds a single draw.
    sprite->draw(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0xFFFFFFFFu);
    sprite->drawTexturInRect(nullptr, &source, &target, 1, 1, 0xFFFFFFFFu);
    sprite->drawPartInRect(nullptr, &target, 1, 1, 0xFFFFFFFFu);
    d3d->endScene();
    const auto& gpu = platform::gpu::headlessGpu();
    ASSERT_EQ(gpu.lastFrameDraws.size(), 1u);
    // 128 / 64 = 2 across and 128 / 32 = 4 down, the scales of the stretch.
    EXPECT_EQ(gpu.lastFrameDraws[0].transform.m[0][0], 2.f);
    EXPECT_EQ(gpu.lastFrameDraws[0].transform.m[1][1], 4.f);
    EXPECT_EQ(gpu.lastFrame.at(10, 20), 0xFFFF0000u);
    // The last pixel inside the target: right and bottom, 138 and 148, are excluded, so the next
    // check expects black there.
    EXPECT_EQ(gpu.lastFrame.at(137, 147), 0xFFFF0000u);
    EXPECT_EQ(gpu.lastFrame.at(138, 148), 0xFF000000u);
    EXPECT_EQ(gpu.lastFrame.at(9, 20), 0xFF000000u);
}

TEST_F(SpriteTest, ThreeDimensionalDrawTurnsByYawPitchRoll) {
    writePng(work.file("bild.png"), 16, 16, [](int, int) { return 0xFF00FF00u; });
    D3D* d3d = startDevice({}, false);
    const std::string name = "bild.png";
    const TexturRequest request(&name, nullptr, nullptr, nullptr);
    d3d->getDevice()->beginScene();
    ASSERT_TRUE(d3d->getSprite()->begin(platform::gpu::kSpriteAlphaBlend));
    // The angles are in degrees, with the roll in z. The point (1, 0) turns to (0, 1) and moves by
    // (100, 50) to (100, 51); the tolerance allows for the rounding of sine and cosine.
    const platform::Vec3 roll{0, 0, 90};
    const platform::Vec3 move{100, 50, 0};
    d3d->getSprite()->draw3DByRequest(&request, nullptr, nullptr, &roll, &move, nullptr, 0xFFFFFFFFu);
    d3d->endScene();
    const auto& draws = platform::gpu::headlessGpu().lastFrameDraws;
    ASSERT_EQ(draws.size(), 1u);
    // A roll of 90 degrees turns x onto y; the translation lands in row 3.
    const platform::Vec2 p = draws[0].transform.transformPoint(1, 0);
    EXPECT_NEAR(p.x, 100.f, 1e-4);
    EXPECT_NEAR(p.y, 51.f, 1e-4);
}

// A sprite's transform is composed once for the same arguments and kept: each draw gets the matrix
// of its own arguments, bit for bit, when draws that differ in one argument alone follow each
// other, and again when they come a second time.
TEST_F(SpriteTest, EachDrawIsTransformedByItsOwnArguments) {
    writePng(work.file("bild.png"), 16, 16, [](int, int) { return 0xFF00FF00u; });
    D3D* d3d = startDevice({}, false);
    const std::string name = "bild.png";
    const TexturRequest request(&name, nullptr, nullptr, nullptr);
    Textur* t = d3d->getTexturenManager()->getTextur(&request, true);
    ASSERT_NE(t, nullptr);
    struct Case {
        const char* name;
        std::optional<Vec2> scale, centre;
        double angle;
        std::optional<Vec2> position;
    } cases[] = {
        {"all given", Vec2{2, 3}, Vec2{4, 5}, 0.5, Vec2{10, 20}},
        {"moved right", Vec2{2, 3}, Vec2{4, 5}, 0.5, Vec2{11, 20}},
        {"moved down", Vec2{2, 3}, Vec2{4, 5}, 0.5, Vec2{11, 21}},
        {"no position", Vec2{2, 3}, Vec2{4, 5}, 0.5, std::nullopt},
        {"at the origin", Vec2{2, 3}, Vec2{4, 5}, 0.5, Vec2{0, 0}},
        {"wider", Vec2{2.5f, 3}, Vec2{4, 5}, 0.5, Vec2{10, 20}},
        {"taller", Vec2{2, 3.5f}, Vec2{4, 5}, 0.5, Vec2{10, 20}},
        {"no scale", std::nullopt, Vec2{4, 5}, 0.5, Vec2{10, 20}},
        {"turned about another x", Vec2{2, 3}, Vec2{6, 5}, 0.5, Vec2{10, 20}},
        {"turned about another y", Vec2{2, 3}, Vec2{4, 7}, 0.5, Vec2{10, 20}},
        {"no centre", Vec2{2, 3}, std::nullopt, 0.5, Vec2{10, 20}},
        {"turned further", Vec2{2, 3}, Vec2{4, 5}, 0.75, Vec2{10, 20}},
        {"not turned", Vec2{2, 3}, Vec2{4, 5}, 0.0, Vec2{10, 20}},
    };
    // Returns a pointer into the optional itself, so it takes a reference: a copy would be gone
    // before the draw reads it. A missing value becomes null.
    auto ptr = [](const std::optional<Vec2>& v) { return v ? &*v : nullptr; };
    d3d->getDevice()->beginScene();
    ASSERT_TRUE(d3d->getSprite()->begin(platform::gpu::kSpriteAlphaBlend));
    // The second round repeats the 13 rows, so each matrix is asked for again after the others
    // have come between.
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases)
            d3d->getSprite()->draw(t, nullptr, ptr(c.scale), ptr(c.centre), c.angle, ptr(c.position),
                                   0xFFFFFFFFu);
    d3d->endScene();
    const auto& draws = platform::gpu::headlessGpu().lastFrameDraws;
    constexpr std::size_t n = std::size(cases);
    // Every call has its own entry, 26 in all, even though they share one texture. The loop below
    // relies on this to match draws to rows by index.
    ASSERT_EQ(draws.size(), 2 * n);
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const Case& c = cases[i % n];
        // Computed directly from the row, with no scaling centre and no scaling rotation. The
        // angle is narrowed to float, because the comparison allows no rounding difference.
        const platform::Matrix expected = platform::transformation2D(
            nullptr, 0.f, ptr(c.scale), ptr(c.centre), float(c.angle), ptr(c.position));
        // Comparing bytes is stricter than comparing floats: even 0 and -0 count as different.
        EXPECT_EQ(std::memcmp(&draws[i].transform, &expected, sizeof expected), 0)
            << c.name << (i >= n ? ", drawn again" : "");
    }
}

} // namespace
