// The software device: modes, creation, loss and reset, surfaces and textures, clears, the
// pre-transformed quad and pixel programs.
#include "platform/GpuTestSupport.h"
#include "platform/backend/headless/HeadlessGpu.h"

#include <algorithm>
#include <cmath>

using namespace gputest;

namespace {

bool holds(const std::vector<DisplayMode>& list, const DisplayMode& m) {
    return std::find(list.begin(), list.end(), m) != list.end();
}

} // namespace

// ---- Display modes ----------------------------------------------------------------------------

struct ModeCase {
    const char* name;
    DisplayMode desktop;
    std::vector<DisplayMode> offered; // format 22 modes the display reports
};

// GoogleTest finds this overload through the type's namespace, so it must stay in the same
// namespace as ModeCase; failures then show the case's name instead of raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class GpuModeListTest : public GpuFixture, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(GpuModeListTest, NeverEmptyHoldsDesktopAndAWideMode) {
    const ModeCase& c = GetParam();
    headlessGpu().desktop = c.desktop;
    headlessGpu().modes[Format::X8R8G8B8] = c.offered;
    auto a = Adapter::create();
    ASSERT_TRUE(a);
    // The list is checked against the desktop the adapter reports, not against c.desktop: in the
    // case "unknown desktop" the latter is 0 by 0 with no usable format.
    DisplayMode desk;
    ASSERT_EQ(a->currentDisplayMode(desk), S_OK);
    ASSERT_FALSE(a->modes().empty());
    EXPECT_TRUE(holds(a->modes(), desk)) << c.name;
    // With a 640 by 480 desktop and nothing offered, this can hold only if the adapter adds a mode
    // of its own.
    EXPECT_TRUE(std::any_of(a->modes().begin(), a->modes().end(), [](const DisplayMode& m) {
        return m.width >= 800;
    })) << c.name;
    for (const DisplayMode& m : c.offered)
        EXPECT_TRUE(holds(a->modes(), m)) << c.name;
    // Every listed mode can be enumerated through its format.
    std::uint32_t total = 0;
    // Walking the formats must reach the whole list. The sum at the end equals the list's size
    // only if no mode has a format outside these six.
    for (Format f : {Format::A1R5G5B5, Format::A2R10G10B10, Format::A8R8G8B8, Format::R5G6B5,
                     Format::X1R5G5B5, Format::X8R8G8B8}) {
        const std::uint32_t n = a->modeCount(f);
        for (std::uint32_t i = 0; i < n; ++i) {
            DisplayMode m;
            ASSERT_EQ(a->enumMode(f, i, m), S_OK);
            EXPECT_EQ(m.format, f);
        }
        DisplayMode past;
        EXPECT_EQ(a->enumMode(f, n, past), kErrInvalidCall);
        total += n;
    }
    EXPECT_EQ(total, a->modes().size());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, GpuModeListTest,
    ::testing::Values(ModeCase{"nothing offered", {1920, 1080, 60, Format::X8R8G8B8}, {}},
                      ModeCase{"small desktop", {640, 480, 60, Format::X8R8G8B8}, {}},
                      ModeCase{"unknown desktop", {0, 0, 0, Format::Unknown}, {}},
                      ModeCase{"several rates",
                               {1280, 1024, 75, Format::X8R8G8B8},
                               {{1280, 1024, 60, Format::X8R8G8B8},
                                {1280, 1024, 85, Format::X8R8G8B8},
                                {640, 480, 60, Format::X8R8G8B8}}}),
    [](const auto& info) {
        // Names of test parameters may hold only letters, digits and underscores, so "several
        // rates" becomes "several_rates".
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

TEST_F(GpuFixture, SixteenBitModesAreListedInTheirOwnFormat) {
    headlessGpu().modes[Format::R5G6B5] = {{1024, 768, 60, Format::R5G6B5}};
    auto a = Adapter::create();
    EXPECT_EQ(a->modeCount(Format::R5G6B5), 1u);
    EXPECT_EQ(a->modeCount(Format::A8R8G8B8), 0u);
    DeviceCaps caps;
    ASSERT_EQ(a->deviceCaps(caps), S_OK);
    EXPECT_NE(caps.vertexProcessingCaps, 0u);
}

TEST_F(GpuFixture, ScriptedCreationFailures) {
    // The failure counters count attempts: set to 1, the next creation fails and the one after it
    // succeeds without the test resetting the counter.
    headlessGpu().failAdapterCreations = 1;
    EXPECT_FALSE(Adapter::create());
    adapter = Adapter::create();
    ASSERT_TRUE(adapter);
    headlessGpu().failDeviceCreations = 1;
    PresentParameters pp;
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 32;
    pp.windowed = true;
    EXPECT_EQ(adapter->createDevice(nullptr, 0, pp, device), kErrNotAvailable);
    EXPECT_FALSE(device);
    // A failed attempt leaves the device empty and is not recorded, so the single entry found
    // later belongs to the successful call.
    EXPECT_TRUE(headlessGpu().creations.empty());
    EXPECT_EQ(adapter->createDevice(nullptr, 0, pp, device), S_OK);
    ASSERT_EQ(headlessGpu().creations.size(), 1u);
    EXPECT_EQ(headlessGpu().creations[0].backBufferWidth, 64u);
}

// ---- Back buffer and presentation -------------------------------------------------------------

TEST_F(GpuFixture, BackBufferKeepsItsPixelsAfterPresent) {
    Device& d = makeDevice(8, 4);
    ASSERT_EQ(d.clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0xFF102030, 1.f, 0), S_OK);
    // Rectangles leave out their right and bottom edge: this one covers x 2 to 3 and y 1 to 2, so
    // (3, 2) turns white and (4, 2) keeps the first colour.
    const Rect r{2, 1, 4, 3};
    ASSERT_EQ(d.clear(1, &r, kClearTarget, 0xFFFFFFFF, 1.f, 0), S_OK);
    ASSERT_EQ(d.present(), S_OK);
    // Nothing is drawn between the two calls, so the second frame shows whether the back buffer
    // kept its content.
    ASSERT_EQ(d.present(), S_OK);
    EXPECT_EQ(headlessGpu().presentCount, 2);
    const PresentedFrame& f = headlessGpu().lastFrame;
    ASSERT_EQ(f.width, 8);
    ASSERT_EQ(f.height, 4);
    EXPECT_EQ(f.at(0, 0), 0xFF102030u);
    EXPECT_EQ(f.at(2, 1), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(3, 2), 0xFFFFFFFFu);
    EXPECT_EQ(f.at(4, 2), 0xFF102030u);
    EXPECT_EQ(backPixel(3, 1), 0xFFFFFFFFu);
}

