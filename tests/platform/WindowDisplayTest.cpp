// Showing frames: where a frame lands in the client area, how pointer positions map back, what
// the headless backend counts, and (with an X display) the real window showing the pixels.
#include "WindowTestSupport.h"

#include "platform/backend/headless/HeadlessGpu.h"
#include "platform/gpu/Device.h"
#include "platform/window/Display.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <vector>

using namespace windowtest;
using platform::Rect;

TEST(Display, FrameIsFittedWithItsAspectRatioKept) {
    struct Case {
        int cw, ch, fw, fh;
        Rect want;
    } cases[] = {
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},     // a window of the frame's size: 1:1
        {1920, 1080, 1024, 768, {240, 0, 1680, 1080}}, // wider screen: bars left and right
        {1280, 1024, 1024, 768, {0, 32, 1280, 992}},   // taller screen: bars above and below
        {1600, 1200, 800, 600, {0, 0, 1600, 1200}},    // same aspect, twice the size
        {1023, 768, 1024, 768, {0, 0, 1023, 767}},     // a window manager took one column
        {0, 768, 1024, 768, {}},
        {1024, 768, 0, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::window::fitFrame(c.cw, c.ch, c.fw, c.fh), c.want) << c.cw << "x" << c.ch;
}

TEST(Display, ClientPointsMapOntoTheFrameThroughTheShownRectangle) {
    const Rect shown{240, 0, 1680, 1080};
    struct Case {
        int x, y;
        platform::window::PixelPoint want;
    } cases[] = {
        {240, 0, {0, 0}},  {1679, 1079, {1023, 767}}, {960, 540, {512, 384}},
        {239, 0, {-1, 0}}, {1680, 0, {1024, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::window::clientToFrame(c.x, c.y, shown, 1024, 768), c.want) << c.x << "," << c.y;
    EXPECT_EQ(platform::window::clientToFrame(5, 6, Rect{}, 1024, 768), (platform::window::PixelPoint{5, 6}));
}

TEST_F(HeadlessWindowTest, PresentIsCountedAndScaledIntoTheShownClientArea) {
    std::vector<std::uint32_t> frame(1024 * 768, 0xFF336699u);
    platform::window::presentFrame(frame.data(), 1024, 768, 1024 * 4); // before any window
    EXPECT_EQ(headless().presentCount(), 1);

    makeShownWindow();
    // Nothing to show: not counted.
    platform::window::presentFrame(nullptr, 1024, 768, 4096);
    platform::window::presentFrame(frame.data(), 1024, 768, 100);
    platform::window::presentFrame(frame.data(), 0, 768, 4096);
    EXPECT_EQ(headless().presentCount(), 1);

    platform::window::presentFrame(frame.data(), 1024, 768, 1024 * 4);
    EXPECT_EQ(headless().presentedRect(), (Rect{0, 0, 1024, 768}));
    EXPECT_EQ(platform::window::windowToBackBuffer(100, 200), (platform::window::PixelPoint{100, 200}));

    platform::window::setFullscreen(true);
    headless().setShownClientSize(1920, 1080);
    platform::window::presentFrame(frame.data(), 1024, 768, 1024 * 4);
    EXPECT_EQ(headless().presentCount(), 3);
    EXPECT_EQ(headless().presentedRect(), (Rect{240, 0, 1680, 1080}));
    EXPECT_EQ(platform::window::windowToBackBuffer(960, 540), (platform::window::PixelPoint{512, 384}));
    EXPECT_TRUE(platform::window::isFullscreen());
    EXPECT_TRUE(headless().fullscreen());

    const Rect video{10, 20, 330, 260};
    platform::window::presentFrame(frame.data(), 1024, 768, 1024 * 4, &video);
    EXPECT_EQ(headless().presentedRect(), video);

    EXPECT_FALSE(platform::window::isMinimized());
    headless().setMinimized(true);
    EXPECT_TRUE(platform::window::isMinimized());
}

// A frame the window still shows is not sent again; what may have cost the window its picture
// (an expose, a restore, a new size, full screen, another picture shown) and every change of the
// back buffer sends it again, and the headless record always holds the current frame (it copies
// only the rectangles redrawn since the frame it holds).
TEST_F(HeadlessWindowTest, StillFrameIsKeptAndShownAgainWhenTheWindowLosesIt) {
    namespace gpu = platform::gpu;
    gpu::headlessGpu().restoreDefaults();
    const WindowHandle w = makeShownWindow();
    headless().setShownClientSize(96, 40); // the frame fills the window 1:1
    auto adapter = gpu::Adapter::create();
    ASSERT_TRUE(adapter);
    constexpr int W = 96, H = 40;
    gpu::PresentParameters pp;
    pp.backBufferWidth = W;
    pp.backBufferHeight = H;
    pp.backBufferFormat = gpu::Format::X8R8G8B8;
    pp.windowed = true;
    std::unique_ptr<gpu::Device> device;
    ASSERT_EQ(adapter->createDevice(nullptr, gpu::kCreateHardwareVertexProcessing, pp, device), S_OK);
    const bool reuseWas = gpu::setFrameReuse(true);
    gpu::Device& d = *device;
    auto fill = [&](std::uint32_t colour) {
        ASSERT_EQ(d.clear(0, nullptr, gpu::kClearTarget, colour, 1.f, 0), S_OK);
    };
    // Rows top to bottom in white over what fill drew, in the middle third of the columns (whole
    // cells of the grid the device redraws by): the device redraws that rectangle alone.
    constexpr int kBandLeft = 32, kBandRight = 64;
    auto band = [&](int top, int bottom) {
        const Rect r{kBandLeft, top, kBandRight, bottom};
        ASSERT_EQ(d.clear(1, &r, gpu::kClearTarget, 0xFFFFFFFFu, 1.f, 0), S_OK);
    };
    auto pumpMessages = [&] {
        Message m;
        while (ws().peekMessage(m, NoWindow, 0, 0, peek::Remove))
            ws().dispatchMessage(m);
    };
    std::vector<std::uint32_t> video(W * H, 0xFF00FF00u);

    struct Step {
        const char* what;
        std::function<void()> before;
        bool sent;
        std::uint32_t colour; // the pixels of the frame the window shows, but for the band's
        int bandTop = 0, bandBottom = 0;
        // The rectangles the window was told had changed (areasKnown false: it was told nothing).
        bool areasKnown = false;
        platform::window::FrameAreas areas = {};
    } steps[] = {
        {"first frame", [&] { fill(0xFFFF0000u); }, true, 0xFFFF0000u},
        {"nothing drawn", [] {}, false, 0xFFFF0000u},
        {"the same drawing again", [&] { fill(0xFFFF0000u); }, false, 0xFFFF0000u},
        {"uncovered",
         [&] {
             headless().injectExposure(w);
             pumpMessages();
         },
         true, 0xFFFF0000u},
        {"still after the repaint", [&] { fill(0xFFFF0000u); }, false, 0xFFFF0000u},
        {"minimised and restored",
         [&] {
             headless().setMinimized(true);
             headless().setMinimized(false);
             headless().injectExposure(w);
             pumpMessages();
         },
         true, 0xFFFF0000u},
        {"a new colour", [&] { fill(0xFF0000FFu); }, true, 0xFF0000FFu},
        {"still again", [&] { fill(0xFF0000FFu); }, false, 0xFF0000FFu},
        {"a band redrawn",
         [&] {
             fill(0xFF0000FFu);
             band(8, 16);
         },
         true,
         0xFF0000FFu,
         8,
         16,
         true,
         {{kBandLeft, 8, kBandRight, 16}}},
        {"the band moved",
         [&] {
             fill(0xFF0000FFu);
             band(24, 32);
         },
         true,
         0xFF0000FFu,
         24,
         32,
         true,
         {{kBandLeft, 8, kBandRight, 16}, {kBandLeft, 24, kBandRight, 32}}},
        {"the band gone",
         [&] { fill(0xFF0000FFu); },
         true,
         0xFF0000FFu,
         0,
         0,
         true,
         {{kBandLeft, 24, kBandRight, 32}}},
        {"a band over a frame uncovered",
         [&] {
             headless().injectExposure(w);
             pumpMessages();
             fill(0xFF0000FFu);
             band(8, 16);
         },
         true, 0xFF0000FFu, 8, 16},
        {"the band gone again",
         [&] { fill(0xFF0000FFu); },
         true,
         0xFF0000FFu,
         0,
         0,
         true,
         {{kBandLeft, 8, kBandRight, 16}}},
        {"another picture shown between", [&] { platform::window::presentFrame(video.data(), W, H, W * 4); },
         true, 0xFF0000FFu},
        {"full screen", [&] { platform::window::setFullscreen(true); }, true, 0xFF0000FFu},
        {"windowed and moved",
         [&] {
             platform::window::setFullscreen(false);
             ws().setPlacement(w, 20, 20, 1040, 807, placement::Show);
         },
         true, 0xFF0000FFu},
        {"read through a lock",
         [&] {
             gpu::Surface* back = nullptr;
             ASSERT_EQ(d.getBackBuffer(0, 0, &back), S_OK);
             gpu::LockedRect locked;
             ASSERT_EQ(back->lockRect(locked, nullptr, 0), S_OK);
             back->unlockRect();
             back->release();
         },
         true, 0xFF0000FFu},
        {"the record put back to its defaults", [&] { gpu::headlessGpu().restoreDefaults(); }, false,
         0xFF0000FFu},
        {"a reset (a mode change)",
         [&] {
             gpu::PresentParameters again = pp;
             ASSERT_EQ(d.reset(again), S_OK);
             fill(0xFF0000FFu);
         },
         true, 0xFF0000FFu},
        {"a still frame without the reuse", [&] { gpu::setFrameReuse(false); }, true, 0xFF0000FFu},
        {"the reuse back on", [&] { gpu::setFrameReuse(true); }, false, 0xFF0000FFu},
    };
    for (const Step& step : steps) {
        step.before();
        const int sentBefore = headless().presentCount();
        const int keptBefore = gpu::headlessGpu().keptPresents;
        ASSERT_EQ(d.present(), S_OK) << step.what;
        EXPECT_EQ(headless().presentCount() - sentBefore, step.sent ? 1 : 0) << step.what;
        EXPECT_EQ(gpu::headlessGpu().keptPresents - keptBefore, step.sent ? 0 : 1) << step.what;
        if (step.sent) {
            platform::window::FrameAreas areas;
            EXPECT_EQ(headless().presentedAreas(areas), step.areasKnown) << step.what;
            EXPECT_EQ(areas, step.areas) << step.what;
        }
        const gpu::PresentedFrame& shown = gpu::headlessGpu().lastFrame;
        ASSERT_EQ(shown.width, W) << step.what;
        ASSERT_EQ(shown.height, H) << step.what;
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool inBand =
                    y >= step.bandTop && y < step.bandBottom && x >= kBandLeft && x < kBandRight;
                wrong += shown.at(x, y) != (inBand ? 0xFFFFFFFFu : step.colour);
            }
        EXPECT_EQ(wrong, 0) << step.what;
    }
    gpu::setFrameReuse(reuseWas);
    device.reset();
    adapter.reset();
    gpu::headlessGpu().restoreDefaults();
}

namespace {

// The few X11 calls the read-back needs, found at run time so that the tests do not link X11.
struct X11 {
    using GetImageFn = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
    using SyncFn = int (*)(Display*, Bool);
    using ErrorHandlerFn = XErrorHandler (*)(XErrorHandler);
    void* lib = nullptr;
    GetImageFn getImage = nullptr;
    SyncFn sync = nullptr;
    ErrorHandlerFn setErrorHandler = nullptr;

    bool load() {
        lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return false;
        getImage = reinterpret_cast<GetImageFn>(dlsym(lib, "XGetImage"));
        sync = reinterpret_cast<SyncFn>(dlsym(lib, "XSync"));
        setErrorHandler = reinterpret_cast<ErrorHandlerFn>(dlsym(lib, "XSetErrorHandler"));
        return getImage && sync && setErrorHandler;
    }
};

int gXErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++gXErrors;
    return 0;
}

SDL_Window* findSdlWindow(const char* title) {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string(SDL_GetWindowTitle(w)) == title)
            return w;
    return nullptr;
}

} // namespace

