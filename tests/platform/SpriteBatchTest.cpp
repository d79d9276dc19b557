// The sprite batch: placement, blending, filtering, transforms, pixel centres, mip levels, glyph
// runs, and the banded rasteriser giving the same pixels on any number of workers.
#include "platform/gpu/SpriteBatch.h"
#include "platform/GpuTestSupport.h"
#include "platform/backend/headless/HeadlessGpu.h"

#include <cmath>
#include <numbers>
#include <random>

using namespace gputest;
using platform::Matrix;
using platform::Rect;
using platform::Vec2;
using platform::Vec3;

namespace {

class SpriteFixture : public GpuFixture {
protected:
    SpriteBatch& batch(int w, int h, std::uint32_t clearColor = 0xFF000000) {
        Device& d = makeClearedDevice(w, h, clearColor);
        sprite = std::make_unique<SpriteBatch>(d);
        return *sprite;
    }
    void TearDown() override {
        sprite.reset();
        GpuFixture::TearDown();
    }

    /// A scene of random sprites of one random texture, blended, scaled, some of them rotated and
    /// every other one tinted, over a w x h target: the frame presented. Positions lie in
    /// [lo, hi) (y three quarters of that); every rotateEvery-th sprite is rotated by an angle in
    /// [minAngle, maxAngle).
    struct RandomScene {
        int width, height;
        unsigned seed;
        int texWidth, texHeight, count;
        float lo, hi, minScale, maxScale;
        int rotateEvery;
        float minAngle, maxAngle;
    };
    std::vector<std::uint32_t> drawRandomScene(const RandomScene& r) {
        SpriteBatch& sb = batch(r.width, r.height, 0xFF203040);
        std::mt19937 rng(r.seed);
        std::vector<std::uint32_t> px(std::size_t(r.texWidth * r.texHeight));
        for (auto& p : px)
            p = rng();
        const Ref<Texture> tex =
            makeTexture(r.texWidth, r.texHeight, px, kUsageAutoGenMipmap, Pool::Managed, 0);
        EXPECT_TRUE(tex);
        if (!tex)
            return {};
        sb.begin(kSpriteAlphaBlend);
        std::uniform_real_distribution<float> pos(r.lo, r.hi), scale(r.minScale, r.maxScale),
            angle(r.minAngle, r.maxAngle);
        const Vec2 c{r.texWidth / 2.f, r.texHeight / 2.f};
        for (int i = 0; i < r.count; ++i) {
            const Vec2 s{scale(rng), scale(rng)}, t{pos(rng), pos(rng) * 0.75f};
            const float a = i % r.rotateEvery == 0 ? angle(rng) : 0.f;
            sb.setTransform(platform::transformation2D(nullptr, 0, &s, &c, a, &t));
            sb.draw(tex.get(), nullptr, nullptr, nullptr, i % 2 ? 0xFFFFFFFFu : 0xC0FF8040u);
        }
        sb.end();
        device->present();
        std::vector<std::uint32_t> frame = headlessGpu().lastFrame.pixels;
        sprite.reset();
        device.reset();
        return frame;
    }

    std::unique_ptr<SpriteBatch> sprite;
};

} // namespace

TEST_F(SpriteFixture, UntransformedDrawCopiesTexelsExactly) {
    SpriteBatch& sb = batch(8, 6, 0xFF000000);
    auto tex = makeTexture(3, 2, {0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC, 0xFFDDEEFF, 0xFF010203});
    ASSERT_EQ(sb.begin(kSpriteAlphaBlend | kSpriteSortDepthFrontToBack), S_OK);
    const Vec3 pos{2, 1, 0};
    ASSERT_EQ(sb.draw(tex.get(), nullptr, nullptr, &pos, 0xFFFFFFFF), S_OK);
    // The same placement through a centre: the centre lands on the position.
    const Vec3 centre{1, 1, 0}, pos2{4, 4, 0};
    const Rect firstColumn{0, 0, 1, 2};
    ASSERT_EQ(sb.draw(tex.get(), &firstColumn, &centre, &pos2, 0xFFFFFFFF), S_OK);
    ASSERT_EQ(sb.end(), S_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint32_t want = 0xFF000000;
            if (x >= 2 && x < 5 && y >= 1 && y < 3)
                want = tex->levelImage(0).row(y - 1)[x - 2];
            if (x == 3 && (y == 3 || y == 4))
                want = tex->levelImage(0).row(y - 3)[0];
            EXPECT_EQ(backPixel(x, y), want) << x << "," << y;
        }
}

struct BlendRuleCase {
    const char* name;
    std::uint32_t flags;
    std::uint32_t texel;
    std::uint32_t colour;
    std::uint32_t dest;
    std::uint32_t expected;
};

void PrintTo(const BlendRuleCase& c, std::ostream* os) {
    *os << c.name;
}

class SpriteBlendTest : public SpriteFixture, public ::testing::WithParamInterface<BlendRuleCase> {};