TEST_F(GpuFixture, PresentStepsTheManualClock) {
    Device& d = makeDevice(4, 4);
    platform::manualClock().setPresentStepMillis(5);
    // Frame reuse and the manual clock's step outlive this test, so the old setting is kept and
    // put back at the end, and the step returns to 0. The checks are EXPECTs, which do not leave
    // the function, so the restoring lines are reached after a failed check too.
    const bool reuseWas = setFrameReuse(true);
    const auto before = platform::manualClock().micros();
    d.present();
    EXPECT_EQ(platform::manualClock().micros() - before, 5000);
    // A frame the window still shows is not sent again, but it paces the clock all the same.
    const int kept = headlessGpu().keptPresents;
    d.present();
    EXPECT_EQ(headlessGpu().keptPresents, kept + 1);
    EXPECT_EQ(platform::manualClock().micros() - before, 10000);
    setFrameReuse(reuseWas);
    platform::manualClock().setPresentStepMillis(0);
}

TEST_F(GpuFixture, ColorFillOfASurfaceRectangle) {
    Device& d = makeDevice(4, 4);
    auto tex = makeTexture(4, 4, {}, kUsageRenderTarget, Pool::Default);
    Ref<Surface> s;
    ASSERT_EQ(tex->surfaceLevel(0, s.put()), S_OK);
    const Rect r{1, 1, 3, 2};
    ASSERT_EQ(d.colorFill(s.get(), &r, 0x80FF0000), S_OK);
    EXPECT_EQ(pixel(s.get(), 1, 1), 0x80FF0000u);
    EXPECT_EQ(pixel(s.get(), 2, 1), 0x80FF0000u);
    EXPECT_EQ(pixel(s.get(), 3, 1), 0u);
    EXPECT_EQ(pixel(s.get(), 1, 2), 0u);
    // The right edge 5 lies beyond the width 4, and a fill that does not fit is refused whole
    // instead of being cut to the surface.
    const Rect outside{3, 3, 5, 4};
    EXPECT_EQ(d.colorFill(s.get(), &outside, 0), kErrInvalidCall);
}

