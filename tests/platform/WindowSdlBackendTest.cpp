// The real backend on SDL's dummy video driver: native windows exist, events pushed into SDL's
// queue come out as messages for the right window, metrics come from the display.
#include "platform/backend/Backend.h"
#include "platform/window/WindowSystem.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace platform::window;

namespace {

class SdlBackend : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend(platform::Backend::Sdl);
        resetWindowSystem();
        ASSERT_TRUE(
            ws().registerClass({"SDLTEST", classStyle::DoubleClicks,
                                [](WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
                                    return windowSystem().defaultProcedure(w, m, wp, lp);
                                }}));
        window = ws().createWindow("SDLTEST", "sdl backend check", style::Border, -1, -1, 322, 242);
        if (window == NoWindow)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        ws().setPlacement(window, -1, -1, 322, 242, placement::Show);
        sdlWindow = findWindow();
        ASSERT_NE(sdlWindow, nullptr);
        Message m;
        while (ws().peekMessage(m, NoWindow, 0, 0, peek::Remove)) {
        }
    }
    void TearDown() override {
        resetWindowSystem();
        platform::selectBackend(platform::Backend::Headless);
    }
    static WindowSystem& ws() { return windowSystem(); }
    static SDL_Window* findWindow() {
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id);
                w && std::string(SDL_GetWindowTitle(w)) == "sdl backend check")
                return w;
        return nullptr;
    }
    void pushWindowEvent(std::uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdlWindow);
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    testsupport::ScopedEnv driver{"SDL_VIDEODRIVER", "dummy"};
    WindowHandle window{};
    SDL_Window* sdlWindow = nullptr;
};

} // namespace

TEST_F(SdlBackend, PushedEventsBecomeMessagesOfTheirWindow) {
    EXPECT_EQ(ws().clientRect(window), (platform::Rect{0, 0, 320, 240}));
    int w = 0, h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    for (int x : {10, 20, 30}) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(sdlWindow);
        e.motion.x = x;
        e.motion.y = 500; // below the window while a button is held
        SDL_PushEvent(&e);
    }
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);

    Message m;
    ASSERT_EQ(ws().getMessage(m, NoWindow, 0, 0), 1);
    EXPECT_EQ(m.window, window);
    EXPECT_EQ(m.message, msg::MouseMove);
    EXPECT_EQ(m.lParam, packPoint(30, 239));
    ASSERT_EQ(ws().getMessage(m, NoWindow, 0, 0), 1);
    EXPECT_EQ(m.message, msg::Close);
    ws().dispatchMessage(m);
    EXPECT_FALSE(ws().isWindow(window));
    EXPECT_EQ(findWindow(), nullptr); // the native window went with it
}

TEST_F(SdlBackend, MetricsComeFromTheDisplay) {
    SDL_DisplayMode mode{};
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    EXPECT_EQ(ws().systemMetric(metric::ScreenWidth), mode.w);
    EXPECT_EQ(ws().systemMetric(metric::ScreenHeight), mode.h);
    EXPECT_EQ(ws().systemMetric(metric::FullScreenClientWidth), usable.w);
    EXPECT_EQ(ws().systemMetric(metric::FullScreenClientHeight), usable.h - TitleBarHeight);
    EXPECT_EQ(ws().systemMetric(metric::SwapButton), 0);
}