TEST_P(SpriteBlendTest, OnePixel) {
    const BlendRuleCase& c = GetParam();
    SpriteBatch& sb = batch(2, 1, c.dest);
    auto tex = makeTexture(1, 1, {c.texel});
    sb.begin(c.flags);
    sb.draw(tex.get(), nullptr, nullptr, nullptr, c.colour);
    sb.end();
    EXPECT_EQ(backPixel(0, 0), c.expected) << c.name;
    EXPECT_EQ(backPixel(1, 0), c.dest) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SpriteBlendTest,
    ::testing::Values(
        // out = src * a + dst * (1 - a) on all four channels: alpha becomes a*a + dst*(1-a).
        BlendRuleCase{"half_alpha", kSpriteAlphaBlend, 0x80FF0000, 0xFFFFFFFF, 0xFF0000FF, 0xBF80007F},
        BlendRuleCase{"transparent_texel_writes_nothing", kSpriteAlphaBlend, 0x00FFFFFF, 0xFFFFFFFF,
                      0x40123456, 0x40123456},
        BlendRuleCase{"opaque_replaces", kSpriteAlphaBlend, 0xFF804020, 0xFFFFFFFF, 0x00FFFFFF, 0xFF804020},
        BlendRuleCase{"colour_multiplies_rgb", kSpriteAlphaBlend, 0xFF804020, 0xFF808080, 0xFF000000,
                      0xFF402010},
        BlendRuleCase{"colour_alpha_zero_draws_nothing", kSpriteAlphaBlend, 0xFFFFFFFF, 0x00FFFFFF,
                      0xFF123456, 0xFF123456},
        BlendRuleCase{"colour_alpha_halves", kSpriteAlphaBlend | kSpriteSortDepthFrontToBack, 0xFFFFFFFF,
                      0x80FFFFFF, 0xFF000000, 0xBF808080},
        BlendRuleCase{"flags_zero_copies_alpha_too", 0, 0x00FFFFFF, 0xFFFFFFFF, 0xFF123456, 0x00FFFFFF},
        BlendRuleCase{"flags_zero_multiplies", 0, 0xFF808080, 0x80FFFFFF, 0xFF123456, 0x80808080}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpriteFixture, ScaledDrawFiltersBilinearlyWithClampedEdges) {
    SpriteBatch& sb = batch(6, 3, 0xFF0000FF);
    auto tex = makeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    sb.begin(kSpriteAlphaBlend);
    sb.setTransform(Matrix::scaling(2, 2));
    sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
    sb.end();
    const std::uint32_t row[6] = {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(backPixel(x, y), y < 2 ? row[x] : 0xFF0000FFu) << x << "," << y;
}

TEST_F(SpriteFixture, RotationTurnsClockwiseAboutTheCentre) {
    SpriteBatch& sb = batch(4, 4, 0xFF000000);
    auto tex = makeTexture(2, 2, {0xFF0000A1, 0xFF0000B2, 0xFF0000C3, 0xFF0000D4});
    sb.begin(kSpriteAlphaBlend);
    // A half turn about the picture's middle at (1, 1): the picture flips in place at (1, 1).
    const Vec2 centre{1, 1}, pos{1, 1};
    sb.setTransform(
        platform::transformation2D(nullptr, 0, nullptr, &centre, std::numbers::pi_v<float>, &pos));
    sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
    // A quarter turn about the origin moved to (4, 0): the first row becomes the last column, top down.
    const Vec2 pos2{4, 0};
    const Rect top{0, 0, 2, 1};
    sb.setTransform(
        platform::transformation2D(nullptr, 0, nullptr, nullptr, std::numbers::pi_v<float> / 2, &pos2));
    sb.draw(tex.get(), &top, nullptr, nullptr, 0xFFFFFFFF);
    sb.end();
    EXPECT_EQ(backPixel(1, 1), 0xFF0000D4u);
    EXPECT_EQ(backPixel(2, 1), 0xFF0000C3u);
    EXPECT_EQ(backPixel(1, 2), 0xFF0000B2u);
    EXPECT_EQ(backPixel(2, 2), 0xFF0000A1u);
    EXPECT_EQ(backPixel(3, 0), 0xFF0000A1u);
    EXPECT_EQ(backPixel(3, 1), 0xFF0000B2u);
    EXPECT_EQ(backPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(backPixel(3, 2), 0xFF000000u);
}

TEST_F(SpriteFixture, ScaleAboutTheTopLeftThenTranslate) {
    SpriteBatch& sb = batch(6, 5, 0xFF000000);
    auto tex = makeTexture(1, 1, {0xFFFFFFFF});
    sb.begin(kSpriteAlphaBlend);
    const Vec2 scale{3, 2}, pos{1, 1};
    sb.setTransform(platform::transformation2D(nullptr, 0, &scale, nullptr, 0, &pos));
    sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
    sb.end();
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool in = x >= 1 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(backPixel(x, y), in ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
}

struct CentreCase {
    float x;
    int coveredPixel; // the one pixel of a 1-texel sprite at (x, 0)
};

void PrintTo(const CentreCase& c, std::ostream* os) {
    *os << "x=" << c.x;
}

class SpritePixelCentreTest : public SpriteFixture, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(SpritePixelCentreTest, ACentreInsideTheQuadIsDrawn) {
    SpriteBatch& sb = batch(4, 1, 0xFF000000);
    auto tex = makeTexture(1, 1, {0xFFFFFFFF});
    sb.begin(kSpriteAlphaBlend);
    const Vec3 pos{GetParam().x, 0, 0};
    sb.draw(tex.get(), nullptr, nullptr, &pos, 0xFFFFFFFF);
    sb.end();
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(backPixel(x, 0), x == GetParam().coveredPixel ? 0xFFFFFFFFu : 0xFF000000u)
            << "sprite at " << GetParam().x << ", pixel " << x;
}

INSTANTIATE_TEST_SUITE_P(Positions, SpritePixelCentreTest,
                         ::testing::Values(CentreCase{0.f, 0}, CentreCase{0.49f, 0}, CentreCase{0.5f, 0},
                                           CentreCase{0.51f, 1}, CentreCase{1.f, 1}, CentreCase{2.5f, 2}));

TEST_F(SpriteFixture, MinifiedDrawUsesTheMipLevels) {
    // Level 0 is black with a white 2x2 block in the middle: filtered at its centre it is white,
    // its averaged smallest level is a quarter white.
    SpriteBatch& sb = batch(2, 1, 0xFF000000);
    Ref<Texture> mipped, flat;
    for (Ref<Texture>* t : {&mipped, &flat}) {
        const bool withMips = t == &mipped;
        ASSERT_EQ(device->createTexture(4, 4, withMips ? 0 : 1, withMips ? kUsageAutoGenMipmap : 0,
                                        Format::A8R8G8B8, Pool::Managed, t->put()),
                  S_OK);
        LockedRect lr;
        (*t)->lockRect(0, lr, nullptr, 0);
        auto* p = static_cast<std::uint32_t*>(lr.bits);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                p[y * 4 + x] = (x == 1 || x == 2) && (y == 1 || y == 2) ? 0xFFFFFFFF : 0xFF000000;
        (*t)->unlockRect(0);
    }
    sb.begin(kSpriteAlphaBlend);
    sb.setTransform(Matrix::scaling(0.25f, 0.25f));
    sb.draw(mipped.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
    sb.setTransform(Matrix::scaling(0.25f, 0.25f) * Matrix::translation(1, 0));
    sb.draw(flat.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF);
    sb.end();
    EXPECT_EQ(backPixel(0, 0), 0xFF404040u);
    EXPECT_EQ(backPixel(1, 0), 0xFFFFFFFFu);
}

TEST_F(SpriteFixture, TransformPersistsAndDrawsAreRecorded) {
    SpriteBatch& sb = batch(8, 8, 0xFF000000);
    auto tex = makeTexture(2, 2, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF});
    EXPECT_EQ(sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFF), kErrInvalidCall); // not begun
    ASSERT_EQ(sb.begin(kSpriteAlphaBlend), S_OK);
    EXPECT_EQ(sb.begin(kSpriteAlphaBlend), kErrInvalidCall);
    sb.setTransform(Matrix::translation(4, 4));
    const Rect one{0, 0, 1, 1};
    sb.draw(tex.get(), &one, nullptr, nullptr, 0xFF00FF00);
    const Vec3 pos{2, 0, 0};
    sb.draw(tex.get(), &one, nullptr, &pos, 0x80FFFFFF);
    EXPECT_EQ(sb.draw(nullptr, nullptr, nullptr, nullptr, 0xFFFFFFFF), kErrInvalidCall);
    sb.end();
    EXPECT_EQ(backPixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(backPixel(6, 4), 0xBF808080u);
    EXPECT_EQ(backPixel(5, 4), 0xFF000000u);
    Matrix now;
    sb.getTransform(now);
    EXPECT_TRUE(now == Matrix::translation(4, 4));

    const auto& draws = headlessGpu().currentFrameDraws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].texture, tex.get());
    EXPECT_EQ(draws[0].source, one);
    EXPECT_EQ(draws[0].color, 0xFF00FF00u);
    EXPECT_TRUE(draws[1].transform == Matrix::translation(4, 4));
    EXPECT_EQ(draws[1].position.x, 2.f);
    device->present();
    EXPECT_EQ(headlessGpu().lastFrameDraws.size(), 2u);
    EXPECT_TRUE(headlessGpu().currentFrameDraws.empty());
}

TEST_F(SpriteFixture, GlyphRunIsCopiedExactlyAndClipped) {
    SpriteBatch& sb = batch(10, 4, 0xFF000000);
    // An "atlas" of two glyphs, 2x2 each, side by side.
    auto atlas = makeTexture(
        4, 2,
        {0xFF0000A0, 0xFF0000A1, 0xFF0000B0, 0xFF0000B1, 0xFF0000A2, 0xFF0000A3, 0xFF0000B2, 0xFF0000B3});
    const SpriteBatch::RunQuad quads[] = {{{0, 0, 2, 2}, 1, 1}, {{2, 0, 4, 2}, 3, 1}, {{0, 0, 2, 2}, 7, 1}};
    const Rect clip{0, 0, 8, 2}; // cuts the second row and the last glyph's right column
    sb.begin(kSpriteAlphaBlend);
    ASSERT_EQ(sb.drawRun(atlas.get(), quads, 3, 0xFFFFFFFF, &clip), S_OK);
    sb.end();
    EXPECT_EQ(backPixel(1, 1), 0xFF0000A0u);
    EXPECT_EQ(backPixel(2, 1), 0xFF0000A1u);
    EXPECT_EQ(backPixel(3, 1), 0xFF0000B0u);
    EXPECT_EQ(backPixel(4, 1), 0xFF0000B1u);
    EXPECT_EQ(backPixel(7, 1), 0xFF0000A0u);
    EXPECT_EQ(backPixel(8, 1), 0xFF000000u); // outside the clip
    EXPECT_EQ(backPixel(1, 2), 0xFF000000u); // outside the clip
}

TEST_F(SpriteFixture, EveryWorkerCountGivesTheSamePixels) {
    // A busy scene of blended, scaled, rotated and tinted sprites, drawn on 1 and on 7 workers.
    const RandomScene scene{320, 240, 7, 32, 32, 400, -20.f, 330.f, 0.3f, 2.5f, 3, 0.f, 6.3f};
    std::vector<std::uint32_t> frames[2];
    const int workerCounts[2] = {1, 7};
    for (int run = 0; run < 2; ++run) {
        rasterizer().setWorkerCount(workerCounts[run]);
        frames[run] = drawRandomScene(scene);
    }
    ASSERT_FALSE(frames[0].empty());
    EXPECT_TRUE(frames[0] == frames[1]);
}

TEST_F(SpriteFixture, EveryKernelGivesTheSamePixels) {
    // Rotated sprites at many angles and scales (magnified, minified between mip levels), partly
    // over the target's edges, their texels at the picture's edges clamped, drawn with the narrowest
    // kernels and with the widest this processor has.
    const RandomScene scene{200, 150, 11, 37, 29, 120, -30.f, 210.f, 0.2f, 4.f, 1, 0.05f, 6.2f};
    const BlendKernel widest = limitBlendKernel(BlendKernel::Avx512);
    std::vector<std::uint32_t> frames[2];
    const BlendKernel kernels[2] = {BlendKernel::Sse2, widest};
    for (int run = 0; run < 2; ++run) {
        limitBlendKernel(kernels[run]);
        frames[run] = drawRandomScene(scene);
    }
    limitBlendKernel(BlendKernel::Avx512);
    ASSERT_FALSE(frames[0].empty());
    EXPECT_TRUE(frames[0] == frames[1]);
}

namespace {

/// The frames of a scene of scaled sprites (magnified, minified through the mip levels, clipped by
/// the target's edge, tinted, half transparent), drawn the same way frame after frame; frame 2 also
/// draws the scene once more and throws that away with a clear, and frame 4 changes the texture.
class KeptCopyFixture : public SpriteFixture {
protected:
    void TearDown() override {
        scaledCopies().setBudget(kScaledCopyBudget);
        SpriteFixture::TearDown();
    }

    std::vector<std::vector<std::uint32_t>> frames(int workers, std::size_t budget, std::size_t* keptAfter3) {
        rasterizer().setWorkerCount(workers);
        scaledCopies().setBudget(budget);
        SpriteBatch& sb = batch(160, 120, 0xFF203040);
        std::mt19937 rng(11);
        std::vector<std::uint32_t> px(64 * 64);
        for (auto& p : px)
            p = rng() | (rng() % 3 == 0 ? 0u : 0xFF000000u);
        Ref<Texture> tex;
        EXPECT_EQ(
            device->createTexture(64, 64, 0, kUsageAutoGenMipmap, Format::A8R8G8B8, Pool::Managed, tex.put()),
            S_OK);
        auto fill = [&](std::uint32_t xorWith) {
            LockedRect lr;
            tex->lockRect(0, lr, nullptr, 0);
            for (std::size_t i = 0; i < px.size(); ++i)
                static_cast<std::uint32_t*>(lr.bits)[i] = px[i] ^ xorWith;
            tex->unlockRect(0);
        };
        fill(0);
        auto scene = [&] {
            sb.begin(kSpriteAlphaBlend);
            const Vec2 scales[] = {{2.5f, 1.75f}, {0.8f, 0.9f}, {1.5f, 1.5f}, {3.f, 0.9f}};
            const Vec2 places[] = {{-10.f, 5.25f}, {90.f, 10.f}, {100.5f, 60.f}, {20.f, 80.f}};
            const std::uint32_t tints[] = {0xFFFFFFFFu, 0x80FFFFFFu, 0xE0FFD0A0u, 0xFFFFFFFFu};
            for (int i = 0; i < 4; ++i) {
                sb.setTransform(platform::transformation2D(nullptr, 0, &scales[i], nullptr, 0, &places[i]));
                sb.draw(tex.get(), nullptr, nullptr, nullptr, tints[i]);
            }
            sb.end();
        };
        std::vector<std::vector<std::uint32_t>> out;
        for (int f = 0; f < 7; ++f) {
            if (f == 4)
                fill(0x00FF00FFu);
            if (f == 2) {
                scene();
                device->clear(0, nullptr, kClearTarget, 0xFF203040, 1.f, 0);
            }
            scene();
            device->present();
            out.push_back(headlessGpu().lastFrame.pixels);
            device->clear(0, nullptr, kClearTarget, 0xFF203040, 1.f, 0);
            if (f == 3 && keptAfter3)
                *keptAfter3 = scaledCopies().count();
        }
        sprite.reset();
        device.reset();
        return out;
    }
};

} // namespace

TEST_F(KeptCopyFixture, KeptCopiesGiveTheSamePixelsAsFilteringAgain) {
    const auto plain = frames(1, 0, nullptr);
    for (int workers : {1, 7}) {
        SCOPED_TRACE(workers);
        std::size_t kept = 0;
        const auto withCopies = frames(workers, kScaledCopyBudget, &kept);
        EXPECT_EQ(kept, 4u) << "every scaled sprite is kept from its second frame on";
        ASSERT_EQ(withCopies.size(), plain.size());
        for (std::size_t f = 0; f < plain.size(); ++f)
            EXPECT_TRUE(withCopies[f] == plain[f]) << "frame " << f;
    }
}

TEST_F(KeptCopyFixture, CopiesStayInTheirBudgetAndGoWhenNotDrawn) {
    // Room for the smaller sprites: a copy takes at most half the budget, and the largest (150 x
    // 112 pixels on the target) needs more.
    std::size_t kept = 0;
    const auto plain = frames(1, 0, nullptr);
    const auto tight = frames(1, 60000, &kept);
    EXPECT_LE(scaledCopies().bytes(), scaledCopies().budget());
    EXPECT_GE(kept, 1u);
    EXPECT_LT(kept, 4u);
    for (std::size_t f = 0; f < plain.size(); ++f)
        EXPECT_TRUE(tight[f] == plain[f]) << "frame " << f;
    scaledCopies().setBudget(kScaledCopyBudget);
    frames(1, kScaledCopyBudget, nullptr);
    EXPECT_GT(scaledCopies().count(), 0u);
    makeDevice(8, 8);
    for (std::uint64_t f = 0; f <= kScaledCopyFrames; ++f)
        device->present();
    EXPECT_EQ(scaledCopies().count(), 0u);
    EXPECT_EQ(scaledCopies().bytes(), 0u);
}

TEST_F(KeptCopyFixture, APictureOverTheWholeTargetHidesOnlyWhatItCovers) {
    // A backdrop magnified over the whole target, over a clear and a sprite, under a faded sprite:
    // opaque, it hides what was drawn before it; with one transparent texel, only in the rows where
    // it is opaque; drawn faded, nowhere. Its opaque rows are copied rather than blended, coloured
    // by a tint that does not fade them.
    struct Case {
        const char* name;
        bool hole;
        std::uint32_t tint;
    };
    const Case cases[] = {{"opaque", false, 0xFFFFFFFFu},
                          {"holed", true, 0xFFFFFFFFu},
                          {"faded", false, 0xF0FFFFFFu},
                          {"coloured", true, 0xFFC08040u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> last[2];
        for (int run = 0; run < 2; ++run) {
            scaledCopies().setBudget(run == 0 ? 0 : kScaledCopyBudget);
            SpriteBatch& sb = batch(120, 90);
            std::vector<std::uint32_t> px(40 * 30);
            for (std::size_t i = 0; i < px.size(); ++i)
                px[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
            if (c.hole)
                px[40 * 22 + 17] = 0x00000000u; // under the small sprite, below the longest opaque run
            const Ref<Texture> backdrop = makeTexture(40, 30, px);
            ASSERT_TRUE(backdrop);
            auto small = makeTexture(2, 2, {0xFFFF0000u, 0x80FF0000u, 0xFF00FF00u, 0x400000FFu});
            for (int f = 0; f < 5; ++f) {
                device->clear(0, nullptr, kClearTarget, 0xFF102030u, 1.f, 0);
                sb.begin(kSpriteAlphaBlend);
                const Vec2 four{4.f, 4.f}, three{3.f, 3.f}, at{50.f, 64.f}, origin{0.f, 0.f};
                sb.setTransform(platform::transformation2D(nullptr, 0, &four, nullptr, 0, &at));
                sb.draw(small.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                sb.setTransform(platform::transformation2D(nullptr, 0, &three, nullptr, 0, &origin));
                sb.draw(backdrop.get(), nullptr, nullptr, nullptr, c.tint);
                sb.setTransform(platform::transformation2D(nullptr, 0, &four, nullptr, 0, &at));
                sb.draw(small.get(), nullptr, nullptr, nullptr, 0x80FFFFFFu);
                sb.end();
                device->present();
            }
            last[run] = headlessGpu().lastFrame.pixels;
            sprite.reset();
            device.reset();
        }
        EXPECT_TRUE(last[0] == last[1]);
    }
}

namespace {

/// A scaled sprite drawn frame after frame as a level's art is: moving by whole or by fractional
/// pixels, changing its animation frame, sliding across the target's edges, minified through two
/// mip levels, drawn twice in a frame, or as an opaque backdrop over the whole width that hides
/// what is under it.
struct MovingSprite {
    const char* name;
    Vec2 scale;
    Vec2 start;
    Vec2 step;     ///< added to the place each frame
    bool animated; ///< the source alternates between the sheet's two halves every third frame
    bool opaque;   ///< every texel has alpha 255
    Vec2 twin;     ///< where a second copy of it stands, from the first (0, 0: none)
    std::uint32_t tint;
    int keptCopies;  ///< copies kept after the frames (-1: not looked at)
    int width = 160; ///< the target's size (large enough, the frames are drawn by several threads)
    int height = 120;
};

// clang-format off
const MovingSprite kMovingSprites[] = {
    {"whole pixels", {1.40625f, 1.40625f}, {20.25f, 10.5f}, {3.f, 2.f}, false, false, {}, 0xFFFFFFFFu, 1},
    {"fractional pixels", {1.875f, 1.40625f}, {20.f, 10.f}, {0.75f, 0.5f}, false, false, {}, 0xFFFFFFFFu, -1},
    {"animation frames", {1.875f, 1.40625f}, {30.5f, 20.25f}, {}, true, false, {}, 0xE0FFD0A0u, 2},
    {"walking animation", {1.875f, 1.40625f}, {30.5f, 20.25f}, {2.f, 1.f}, true, false, {}, 0xFFFFFFFFu, 2},
    {"in across the top left edge", {2.5f, 1.75f}, {-60.5f, -50.25f}, {4.f, 3.f}, false, false, {}, 0x80FFFFFFu, 1},
    {"out across the bottom right edge", {2.5f, 1.75f}, {60.5f, 40.25f}, {3.f, 2.f}, false, false, {}, 0xFFFFFFFFu, 1},
    {"minified through two levels", {0.9f, 0.8f}, {10.f, 10.f}, {2.f, 1.f}, false, false, {}, 0xFFFFFFFFu, 1},
    {"two of it, one at the edge", {1.5f, 1.5f}, {10.25f, 10.75f}, {1.f, 1.f}, false, false, {95.f, 40.f}, 0xFFFFFFFFu, 1},
    {"opaque backdrop scrolling", {3.f, 2.5f}, {-16.5f, -30.25f}, {0.f, 1.f}, false, true, {}, 0xFFFFFFFFu, 1},
    {"faded opaque backdrop", {3.f, 2.5f}, {-16.5f, -30.25f}, {-1.f, 1.f}, false, true, {}, 0xF0FFFFFFu, 1},
    {"two of it on several threads", {8.f, 6.f}, {-100.5f, -40.25f}, {3.f, 2.f}, false, false, {200.f, 150.f}, 0xFFFFFFFFu, 1, 640, 480},
};
// clang-format on

class MovingSpriteFixture : public SpriteFixture {
protected:
    void TearDown() override {
        scaledCopies().setBudget(kScaledCopyBudget);
        setFrameReuse(reuseWas);
        SpriteFixture::TearDown();
    }
    const bool reuseWas = frameReuse();

    /// Presents the frame and gives what the window was shown.
    std::vector<std::uint32_t> presented() {
        device->present();
        return headlessGpu().lastFrame.pixels;
    }
    /// Ends a run: its drawings since before, with the batch and the device gone.
    FrameReuseCounts endRun(const FrameReuseCounts& before) {
        const FrameReuseCounts counts = reuseCountsSince(before);
        sprite.reset();
        device.reset();
        return counts;
    }

    /// The frames shown, with the copies kept after them (keptAfter).
    std::vector<std::vector<std::uint32_t>> frames(const MovingSprite& m, int workers, std::size_t budget,
                                                   bool frameReuse, std::size_t* keptAfter) {
        rasterizer().setWorkerCount(workers);
        scaledCopies().setBudget(budget);
        setFrameReuse(frameReuse);
        SpriteBatch& sb = batch(m.width, m.height, 0xFF203040);
        std::mt19937 rng(5);
        std::vector<std::uint32_t> px(64 * 64);
        for (auto& p : px)
            p = rng() | (m.opaque || rng() % 3 != 0 ? 0xFF000000u : 0u);
        const Ref<Texture> tex = makeTexture(64, 64, px, kUsageAutoGenMipmap, Pool::Managed, 0);
        auto under = makeTexture(2, 2, {0xFFFF0000u, 0x80FF0000u, 0xFF00FF00u, 0x400000FFu});
        std::vector<std::vector<std::uint32_t>> out;
        Vec2 at = m.start;
        for (int f = 0; f < 14; ++f, at = Vec2{at.x + m.step.x, at.y + m.step.y}) {
            device->clear(0, nullptr, kClearTarget, 0xFF203040, 1.f, 0);
            sb.begin(kSpriteAlphaBlend);
            const Vec2 four{4.f, 4.f}, corner{60.f, 50.f};
            sb.setTransform(platform::transformation2D(nullptr, 0, &four, nullptr, 0, &corner));
            sb.draw(under.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
            const Rect half = (m.animated && (f / 3) % 2) ? Rect{32, 0, 64, 64} : Rect{0, 0, 32, 64};
            const Rect* source = m.animated ? &half : nullptr;
            sb.setTransform(platform::transformation2D(nullptr, 0, &m.scale, nullptr, 0, &at));
            sb.draw(tex.get(), source, nullptr, nullptr, m.tint);
            if (m.twin.x != 0 || m.twin.y != 0) {
                const Vec2 there{at.x + m.twin.x, at.y + m.twin.y};
                sb.setTransform(platform::transformation2D(nullptr, 0, &m.scale, nullptr, 0, &there));
                sb.draw(tex.get(), source, nullptr, nullptr, m.tint);
            }
            sb.end();
            device->present();
            out.push_back(headlessGpu().lastFrame.pixels);
        }
        if (keptAfter)
            *keptAfter = scaledCopies().count();
        sprite.reset();
        device.reset();
        return out;
    }
};

} // namespace

TEST_F(MovingSpriteFixture, MovedAndAnimatedSpritesDrawTheSamePixelsFromTheirKeptCopies) {
    for (const MovingSprite& m : kMovingSprites) {
        SCOPED_TRACE(m.name);
        const auto plain = frames(m, 1, 0, false, nullptr);
        struct Run {
            int workers;
            bool frameReuse;
        };
        for (const Run run : {Run{1, true}, Run{7, true}, Run{3, false}}) {
            SCOPED_TRACE(testing::Message() << run.workers << " workers, frame reuse " << run.frameReuse);
            std::size_t kept = 0;
            const auto withCopies = frames(m, run.workers, kScaledCopyBudget, run.frameReuse, &kept);
            if (m.keptCopies >= 0) {
                EXPECT_EQ(kept, std::size_t(m.keptCopies)) << "one copy for each source, wherever it stands";
            }
            ASSERT_EQ(withCopies.size(), plain.size());
            for (std::size_t f = 0; f < plain.size(); ++f)
                EXPECT_TRUE(withCopies[f] == plain[f]) << "frame " << f;
        }
    }
}

TEST_F(MovingSpriteFixture, ASpriteMovingAmongStillOnesOfItsSheetIsDrawnAgainInItsOwnRows) {
    // One command (one texture): a sprite at the top and one at the bottom stand still, one
    // between them moves or turns. Only the rows the moving one leaves and reaches are drawn
    // again, and every frame is the frame drawn in full.
    struct Case {
        const char* name;
        Vec2 step;
        float turn;
    };
    const Case cases[] = {{"moving", {3.f, 2.f}, 0.f}, {"turning", {}, 0.2f}, {"still", {}, 0.f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> shown[2][6];
        FrameReuseCounts counts[2];
        for (int reuse = 0; reuse < 2; ++reuse) {
            setFrameReuse(reuse == 1);
            SpriteBatch& sb = batch(120, 200, 0xFF000000);
            std::mt19937 rng(9);
            std::vector<std::uint32_t> px(32 * 32);
            for (auto& p : px)
                p = rng() | 0xFF000000u;
            const Ref<Texture> tex = makeTexture(32, 32, px);
            ASSERT_TRUE(tex);
            const FrameReuseCounts before = frameReuseCounts();
            for (int f = 0; f < 6; ++f) {
                device->clear(0, nullptr, kClearTarget, 0xFF102030u, 1.f, 0);
                sb.begin(kSpriteAlphaBlend);
                const Vec2 big{3.f, 2.f}, top{0.5f, 0.f}, bottom{10.25f, 150.f};
                const Vec2 middle{20.f + c.step.x * float(f), 80.f + c.step.y * float(f)};
                const Vec2 centre{16.f, 16.f};
                sb.setTransform(platform::transformation2D(nullptr, 0, &big, nullptr, 0, &top));
                sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                sb.setTransform(
                    platform::transformation2D(nullptr, 0, &big, &centre, c.turn * float(f), &middle));
                sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                sb.setTransform(platform::transformation2D(nullptr, 0, &big, nullptr, 0, &bottom));
                sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                sb.end();
                shown[reuse][f] = presented();
            }
            counts[reuse] = endRun(before);
        }
        for (int f = 0; f < 6; ++f)
            EXPECT_TRUE(shown[0][f] == shown[1][f]) << "frame " << f;
        if (c.step.x != 0 || c.turn != 0) {
            EXPECT_EQ(counts[1].partial, 5u) << "the frames after the first are drawn in part";
        } else {
            EXPECT_EQ(counts[1].reused, 5u);
        }
    }
}

TEST_F(MovingSpriteFixture, ABlendedSpriteIsDrawnAgainOnlyAroundTheTexelsThatShow) {
    // A picture of 64 x 64 texels that shows only a block of 10 x 8 in its middle (the transparent
    // texels around it hold colours all the same), drawn five times as large over a backdrop, changes from
    // frame to frame. Only the pixels near the block are drawn and sent again, and every frame is
    // the frame drawn in full.
    struct Case {
        const char* name;
        Vec2 step;
        float turn;
        bool tinted; ///< its colour changes every frame
    };
    const Case cases[] = {
        {"moving", {3.f, 2.f}, 0.f, false},
        {"moving by parts of pixels", {0.75f, 0.5f}, 0.f, false},
        {"turning", {}, 0.15f, false},
        {"tinted", {}, 0.f, true},
    };
    constexpr float kScale = 5.f;
    const Rect block{27, 28, 37, 36};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> shown[2][6];
        std::int64_t changedPixels = 0, knownChanges = 0;
        for (int reuse = 0; reuse < 2; ++reuse) {
            setFrameReuse(reuse == 1);
            SpriteBatch& sb = batch(400, 360, 0xFF000000);
            std::mt19937 rng(13);
            std::vector<std::uint32_t> px(64 * 64), back(16 * 16);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const bool shows =
                        x >= block.left && x < block.right && y >= block.top && y < block.bottom;
                    const std::uint32_t alpha = !shows ? 0 : (x + y) % 3 ? 0xFF : 0x80;
                    px[std::size_t(y * 64 + x)] = (rng() & 0xFFFFFFu) | alpha << 24;
                }
            for (auto& p : back)
                p = rng() | 0xFF000000u;
            const Ref<Texture> tex = makeTexture(64, 64, px);
            const Ref<Texture> backdrop = makeTexture(16, 16, back);
            ASSERT_TRUE(tex && backdrop);
            for (int f = 0; f < 6; ++f) {
                device->clear(0, nullptr, kClearTarget, 0xFF102030u, 1.f, 0);
                sb.begin(kSpriteAlphaBlend);
                const Vec2 wide{25.f, 22.5f};
                sb.setTransform(platform::transformation2D(nullptr, 0, &wide, nullptr, 0, nullptr));
                sb.draw(backdrop.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                const Vec2 scale{kScale, kScale}, centre{32.f, 32.f};
                const Vec2 at{20.25f + c.step.x * float(f), 10.5f + c.step.y * float(f)};
                sb.setTransform(
                    platform::transformation2D(nullptr, 0, &scale, &centre, c.turn * float(f), &at));
                const std::uint32_t tint =
                    c.tinted ? 0xFFFFFFFFu - std::uint32_t(f) * 0x00201008u : 0xFFFFFFFFu;
                sb.draw(tex.get(), nullptr, nullptr, nullptr, tint);
                sb.end();
                shown[reuse][f] = presented();
                if (reuse == 1 && f > 0 && headlessGpu().lastChangeKnown) {
                    ++knownChanges;
                    for (const Rect& r : headlessGpu().lastChangedAreas)
                        changedPixels += std::int64_t(r.width()) * r.height();
                }
            }
            sprite.reset();
            device.reset();
        }
        for (int f = 0; f < 6; ++f)
            EXPECT_TRUE(shown[0][f] == shown[1][f]) << "frame " << f;
        // The whole picture covers 320 x 320 pixels a frame (more turned), its block 50 x 40: a
        // frame changes the pixels near the block where it was and where it is now, far less than
        // a quarter of the picture's.
        EXPECT_EQ(knownChanges, 5) << "every frame after the first is drawn in part";
        EXPECT_LT(changedPixels, 5 * 320 * 320 / 4) << "pixels drawn again beside the block";
    }
}

TEST_F(MovingSpriteFixture, ATurnedSpriteIsDrawnAndDrawnAgainAlongTheTexelsThatShow) {
    // A turning picture of 64 x 64 texels over a backdrop, most of its texels transparent (the
    // transparent ones hold colours all the same): it is drawn only along the strips of its rows
    // that show, and a frame draws again only near them. Every frame, drawn in full or in part,
    // is the frame drawn by its whole quad; where the picture is mostly transparent between its
    // parts, fewer pixels are drawn again than by its box.
    struct Block {
        int left, top, right, bottom;
    };
    struct Case {
        const char* name;
        std::vector<Block> shows;
        float scale;
        float turn; ///< per frame, from a start of 0.4
        bool tinted;
        bool fewer; ///< fewer pixels drawn again than by the box
    };
    const Case cases[] = {
        {"a crown on a trunk", {{4, 2, 60, 14}, {29, 14, 35, 62}}, 2.f, 0.06f, false, true},
        {"a crown on a trunk, tinted", {{4, 2, 60, 14}, {29, 14, 35, 62}}, 2.f, -0.05f, true, true},
        {"two far corners", {{0, 0, 6, 5}, {57, 58, 64, 64}}, 3.f, 0.1f, false, true},
        {"minified", {{4, 2, 60, 14}, {29, 14, 35, 62}}, 0.7f, 0.2f, false, false},
        {"single texels on the edges",
         {{0, 0, 1, 1}, {63, 20, 64, 21}, {30, 63, 31, 64}, {0, 40, 1, 41}},
         2.5f,
         0.12f,
         false,
         false},
        {"one texel between strips", {{20, 7, 21, 9}}, 4.f, 0.3f, true, false},
    };
    constexpr int kFrames = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs: 0 by the quad, in full; 1 by the quad, in part; 2 by the shape, in full; 3 by the
        // shape, in part.
        std::vector<std::uint32_t> shown[4][kFrames];
        std::int64_t changedPixels[4] = {};
        for (int run = 0; run < 4; ++run) {
            const bool shapes = run >= 2, reuse = run % 2 == 1;
            const bool shapesWere = setSpriteShapes(shapes);
            setFrameReuse(reuse);
            SpriteBatch& sb = batch(300, 280, 0xFF000000);
            std::mt19937 rng(17);
            std::vector<std::uint32_t> px(64 * 64, 0x00FFFFFFu), back(16 * 16);
            for (const Block& b : c.shows)
                for (int y = b.top; y < b.bottom; ++y)
                    for (int x = b.left; x < b.right; ++x)
                        px[std::size_t(y * 64 + x)] = (rng() & 0xFFFFFFu) | ((x + y) % 4 ? 0xFFu : 0x60u)
                                                                                << 24;
            for (auto& p : back)
                p = rng() | 0xFF000000u;
            const Ref<Texture> tex = makeTexture(64, 64, px);
            const Ref<Texture> backdrop = makeTexture(16, 16, back);
            ASSERT_TRUE(tex && backdrop);
            for (int f = 0; f < kFrames; ++f) {
                device->clear(0, nullptr, kClearTarget, 0xFF102030u, 1.f, 0);
                sb.begin(kSpriteAlphaBlend);
                const Vec2 wide{18.75f, 17.5f};
                sb.setTransform(platform::transformation2D(nullptr, 0, &wide, nullptr, 0, nullptr));
                sb.draw(backdrop.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                const Vec2 scale{c.scale, c.scale}, centre{32.f, 60.f}, at{86.5f, 30.25f};
                sb.setTransform(
                    platform::transformation2D(nullptr, 0, &scale, &centre, 0.4f + c.turn * float(f), &at));
                const std::uint32_t tint =
                    c.tinted ? 0xE0FFFFFFu - std::uint32_t(f) * 0x10102008u : 0xFFFFFFFFu;
                sb.draw(tex.get(), nullptr, nullptr, nullptr, tint);
                sb.end();
                shown[run][f] = presented();
                if (reuse && f > 0) {
                    EXPECT_TRUE(headlessGpu().lastChangeKnown) << "frame " << f << " drawn in part";
                    for (const Rect& r : headlessGpu().lastChangedAreas)
                        changedPixels[run] += std::int64_t(r.width()) * r.height();
                }
            }
            sprite.reset();
            device.reset();
            setSpriteShapes(shapesWere);
        }
        for (int run = 1; run < 4; ++run)
            for (int f = 0; f < kFrames; ++f)
                EXPECT_TRUE(shown[run][f] == shown[0][f]) << "run " << run << ", frame " << f;
        if (c.fewer) {
            EXPECT_LT(changedPixels[3], changedPixels[1] * 3 / 4) << "pixels drawn again by the shape";
        }
    }
}

TEST_F(MovingSpriteFixture, AKeptPictureCutByChangesAroundItIsKeptWholeAndDrawnOnlyWhereAsked) {
    // A large scaled picture with see-through texels stands still while a small one moves over
    // it, so that each frame draws again only rectangles across it: the rows those reach are
    // filtered whole into its kept copy, but only the rectangles are drawn. Every frame shown and
    // the back buffer after it, with copies or without, drawn in part or in full, are the same.
    struct Run {
        std::size_t budget;
        bool reuse;
    };
    std::vector<std::vector<std::uint32_t>> shown[3];
    const Run runs[] = {{0, false}, {kScaledCopyBudget, true}, {kScaledCopyBudget, false}};
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        scaledCopies().setBudget(runs[run].budget);
        setFrameReuse(runs[run].reuse);
        SpriteBatch& sb = batch(200, 160, 0xFF000000);
        std::mt19937 rng(23);
        std::vector<std::uint32_t> big(48 * 40), small(6 * 6);
        for (auto& p : big)
            p = (rng() & 0xFFFFFFu) | (rng() % 4 ? 0x90000000u : 0u);
        for (auto& p : small)
            p = rng() | 0xFF000000u;
        const Ref<Texture> bigTex = makeTexture(48, 40, big), smallTex = makeTexture(6, 6, small);
        ASSERT_TRUE(bigTex && smallTex);
        for (int f = 0; f < 8; ++f) {
            device->clear(0, nullptr, kClearTarget, 0xFF102030u, 1.f, 0);
            sb.begin(kSpriteAlphaBlend);
            const Vec2 scale{3.25f, 3.5f}, at{10.5f, 6.25f}, one{1.f, 1.f};
            sb.setTransform(platform::transformation2D(nullptr, 0, &scale, nullptr, 0, &at));
            sb.draw(bigTex.get(), nullptr, nullptr, nullptr, 0xFFE0C0FFu);
            const Vec2 there{40.f + 13.f * float(f), 30.f + 9.f * float(f % 4)};
            sb.setTransform(platform::transformation2D(nullptr, 0, &one, nullptr, 0, &there));
            sb.draw(smallTex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
            sb.end();
            shown[run].push_back(presented());
            // The back buffer whole too: what is sent of it is only what changed.
            Ref<Surface> bb;
            device->getBackBuffer(0, 0, bb.put());
            LockedRect lr;
            ASSERT_EQ(bb->lockRect(lr, nullptr, kLockReadOnly), S_OK);
            for (int y = 0; y < 160; ++y) {
                const auto* row = static_cast<const std::uint32_t*>(lr.bits) + y * (lr.pitch / 4);
                shown[run].back().insert(shown[run].back().end(), row, row + 200);
            }
            bb->unlockRect();
        }
        sprite.reset();
        device.reset();
    }
    for (int run = 1; run < 3; ++run)
        for (std::size_t f = 0; f < shown[0].size(); ++f)
            EXPECT_TRUE(shown[run][f] == shown[0][f]) << "run " << run << ", frame " << f;
}

TEST_F(MovingSpriteFixture, AnOpaquePictureIsCopiedAndHidesWhatIsUnderItOnlyWhenEveryTexelShows) {
    // A picture as large as the target, copied texel for pixel and blended over a clear and a
    // half transparent picture: where every texel has alpha 255 and the colour does not fade it,
    // it is copied and what is under it is not drawn; a texel less than opaque anywhere, or a
    // faded colour, keeps the blend. Each frame is worked out here pixel by pixel.
    struct Case {
        const char* name;
        std::uint32_t color;
        int seeX, seeY; ///< a texel of alpha 128 there (-1: none)
    };
    const Case cases[] = {
        {"opaque", 0xFFFFFFFFu, -1, -1},
        {"opaque, tinted", 0xFF80C0FFu, -1, -1},
        {"faded", 0xFEFFFFFFu, -1, -1},
        {"a texel showing less in the last row", 0xFFFFFFFFu, 17, 39},
        {"a texel showing less in the last column", 0xFFFFFFFFu, 63, 5},
        {"a texel showing less first, tinted", 0xFF80C0FFu, 0, 0},
    };
    constexpr int kW = 64, kH = 40;
    auto mul = [](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t t = x * y + 128;
        return (t + (t >> 8)) >> 8;
    };
    auto over = [&](std::uint32_t s, std::uint32_t d) {
        const std::uint32_t a = s >> 24;
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8) {
            const std::uint32_t t = ((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a) + 128;
            out |= ((t + (t >> 8)) >> 8) << sh;
        }
        return out;
    };
    auto modulate = [&](std::uint32_t p, std::uint32_t c) {
        std::uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8)
            out |= mul((p >> sh) & 0xFF, (c >> sh) & 0xFF) << sh;
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int reuse = 0; reuse < 2; ++reuse) {
            setFrameReuse(reuse == 1);
            SpriteBatch& sb = batch(kW, kH, 0xFF000000);
            std::mt19937 rng(21);
            std::vector<std::uint32_t> px(kW * kH), veil(kW * kH);
            for (auto& p : px)
                p = rng() | 0xFF000000u;
            if (c.seeX >= 0)
                px[std::size_t(c.seeY * kW + c.seeX)] =
                    (px[std::size_t(c.seeY * kW + c.seeX)] & 0xFFFFFFu) | 0x80000000u;
            for (auto& p : veil)
                p = (rng() & 0xFFFFFFu) | 0x80000000u;
            const Ref<Texture> tex = makeTexture(kW, kH, px), under = makeTexture(kW, kH, veil);
            ASSERT_TRUE(tex && under);
            for (int f = 0; f < 3; ++f) {
                const std::uint32_t clear = f == 1 ? 0xFF4080C0u : 0xFF102030u;
                device->clear(0, nullptr, kClearTarget, clear, 1.f, 0);
                sb.begin(kSpriteAlphaBlend);
                sb.draw(under.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                sb.draw(tex.get(), nullptr, nullptr, nullptr, c.color);
                sb.end();
                const std::vector<std::uint32_t> shown = presented();
                ASSERT_EQ(shown.size(), px.size());
                int wrong = 0;
                for (std::size_t i = 0; i < px.size(); ++i) {
                    const std::uint32_t want =
                        over(modulate(px[i], c.color), over(veil[i], clear)) | 0xFF000000u;
                    if ((shown[i] | 0xFF000000u) != want && wrong++ < 3)
                        ADD_FAILURE() << "reuse " << reuse << ", frame " << f << ", pixel (" << i % kW << ", "
                                      << i / kW << ")";
                }
            }
            sprite.reset();
            device.reset();
        }
    }
}

TEST_F(MovingSpriteFixture, ReadingATexelMidFrameKeepsTheFrameAndWritingDrawsItAgain) {
    // Each frame draws a picture, reads one of its texels as a hit test does (a read-only lock
    // while the frame's drawing waits), and draws the picture again below. Reading is no change:
    // the frames after the first are kept whole. A lock for writing between two frames is one:
    // the next frame is drawn again and shows what was written.
    for (const bool write : {false, true}) {
        SCOPED_TRACE(write ? "written between frames" : "only read");
        std::vector<std::uint32_t> shown[2][4];
        FrameReuseCounts counts[2];
        for (int reuse = 0; reuse < 2; ++reuse) {
            setFrameReuse(reuse == 1);
            SpriteBatch& sb = batch(64, 48, 0xFF000000);
            const Ref<Texture> tex = makeTexture(2, 2, {0xFFFF0000u, 0x80FF0000u, 0x00000000u, 0x400000FFu});
            const std::uint64_t version = tex->contentVersion();
            const FrameReuseCounts before = frameReuseCounts();
            for (int f = 0; f < 4; ++f) {
                if (write && f == 2) {
                    LockedRect lr;
                    ASSERT_EQ(tex->lockRect(0, lr, nullptr, 0), S_OK);
                    static_cast<std::uint32_t*>(lr.bits)[0] = 0xFF00FF00u;
                    tex->unlockRect(0);
                }
                device->clear(0, nullptr, kClearTarget, 0xFF102030u, 1.f, 0);
                const Vec2 eight{8.f, 8.f}, top{4.f, 2.f}, below{20.f, 24.f};
                sb.begin(kSpriteAlphaBlend);
                sb.setTransform(platform::transformation2D(nullptr, 0, &eight, nullptr, 0, &top));
                sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                sb.end();
                LockedRect lr;
                const Rect one{1, 0, 2, 1};
                ASSERT_EQ(tex->lockRect(0, lr, &one, kLockReadOnly), S_OK);
                EXPECT_EQ(*static_cast<const std::uint32_t*>(lr.bits), 0x80FF0000u);
                tex->unlockRect(0);
                sb.begin(kSpriteAlphaBlend);
                sb.setTransform(platform::transformation2D(nullptr, 0, &eight, nullptr, 0, &below));
                sb.draw(tex.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
                sb.end();
                shown[reuse][f] = presented();
            }
            counts[reuse] = reuseCountsSince(before);
            if (!write) {
                EXPECT_EQ(tex->contentVersion(), version) << "a read is no change of the content";
            }
            sprite.reset();
            device.reset();
        }
        for (int f = 0; f < 4; ++f)
            EXPECT_TRUE(shown[0][f] == shown[1][f]) << "frame " << f;
        EXPECT_EQ(counts[1].reused, write ? 2u : 3u);
        if (write) {
            EXPECT_EQ(shown[1][2][std::size_t(2 * 64 + 4)], 0xFF00FF00u) << "the written texel is shown";
        }
    }
}

TEST_F(MovingSpriteFixture, APictureMadeAndFilledMidFrameKeepsTheFrameWhole) {
    // Each frame draws a backdrop, then makes a new picture and fills it while the frame's
    // drawing waits (a text's halo built as it is drawn), and draws it. Nothing queued reads the
    // new picture, so the frame's drawing is not cut at the fill: each frame after the first is
    // compared with the one before as a whole and drawn again only where the picture stands.
    std::vector<std::uint32_t> shown[2][4];
    FrameReuseCounts counts[2];
    for (int reuse = 0; reuse < 2; ++reuse) {
        setFrameReuse(reuse == 1);
        SpriteBatch& sb = batch(64, 48, 0xFF000000);
        const Ref<Texture> backdrop = makeTexture(2, 2, {0xFF102030u, 0xFF203040u, 0xFF304050u, 0xFF405060u});
        const FrameReuseCounts before = frameReuseCounts();
        for (int f = 0; f < 4; ++f) {
            const Vec2 big{32.f, 24.f}, origin{0.f, 0.f}, at{10.f, 8.f};
            sb.begin(0);
            sb.setTransform(platform::transformation2D(nullptr, 0, &big, nullptr, 0, &origin));
            sb.draw(backdrop.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
            sb.end();
            const Ref<Texture> made = makeTexture(
                3, 2,
                {0x80FFFFFFu, 0xFF00FF00u, 0x40FF0000u, 0u, 0xFFFFFFFFu, std::uint32_t(0xFF000000u + f)});
            sb.begin(kSpriteAlphaBlend);
            sb.setTransform(platform::transformation2D(nullptr, 0, nullptr, nullptr, 0, &at));
            sb.draw(made.get(), nullptr, nullptr, nullptr, 0xFFFFFFFFu);
            sb.end();
            shown[reuse][f] = presented();
        }
        counts[reuse] = endRun(before);
    }
    for (int f = 0; f < 4; ++f)
        EXPECT_TRUE(shown[0][f] == shown[1][f]) << "frame " << f;
    EXPECT_EQ(counts[1].drawn, 4u) << "one drawing a frame";
    EXPECT_EQ(counts[1].partial, 3u);
}