TEST_F(GpuFixture, AFillOfTheBackBufferIsNotKeptByTheNextFrame) {
    // A frame of one opaque clear with a fill over it, then the same clear alone: the second frame
    // must not be taken for what the back buffer holds (it holds the fill).
    for (const bool reuse : {false, true}) {
        SCOPED_TRACE(reuse ? "with frame reuse" : "every frame drawn");
        const bool was = setFrameReuse(reuse);
        Device& d = makeDevice(8, 4);
        Ref<Surface> bb;
        ASSERT_EQ(d.getBackBuffer(0, 0, bb.put()), S_OK);
        const Rect r{2, 1, 5, 3};
        d.clear(0, nullptr, kClearTarget, 0xFF102030, 1.f, 0);
        ASSERT_EQ(d.colorFill(bb.get(), &r, 0xFFFF0000), S_OK);
        d.present();
        EXPECT_EQ(headlessGpu().lastFrame.at(3, 2), 0xFFFF0000u);
        // This clear repeats the first frame's, colour included, which is what could make the
        // frame look unchanged; the pixel (3, 2) lies inside the fill and would stay red.
        d.clear(0, nullptr, kClearTarget, 0xFF102030, 1.f, 0);
        d.present();
        EXPECT_EQ(headlessGpu().lastFrame.at(3, 2), 0xFF102030u);
        // The surface is let go before the device it came from. The next line drops the device
        // itself, unlike Device::reset with parameters, so d must not be used afterwards and the
        // next round makes a new one.
        bb.reset();
        device.reset();
        setFrameReuse(was);
    }
}

// ---- Loss and reset ---------------------------------------------------------------------------

TEST_F(GpuFixture, LostThenNotResetUntilReset) {
    Device& d = makeDevice(16, 16);
    EXPECT_EQ(d.testCooperativeLevel(), S_OK);
    headlessGpu().deviceLost = true;
    EXPECT_EQ(d.testCooperativeLevel(), kErrDeviceLost);
    EXPECT_EQ(d.present(), kErrDeviceLost);
    // Getting the display back is not enough: the device reports that it needs a reset, and asking
    // twice shows that the question does not change the state.
    headlessGpu().deviceLost = false;
    EXPECT_EQ(d.testCooperativeLevel(), kErrDeviceNotReset);
    EXPECT_EQ(d.testCooperativeLevel(), kErrDeviceNotReset);
    PresentParameters pp = d.presentParameters();
    ASSERT_EQ(d.reset(pp), S_OK);
    EXPECT_EQ(d.testCooperativeLevel(), S_OK);
}

TEST_F(GpuFixture, ResetFailsWhileDefaultPoolResourcesLive) {
    Device& d = makeDevice(16, 16);
    Ref<Texture> target, managed;
    ASSERT_EQ(d.createTexture(16, 16, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, target.put()),
              S_OK);
    ASSERT_EQ(d.createTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, managed.put()), S_OK);
    Ref<VertexBuffer> vb;
    ASSERT_EQ(d.createVertexBuffer(128, kUsageDynamic | kUsageWriteOnly, 0, Pool::Default, vb.put()), S_OK);
    Ref<Surface> level;
    ASSERT_EQ(target->surfaceLevel(0, level.put()), S_OK);
    ASSERT_EQ(d.setRenderTarget(0, level.get()), S_OK);
    ASSERT_EQ(d.colorFill(managed->levelSurface(0), nullptr, 0xFF00FF00), S_OK);

    PresentParameters pp = d.presentParameters();
    pp.backBufferWidth = 32;
    pp.backBufferHeight = 24;
    EXPECT_EQ(d.reset(pp), kErrInvalidCall);
    ASSERT_EQ(headlessGpu().resets.size(), 1u);
    // Two entries only: the managed texture is not listed, nor is the level surface next to its
    // texture. Read them before the next reset, which appends to resets and can move its entries.
    const auto& live = headlessGpu().resets[0].liveResources;
    ASSERT_EQ(live.size(), 2u);
    EXPECT_NE(live[0].find("render target"), std::string::npos) << live[0];
    EXPECT_NE(live[1].find("vertex buffer"), std::string::npos) << live[1];

    // The surface reference keeps the texture alive: releasing the texture alone is not enough.
    target.reset();
    vb.reset();
    EXPECT_EQ(d.reset(pp), kErrInvalidCall);
    // With this the test's last reference goes. The device's own hold on its render target does
    // not block the reset, and afterwards the back buffer is bound again, as the check of
    // renderTarget() shows.
    level.reset();
    ASSERT_EQ(d.reset(pp), S_OK);
    EXPECT_EQ(headlessGpu().resets.back().result, S_OK);
    Ref<Surface> bb;
    ASSERT_EQ(d.getBackBuffer(0, 0, bb.put()), S_OK);
    EXPECT_EQ(bb->width(), 32);
    EXPECT_EQ(bb->height(), 24);
    EXPECT_EQ(d.renderTarget(), bb.get());
    // A managed texture keeps its pixels across the reset.
    EXPECT_EQ(pixel(managed->levelSurface(0), 3, 3), 0xFF00FF00u);
}