// Run once per present path (the window's surface, a renderer's texture): both show the same.
class RealDisplay : public ::testing::TestWithParam<const char*> {};

TEST_P(RealDisplay, PresentedFrameReachesTheXWindow) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    X11 x;
    if (!x.load())
        GTEST_SKIP() << "no X11 client library";
    testsupport::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    testsupport::ScopedEnv path("DW_PRESENT", GetParam());
    platform::selectBackend(platform::Backend::Sdl);
    resetWindowSystem();
    WindowSystem& ws = windowSystem();
    ASSERT_TRUE(ws.registerClass({"REALCLASS", 0,
                                  [&ws](WindowHandle w, std::uint32_t m, std::uintptr_t wp,
                                        std::intptr_t lp) { return ws.defaultProcedure(w, m, wp, lp); },
                                  nullptr}));
    // A bordered full-screen-style window: its client area sits exactly at (0, 0).
    const int W = 64, H = 48;
    const WindowHandle w = ws.createWindow("REALCLASS", "display check", style::Border, -1, -1, W + 2, H + 2);
    if (w == NoWindow) {
        resetWindowSystem();
        GTEST_SKIP() << "the X display refused a window";
    }
    ws.setPlacement(w, -1, -1, W + 2, H + 2, placement::Show);

    // Left half red, right half blue, bottom row green.
    std::vector<std::uint32_t> frame(W * H);
    for (int y = 0; y < H; ++y)
        for (int i = 0; i < W; ++i)
            frame[y * W + i] = y == H - 1 ? 0xFF00FF00u : (i < W / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    Message m;
    while (ws.peekMessage(m, NoWindow, 0, 0, peek::Remove))
        ws.dispatchMessage(m);
    platform::window::presentFrame(frame.data(), W, H, W * 4);

    SDL_Window* sdlWindow = findSdlWindow("display check");
    ASSERT_NE(sdlWindow, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(sdlWindow, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    // Reads the window's pixels at the given points (0xRRGGBB each).
    auto readBack = [&](int width, int height, const std::vector<std::pair<int, int>>& points) {
        std::vector<unsigned long> out;
        XErrorHandler old = x.setErrorHandler(countXError);
        x.sync(info.info.x11.display, False);
        XImage* image = x.getImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(width),
                                   unsigned(height), ~0ul, ZPixmap);
        x.sync(info.info.x11.display, False);
        x.setErrorHandler(old);
        if (!image)
            return out;
        for (auto [px, py] : points)
            out.push_back(image->f.get_pixel(image, px, py) & 0xFFFFFF);
        image->f.destroy_image(image);
        return out;
    };
    EXPECT_EQ(readBack(W, H, {{5, 5}, {W - 5, 5}, {5, H - 1}}),
              (std::vector<unsigned long>{0xFF0000, 0x0000FF, 0x00FF00}))
        << "X errors: " << gXErrors;

    // A frame that differs in one rectangle across the halves, said so: that rectangle is sent on,
    // at its place, and the rest stays as shown.
    const Rect changed{W / 2 - 6, 10, W / 2 + 6, 20};
    for (int y = changed.top; y < changed.bottom; ++y)
        for (int i = changed.left; i < changed.right; ++i)
            frame[y * W + i] = 0xFFFFFFFFu;
    const platform::window::FrameAreas areas{changed};
    platform::window::presentFrame(frame.data(), W, H, W * 4, nullptr, &areas);
    EXPECT_EQ(readBack(W, H,
                       {{changed.left, changed.top},
                        {changed.right - 1, changed.bottom - 1},
                        {changed.left - 1, changed.top},
                        {changed.right, changed.bottom - 1},
                        {5, H - 1}}),
              (std::vector<unsigned long>{0xFFFFFF, 0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00}))
        << "X errors: " << gXErrors;

    // Full screen: the frame is scaled onto the display with its aspect ratio, the rest black.
    platform::window::setFullscreen(true);
    while (ws.peekMessage(m, NoWindow, 0, 0, peek::Remove))
        ws.dispatchMessage(m);
    platform::window::presentFrame(frame.data(), W, H, W * 4);
    SDL_Rect bounds{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    const Rect shown = platform::window::fitFrame(bounds.w, bounds.h, W, H);
    const int midY = (shown.top + shown.bottom) / 2;
    std::vector<std::pair<int, int>> points = {{shown.left + shown.width() / 4, midY},
                                               {shown.right - shown.width() / 4, midY}};
    std::vector<unsigned long> want = {0xFF0000, 0x0000FF};
    if (shown.top > 0) {
        points.push_back({bounds.w / 2, shown.top / 2});
        want.push_back(0);
    }
    if (shown.left > 0) {
        points.push_back({shown.left / 2, bounds.h / 2});
        want.push_back(0);
    }
    EXPECT_EQ(readBack(bounds.w, bounds.h, points), want) << "X errors: " << gXErrors;
    // Scaled too, a frame that differs in one rectangle, said so, shows it where it lands and
    // keeps the rest as shown.
    const Rect small{4, 4, 16, 16};
    for (int y = small.top; y < small.bottom; ++y)
        for (int i = small.left; i < small.right; ++i)
            frame[y * W + i] = 0xFF00FF00u;
    const platform::window::FrameAreas smallAreas{small};
    platform::window::presentFrame(frame.data(), W, H, W * 4, nullptr, &smallAreas);
    points.push_back({shown.left + 10 * shown.width() / W, shown.top + 10 * shown.height() / H});
    want.push_back(0x00FF00);
    EXPECT_EQ(readBack(bounds.w, bounds.h, points), want) << "X errors: " << gXErrors;
    // A click in the middle of the screen lands in the middle of the back buffer.
    EXPECT_EQ(platform::window::windowToBackBuffer(shown.left + shown.width() / 2, midY),
              (platform::window::PixelPoint{W / 2, H / 2}));

    ASSERT_TRUE(ws.destroyWindow(w));
    resetWindowSystem();
    platform::selectBackend(platform::Backend::Headless);
}

INSTANTIATE_TEST_SUITE_P(Present, RealDisplay, ::testing::Values("surface", "texture"),
                         [](const auto& info) { return std::string(info.param); });
