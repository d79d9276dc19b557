// The device on the SDL backend with the dummy video driver, whose window surfaces have the back
// buffer's layout: the frame is drawn in the window's own memory, and what reads or writes the
// back buffer directly, a resize and a fill still see and show the frame last drawn. A frame the
// window still shows is not sent to it again until the window system reports it lost.
#include "platform/backend/Backend.h"
#include "platform/gpu/Device.h"
#include "platform/window/WindowSystem.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace platform::gpu;
using namespace platform::window;

namespace {

SDL_Window* findWindow(const char* title) {
    for (Uint32 id = 1; id < 64; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id); w && std::string(SDL_GetWindowTitle(w)) == title)
            return w;
    return nullptr;
}

/// The colour (0xRRGGBB) the window shows at the middle: what its renderer drew, or else its
/// surface.
std::uint32_t shownMiddle(SDL_Window* window) {
    if (SDL_Renderer* renderer = SDL_GetRenderer(window)) {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer, &w, &h);
        const SDL_Rect middle{w / 2, h / 2, 1, 1};
        std::uint32_t pixel = 0;
        if (SDL_RenderReadPixels(renderer, &middle, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0)
            return 0xDEAD00u;
        return pixel & 0xFFFFFFu;
    }
    SDL_Surface* s = SDL_GetWindowSurface(window);
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(s->h / 2) * s->pitch;
    return reinterpret_cast<const std::uint32_t*>(row)[s->w / 2] & 0xFFFFFFu;
}

/// The back buffer's first pixel, read through a lock as a screenshot does.
std::uint32_t lockedFirstPixel(Device& device) {
    Surface* back = nullptr;
    EXPECT_EQ(device.getBackBuffer(0, 0, &back), S_OK);
    LockedRect locked;
    EXPECT_EQ(back->lockRect(locked, nullptr, 0), S_OK);
    const std::uint32_t pixel = *static_cast<const std::uint32_t*>(locked.bits) & 0xFFFFFFu;
    back->unlockRect();
    back->release();
    return pixel;
}

/// A shown window of 64 x 48 inside its border on the SDL backend with the dummy video driver,
/// frames reaching it by presentPath(), and a windowed device that draws into it; the
/// headless backend is selected again afterwards. Skipped where SDL has no video.
class DummyWindow : public ::testing::Test {
protected:
    static constexpr int W = 64, H = 48;

    virtual const char* presentPath() const { return "surface"; }

    void SetUp() override {
        driver_.emplace("SDL_VIDEODRIVER", "dummy");
        path_.emplace("DW_PRESENT", presentPath());
        platform::selectBackend(platform::Backend::Sdl);
        resetWindowSystem();
        WindowSystem& ws = windowSystem();
        ASSERT_TRUE(
            ws.registerClass({"DUMMYTEST", 0,
                              [](WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
                                  return windowSystem().defaultProcedure(w, m, wp, lp);
                              },
                              nullptr}));
        // Each test's own title, so that the window found is this test's.
        const std::string title = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        window = ws.createWindow("DUMMYTEST", title, style::Border, -1, -1, W + 2, H + 2);
        if (window == NoWindow)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        ws.setPlacement(window, -1, -1, W + 2, H + 2, placement::Show);
        sdlWindow = findWindow(title.c_str());
        ASSERT_NE(sdlWindow, nullptr);
        std::unique_ptr<Adapter> adapter = Adapter::create();
        ASSERT_TRUE(adapter);
        PresentParameters pp;
        pp.backBufferWidth = W;
        pp.backBufferHeight = H;
        pp.backBufferFormat = Format::X8R8G8B8;
        pp.windowed = true;
        ASSERT_EQ(adapter->createDevice(nullptr, kCreateHardwareVertexProcessing, pp, device), S_OK);
    }

    void TearDown() override {
        device.reset();
        resetWindowSystem();
        platform::selectBackend(platform::Backend::Headless);
    }

    WindowHandle window = NoWindow;
    SDL_Window* sdlWindow = nullptr;
    std::unique_ptr<Device> device;

private:
    std::optional<testsupport::ScopedEnv> driver_, path_;
};

class GpuWindowMemory : public DummyWindow {};