TEST_F(GpuFixture, ResetFailsWhileTheBackBufferIsHeld) {
    Device& d = makeDevice(16, 16);
    Ref<Surface> bb;
    ASSERT_EQ(d.getBackBuffer(0, 0, bb.put()), S_OK);
    PresentParameters pp = d.presentParameters();
    EXPECT_EQ(d.reset(pp), kErrInvalidCall);
    bb.reset();
    EXPECT_EQ(d.reset(pp), S_OK);
}

// ---- Reference counting, textures, locks ------------------------------------------------------

TEST_F(GpuFixture, ReferenceCountsFollowTheOriginalRules) {
    Device& d = makeDevice(8, 8);
    // Raw pointers let each count be followed by hand. A surface level shares the count of its
    // texture, so fetching the level takes the texture from 1 to 2.
    Texture* raw = nullptr;
    ASSERT_EQ(d.createTexture(8, 8, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &raw), S_OK);
    EXPECT_EQ(raw->refCount(), 1u);
    Surface* level = nullptr;
    ASSERT_EQ(raw->surfaceLevel(0, &level), S_OK);
    EXPECT_EQ(raw->refCount(), 2u);
    ASSERT_EQ(d.setRenderTarget(0, level), S_OK);
    EXPECT_EQ(raw->refCount(), 3u); // the device holds its render target
    Surface* current = nullptr;
    ASSERT_EQ(d.getRenderTarget(0, &current), S_OK);
    EXPECT_EQ(current, level);
    // getRenderTarget added a fourth reference, and release returns the count that remains: 3.
    EXPECT_EQ(current->release(), 3u);
    Surface* back = nullptr;
    ASSERT_EQ(d.getBackBuffer(0, 0, &back), S_OK);
    // Binding the back buffer makes the device let go of the level, 3 to 2, so the two releases
    // below give 1 and then 0. After the last one raw and level must not be touched.
    ASSERT_EQ(d.setRenderTarget(0, back), S_OK);
    back->release();
    EXPECT_EQ(level->release(), 1u);
    EXPECT_EQ(raw->release(), 0u);
}

TEST_F(GpuFixture, AWeakHandleFindsTheTextureOnlyWhileItLives) {
    makeDevice(8, 8);
    EXPECT_FALSE(WeakTexture().lock());
    auto t = makeTexture(4, 4, {});
    const WeakTexture weak = t->weak();
    const WeakTexture again = t->weak();
    {
        // The inner scope ends the found reference, so the count goes from 2 back to 1 before the
        // next check.
        Ref<Texture> found = weak.lock();
        EXPECT_EQ(found.get(), t.get());
        EXPECT_EQ(t->refCount(), 2u) << "a found texture is the finder's to release";
    }
    EXPECT_EQ(t->refCount(), 1u) << "the handle itself holds no reference";
    // Through one of its levels the texture stays alive as well.
    Ref<Surface> level;
    ASSERT_EQ(t->surfaceLevel(0, level.put()), S_OK);
    t.reset();
    EXPECT_FALSE(weak.expired());
    level.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(again.expired());
    EXPECT_FALSE(weak.lock());
}

// Pixel memory is handed out without being written; whatever it held before, a new surface and
// a resized image read zero, small ones from the heap and large ones on pages of their own.
TEST_F(GpuFixture, NewSurfacesAreZeroWhateverTheMemoryHeldBefore) {
    Device& d = makeDevice(8, 8);
    for (const int side : {4, 64, 512}) {
        SCOPED_TRACE(side);
        // Each round leaves its memory full of a marker value and then frees it, so that a later
        // round may be given the same memory. The first round alone could read zero by luck.
        for (int round = 0; round < 3; ++round) {
            Ref<Texture> t;
            ASSERT_EQ(d.createTexture(std::uint32_t(side), std::uint32_t(side), 1, 0, Format::A8R8G8B8,
                                      Pool::Managed, t.put()),
                      S_OK);
            const PixelImage& img = t->levelImage(0);
            ASSERT_EQ(img.pixels.size(), std::size_t(side) * std::size_t(side));
            EXPECT_EQ(std::count(img.pixels.begin(), img.pixels.end(), 0u),
                      std::ptrdiff_t(img.pixels.size()));
            LockedRect locked;
            ASSERT_EQ(t->lockRect(0, locked, nullptr, 0), S_OK);
            std::fill_n(static_cast<std::uint32_t*>(locked.bits), img.pixels.size(), 0xDEADBEEFu);
            t->unlockRect(0);
        }
        PixelImage image;
        image.resize(side, side);
        std::fill(image.pixels.begin(), image.pixels.end(), 0xFFFFFFFFu);
        // Halving the height needs no larger block, so old white pixels could remain in place;
        // resize has to clear the ones it keeps: at side 4 all 8 must be 0.
        image.resize(side, side / 2);
        EXPECT_EQ(std::count(image.pixels.begin(), image.pixels.end(), 0u),
                  std::ptrdiff_t(image.pixels.size()));
    }
}

TEST_F(GpuFixture, RenderTargetMustBeARenderTargetSurface) {
    Device& d = makeDevice(8, 8);
    auto plain = makeTexture(4, 4, {});
    Ref<Surface> s;
    ASSERT_EQ(plain->surfaceLevel(0, s.put()), S_OK);
    EXPECT_EQ(d.setRenderTarget(0, s.get()), kErrInvalidCall);
    EXPECT_EQ(d.setRenderTarget(0, nullptr), kErrInvalidCall);
    Ref<Texture> t;
    // A render target in the managed pool is refused, as is a width of 0. The same t goes through
    // each failure and must still be empty at the end.
    EXPECT_EQ(d.createTexture(4, 4, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Managed, t.put()),
              kErrInvalidCall);
    EXPECT_EQ(d.createTexture(0, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, t.put()), kErrInvalidCall);
    headlessGpu().failTextureCreations = 1;
    EXPECT_EQ(d.createTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, t.put()), kErrOutOfVideoMemory);
    EXPECT_FALSE(t);
}

TEST_F(GpuFixture, LevelsDescriptionsAndSubRectangleLocks) {
    Device& d = makeDevice(8, 8);
    Ref<Texture> t;
    // A level count of 0 asks for the full chain, each side halved and held at 1 until both are 1.
    ASSERT_EQ(d.createTexture(16, 8, 0, 0, Format::A8R8G8B8, Pool::Managed, t.put()), S_OK);
    EXPECT_EQ(t->levelCount(), 5u); // 16x8, 8x4, 4x2, 2x1, 1x1
    SurfaceDesc desc;
    ASSERT_EQ(t->levelDesc(3, desc), S_OK);
    EXPECT_EQ(desc.width, 2u);
    EXPECT_EQ(desc.height, 1u);
    EXPECT_EQ(t->levelDesc(5, desc), kErrInvalidCall);

    const Rect sub{3, 2, 5, 4};
    LockedRect lr;
    // bits points at the sub-rectangle's first pixel, (3, 2), while the pitch is that of the whole
    // row: 16 * 4 = 64 bytes.
    ASSERT_EQ(t->lockRect(0, lr, &sub, 0), S_OK);
    EXPECT_EQ(lr.pitch, 16 * 4);
    // The refused second lock must not disturb lr, since the writes below go through it.
    EXPECT_EQ(t->lockRect(0, lr, nullptr, 0), kErrInvalidCall); // already locked
    auto* p = static_cast<std::uint32_t*>(lr.bits);
    p[0] = 0x11111111;
    // One row is 64 / 4 = 16 pixels, so index 17 is one down and one to the right: (4, 3).
    p[lr.pitch / 4 + 1] = 0x22222222;
    ASSERT_EQ(t->unlockRect(0), S_OK);
    EXPECT_EQ(pixel(t->levelSurface(0), 3, 2), 0x11111111u);
    EXPECT_EQ(pixel(t->levelSurface(0), 4, 3), 0x22222222u);
    const Rect outside{10, 0, 17, 1};
    EXPECT_EQ(t->lockRect(0, lr, &outside, 0), kErrInvalidCall);
}