TEST_F(GpuWindowMemory, BackBufferDrawnInTheWindowIsReadResizedAndFilledAsItsOwn) {
    WindowSystem& ws = windowSystem();
    ASSERT_EQ(device->clear(0, nullptr, kClearTarget, 0xFF112233u, 1.0f, 0), S_OK);
    ASSERT_EQ(device->present(), S_OK);
    EXPECT_EQ(shownMiddle(sdlWindow), 0x112233u);
    EXPECT_EQ(lockedFirstPixel(*device), 0x112233u);

    // Drawn again after the read, then the window changes size before the frame is shown.
    ASSERT_EQ(device->clear(0, nullptr, kClearTarget, 0xFF445566u, 1.0f, 0), S_OK);
    ws.setPlacement(window, -1, -1, 2 * W + 2, 2 * H + 2, placement::Show);
    ASSERT_EQ(device->present(), S_OK);
    EXPECT_EQ(SDL_GetWindowSurface(sdlWindow)->w, 2 * W);
    EXPECT_EQ(shownMiddle(sdlWindow), 0x445566u);
    EXPECT_EQ(lockedFirstPixel(*device), 0x445566u);

    ws.setPlacement(window, -1, -1, W + 2, H + 2, placement::Show);
    ASSERT_EQ(device->clear(0, nullptr, kClearTarget, 0xFF778899u, 1.0f, 0), S_OK);
    ASSERT_EQ(device->present(), S_OK);
    Surface* back = nullptr;
    ASSERT_EQ(device->getBackBuffer(0, 0, &back), S_OK);
    const platform::Rect corner{0, 0, 1, 1};
    ASSERT_EQ(device->colorFill(back, &corner, 0xFFAABBCCu), S_OK);
    back->release();
    ASSERT_EQ(device->present(), S_OK);
    EXPECT_EQ(shownMiddle(sdlWindow), 0x778899u) << "the fill keeps the frame drawn before it";
    EXPECT_EQ(lockedFirstPixel(*device), 0xAABBCCu);
}

// On each present path: a still frame is not sent to the window again, SDL's expose makes the
// next present send it, and a changed frame is sent and shown.
class GpuStillFrame : public DummyWindow, public ::testing::WithParamInterface<const char*> {
protected:
    const char* presentPath() const override { return GetParam(); }
    void SetUp() override {
        reuseWas_ = setFrameReuse(true);
        DummyWindow::SetUp();
    }
    void TearDown() override {
        DummyWindow::TearDown();
        setFrameReuse(reuseWas_);
    }

private:
    bool reuseWas_ = true;
};

TEST_P(GpuStillFrame, IsSentOnceAndAgainAfterAnExpose) {
    WindowSystem& ws = windowSystem();
    auto pumpMessages = [&] {
        Message m;
        while (ws.peekMessage(m, NoWindow, 0, 0, peek::Remove))
            ws.dispatchMessage(m);
    };
    pumpMessages(); // what showing the window brought
    ASSERT_EQ(device->clear(0, nullptr, kClearTarget, 0xFF112233u, 1.0f, 0), S_OK);
    ASSERT_EQ(device->present(), S_OK);
    const std::uint64_t first = ws.framesSent();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(device->clear(0, nullptr, kClearTarget, 0xFF112233u, 1.0f, 0), S_OK);
        ASSERT_EQ(device->present(), S_OK);
    }
    EXPECT_EQ(ws.framesSent(), first) << "a still frame is not sent again";

    SDL_Event expose{};
    expose.type = SDL_WINDOWEVENT;
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    expose.window.windowID = SDL_GetWindowID(sdlWindow);
    ASSERT_EQ(SDL_PushEvent(&expose), 1);
    pumpMessages();
    ASSERT_EQ(device->present(), S_OK);
    EXPECT_EQ(ws.framesSent(), first + 1) << "an expose sends the kept frame again";
    EXPECT_EQ(shownMiddle(sdlWindow), 0x112233u);
    ASSERT_EQ(device->present(), S_OK);
    EXPECT_EQ(ws.framesSent(), first + 1);

    ASSERT_EQ(device->clear(0, nullptr, kClearTarget, 0xFF445566u, 1.0f, 0), S_OK);
    ASSERT_EQ(device->present(), S_OK);
    EXPECT_EQ(ws.framesSent(), first + 2) << "a changed frame is sent";
    EXPECT_EQ(shownMiddle(sdlWindow), 0x445566u);

    // A band across the middle redrawn alone: only its rows are sent on, and shown.
    const platform::Rect band{2, H / 2 - 2, W - 2, H / 2 + 2};
    for (const std::uint32_t colour : {0xFF778899u, 0xFFAABBCCu}) {
        ASSERT_EQ(device->clear(0, nullptr, kClearTarget, 0xFF445566u, 1.0f, 0), S_OK);
        ASSERT_EQ(device->clear(1, &band, kClearTarget, colour, 1.0f, 0), S_OK);
        ASSERT_EQ(device->present(), S_OK);
        EXPECT_EQ(shownMiddle(sdlWindow), colour & 0xFFFFFFu);
    }
    EXPECT_EQ(ws.framesSent(), first + 4);
}

INSTANTIATE_TEST_SUITE_P(Present, GpuStillFrame, ::testing::Values("surface", "texture"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