TEST_F(GpuFixture, AutomaticMipLevelsAreRebuiltAfterUnlock) {
    Device& d = makeDevice(4, 4);
    Ref<Texture> t;
    ASSERT_EQ(d.createTexture(4, 4, 0, kUsageAutoGenMipmap, Format::A8R8G8B8, Pool::Managed, t.put()), S_OK);
    // The texture shows a single level to its user, while sampling has the 4x4, 2x2 and 1x1
    // levels.
    EXPECT_EQ(t->levelCount(), 1u);
    EXPECT_EQ(t->sampleLevelCount(), 3);
    LockedRect lr;
    ASSERT_EQ(t->lockRect(0, lr, nullptr, 0), S_OK);
    auto* p = static_cast<std::uint32_t*>(lr.bits);
    for (int i = 0; i < 16; ++i)
        p[i] = 0xFF000000;
    p[0] = 0xFFFFFFFF; // one white texel in the top-left 2x2 block
    ASSERT_EQ(t->unlockRect(0), S_OK);
    // Unlocking only marks the smaller levels as outdated; their pixels are rebuilt by the
    // explicit call that follows.
    EXPECT_TRUE(t->mipsDirty());
    t->generateMipSubLevels();
    EXPECT_EQ(t->levelImage(1).pixels[0], 0xFF404040u); // (255 + 3 * 0) / 4, rounded
    EXPECT_EQ(t->levelImage(1).pixels[3], 0xFF000000u);
    // The values of level 1 are averaged again: (64 + 3 * 0) / 4 = 16, which is 0x10.
    EXPECT_EQ(t->levelImage(2).pixels[0], 0xFF101010u);
}

// ---- Pre-transformed quads and pixel programs -------------------------------------------------

namespace {

// Eight floats make 32 bytes, which is the stride the drawing tests pass, and four vertices fill
// the 128-byte buffer. The order of the fields must match the format kFvfXyzRhw | kFvfTex2.
struct QuadVertex {
    float x, y, z, rhw, u0, v0, u1, v1;
};

Ref<VertexBuffer> fullTargetQuad(Device& d, int w, int h, float uMax = 1.f, float vMax = 1.f) {
    Ref<VertexBuffer> vb;
    EXPECT_EQ(d.createVertexBuffer(128, kUsageDynamic | kUsageWriteOnly, 0, Pool::Default, vb.put()), S_OK);
    // Pixel centres lie at whole coordinates, so the quad is shifted by half a pixel to cover them
    // evenly. At width 5 it runs from -0.5 to 4.5, and pixel 0 gets u = 0.5 / 5 = 0.1, the centre
    // of texel 0.
    const float r = float(w) - 0.5f, b = float(h) - 0.5f;
    // The corners stand in strip order: the two upper ones, then the two lower ones, so the first
    // three form one triangle and the last three the other. uMax and vMax scale only the first
    // coordinate set.
    const QuadVertex q[4] = {{-0.5f, -0.5f, 1, 1, 0, 0, 0, 0},
                             {r, -0.5f, 1, 1, uMax, 0, 1, 0},
                             {-0.5f, b, 1, 1, 0, vMax, 0, 1},
                             {r, b, 1, 1, uMax, vMax, 1, 1}};
    void* data = nullptr;
    EXPECT_EQ(vb->lock(0, 0, &data, kLockDiscard), S_OK);
    std::memcpy(data, q, sizeof q);
    vb->unlock();
    return vb;
}

} // namespace

TEST_F(GpuFixture, FullTargetQuadMapsEachTexelOntoOnePixel) {
    Device& d = makeDevice(5, 3);
    std::initializer_list<std::uint32_t> px = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005,
                                               0xFF000006, 0xFF000007, 0xFF000008, 0xFF000009, 0xFF00000A,
                                               0xFF00000B, 0xFF00000C, 0xFF00000D, 0xFF00000E, 0xFF00000F};
    auto tex = makeTexture(5, 3, px);
    auto vb = fullTargetQuad(d, 5, 3);
    // Each texel has its own value and the red clear is none of them, so a shifted, repeated or
    // missed pixel shows. At (2, 1) the expected low byte is 1 + 5 + 2 = 8.
    d.clear(0, nullptr, kClearTarget, 0xFFFF0000, 1.f, 0);
    d.beginScene();
    d.setTexture(0, tex.get());
    d.setStreamSource(0, vb.get(), 0, 32);
    d.setFVF(kFvfXyzRhw | kFvfTex2);
    ASSERT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2), S_OK);
    d.endScene();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(backPixel(x, y), 0xFF000000u + std::uint32_t(1 + y * 5 + x)) << x << "," << y;
}

TEST_F(GpuFixture, DrawPrimitiveRefusesReadsPastTheBuffer) {
    Device& d = makeDevice(4, 4);
    auto vb = fullTargetQuad(d, 4, 4);
    d.setStreamSource(0, vb.get(), 0, 32);
    d.setFVF(kFvfXyzRhw | kFvfTex2);
    // Three triangles of a strip need five vertices and the buffer has four; starting at vertex 1
    // with two triangles reads vertex 4, also one too far.
    EXPECT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 3), kErrInvalidCall);
    EXPECT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 1, 2), kErrInvalidCall);
    d.setStreamSource(0, vb.get(), 0, 16); // shorter than the layout
    EXPECT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kErrInvalidCall);
}

namespace {

/// Writes the texture coordinates it is given as colours, to check interpolation and order.
class CoordinateProgram final : public SpanProgram {
public:
    // Red takes u0, green v0 and blue u1, each scaled to 0..255 and rounded, so a pixel read back
    // tells which coordinates the program received there. v1 is not recorded.
    void runSpan(const SpanInput& s, std::uint32_t* out) const override {
        for (int i = 0; i < s.count; ++i) {
            const unsigned u = unsigned(std::lround(s.u0[i] * 255.f)),
                           v = unsigned(std::lround(s.v0[i] * 255.f));
            const unsigned u1 = unsigned(std::lround(s.u1[i] * 255.f));
            out[i] = platform::makeArgb(alpha, u, v, u1);
        }
    }
    unsigned alpha = 255;
};

} // namespace

TEST_F(GpuFixture, PixelProgramSeesTexelCentreCoordinates) {
    Device& d = makeDevice(4, 2);
    // The first set reaches 0.5 (a half-size region), the second spans 0..1.
    auto vb = fullTargetQuad(d, 4, 2, 0.5f, 1.f);
    auto program = std::make_shared<CoordinateProgram>();
    d.setPixelProgram(program);
    d.setStreamSource(0, vb.get(), 0, 32);
    d.setFVF(kFvfXyzRhw | kFvfTex2);
    ASSERT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2), S_OK);
    d.setPixelProgram(nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint32_t p = backPixel(x, y);
            // For x = 3 the first set gives 3.5 / 4 * 0.5 * 255 = 111.6, so red is 112; the second
            // gives 223.1, so blue is 223.
            EXPECT_EQ(platform::redOf(p), unsigned(std::lround((x + 0.5f) / 4.f * 0.5f * 255.f))) << x;
            EXPECT_EQ(platform::greenOf(p), unsigned(std::lround((y + 0.5f) / 2.f * 255.f))) << y;
            EXPECT_EQ(platform::blueOf(p), unsigned(std::lround((x + 0.5f) / 4.f * 255.f))) << x;
        }
}

struct BlendCase {
    const char* name;
    bool enabled;
    BlendFactor src, dest;
    std::uint32_t expected; // program colour 0x80FF0000 over 0xFF0000FF
};

void PrintTo(const BlendCase& c, std::ostream* os) {
    *os << c.name;
}

class GpuBlendStateTest : public GpuFixture, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(GpuBlendStateTest, ProgramOutputIsBlendedByTheRenderStates) {
    const BlendCase& c = GetParam();
    Device& d = makeClearedDevice(2, 2, 0xFF0000FF);
    class Solid final : public SpanProgram {
    public:
        void runSpan(const SpanInput& s, std::uint32_t* out) const override {
            std::fill(out, out + s.count, 0x80FF0000u);
        }
    };
    auto vb = fullTargetQuad(d, 2, 2);
    d.setPixelProgram(std::make_shared<Solid>());
    d.setRenderState(RenderState::AlphaBlendEnable, c.enabled ? 1 : 0);
    // The factors are set in the case "off" too, which shows that they have no effect while
    // blending is disabled.
    d.setRenderState(RenderState::SrcBlend, std::uint32_t(c.src));
    d.setRenderState(RenderState::DestBlend, std::uint32_t(c.dest));
    d.setStreamSource(0, vb.get(), 0, 32);
    d.setFVF(kFvfXyzRhw | kFvfTex2);
    ASSERT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 0, 2), S_OK);
    EXPECT_EQ(backPixel(1, 1), c.expected) << c.name;
}

// In "alpha" red becomes 255 * 128 / 255 = 128, blue 255 * 127 / 255 = 127 and alpha 64 + 127 =
// 191, hence 0xBF80007F. In "additive" the alpha sum 128 + 255 is held at 255.
INSTANTIATE_TEST_SUITE_P(
    States, GpuBlendStateTest,
    ::testing::Values(BlendCase{"off", false, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, 0x80FF0000u},
                      BlendCase{"alpha", true, BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha,
                                // a = 128: alpha 128*128/255 + 255*127/255
                                0xBF80007Fu},
                      BlendCase{"additive", true, BlendFactor::One, BlendFactor::One, 0xFFFF00FFu},
                      BlendCase{"one zero", true, BlendFactor::One, BlendFactor::Zero, 0x80FF0000u}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

// ---- What a quad hides ------------------------------------------------------------------------

struct HideCase {
    const char* name;
    float right;     // the quad's right edge (the target's is 5.5)
    // One triangle uses only the first three vertices and leaves out the lower right half of the
    // target, where pixel (5, 3) lies.
    int triangles;   // of the strip
    bool alphaBlend; // the program's colour blended over the clear instead of copied
    int x, y;        // a pixel to look at
    std::uint32_t expected;
};

void PrintTo(const HideCase& c, std::ostream* os) {
    *os << c.name;
}

class GpuQuadOverClearTest : public GpuFixture, public ::testing::WithParamInterface<HideCase> {};

// A quad copied over the whole target makes the clear before it needless; one that leaves pixels
// out or blends must keep the clear where it shows.
TEST_P(GpuQuadOverClearTest, KeepsTheClearWhereItShows) {
    const HideCase& c = GetParam();
    Device& d = makeDevice(6, 4);
    class Solid final : public SpanProgram {
    public:
        void runSpan(const SpanInput& s, std::uint32_t* out) const override {
            std::fill(out, out + s.count, 0x80FF0000u);
        }
        // This program writes a constant and reads no memory, so false is right for whatever range
        // it is asked about. It would stop being right if runSpan came to read pixels.
        bool mayRead(const std::uint32_t*, const std::uint32_t*) const override { return false; }
    };
    d.clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.f, 0);
    Ref<VertexBuffer> vb;
    ASSERT_EQ(d.createVertexBuffer(128, kUsageDynamic | kUsageWriteOnly, 0, Pool::Default, vb.put()), S_OK);
    const QuadVertex q[4] = {{-0.5f, -0.5f, 1, 1, 0, 0, 0, 0},
                             {c.right, -0.5f, 1, 1, 1, 0, 1, 0},
                             {-0.5f, 3.5f, 1, 1, 0, 1, 0, 1},
                             {c.right, 3.5f, 1, 1, 1, 1, 1, 1}};
    void* data = nullptr;
    ASSERT_EQ(vb->lock(0, 0, &data, kLockDiscard), S_OK);
    std::memcpy(data, q, sizeof q);
    vb->unlock();
    d.setPixelProgram(std::make_shared<Solid>());
    d.setRenderState(RenderState::AlphaBlendEnable, c.alphaBlend ? 1 : 0);
    d.setRenderState(RenderState::SrcBlend, std::uint32_t(BlendFactor::SrcAlpha));
    d.setRenderState(RenderState::DestBlend, std::uint32_t(BlendFactor::InvSrcAlpha));
    d.setStreamSource(0, vb.get(), 0, 32);
    d.setFVF(kFvfXyzRhw | kFvfTex2);
    ASSERT_EQ(d.drawPrimitive(PrimitiveType::TriangleStrip, 0, std::uint32_t(c.triangles)), S_OK);
    EXPECT_EQ(backPixel(c.x, c.y), c.expected) << std::hex << backPixel(c.x, c.y);
}

// With its right edge at 4.5 the quad covers columns 0 to 4, so column 5 keeps the blue clear. The
// blended case gives the same 0xBF80007F as in the blend tests, which comes out only if the clear
// reached the pixel before the quad.
INSTANTIATE_TEST_SUITE_P(
    Quads, GpuQuadOverClearTest,
    ::testing::Values(HideCase{"whole target copied", 5.5f, 2, false, 5, 3, 0x80FF0000u},
                      HideCase{"last column left out", 4.5f, 2, false, 5, 3, 0xFF0000FFu},
                      HideCase{"last column left out inside", 4.5f, 2, false, 4, 3, 0x80FF0000u},
                      HideCase{"one triangle of the two", 5.5f, 1, false, 5, 3, 0xFF0000FFu},
                      HideCase{"whole target blended", 5.5f, 2, true, 2, 1, 0xBF80007Fu}),
    [](const auto& info) {
        std::string n = info.param.name;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });
