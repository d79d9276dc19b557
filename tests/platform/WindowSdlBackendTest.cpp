// The real backend on SDL's dummy video driver: native windows exist, events pushed into SDL's
// queue come out as messages for the right window, metrics come from the display.
#include "platform/backend/Backend.h"
#include "platform/window/Display.h"
#include "platform/window/WindowSystem.h"
#include "support/TestSupport.h"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::window;

namespace {

// Runs on a real SDL video backend without needing a screen. The two environment members are built
// with the fixture object, so both variables are set before SetUp selects the backend, and they
// outlive TearDown. TearDown also runs after a skip or a failed assertion in SetUp, so the tests
// that follow find the headless backend again.
class SdlBackend : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend(platform::Backend::Sdl);
        resetWindowSystem();
        ASSERT_TRUE(
            ws().registerClass({"SDLTEST", classStyle::DoubleClicks,
                                [](WindowHandle w, std::uint32_t m, std::uintptr_t wp, std::intptr_t lp) {
                                    return windowSystem().defaultProcedure(w, m, wp, lp);
                                },
                                nullptr}));
        // The border style adds one pixel on each side, so an outer size of 322 x 242 gives a
        // client area of 320 x 240, and the position -1, -1 puts that area at 0, 0.
        window = ws().createWindow("SDLTEST", "sdl backend check", style::Border, -1, -1, 322, 242);
        if (window == NoWindow)
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        ws().setPlacement(window, -1, -1, 322, 242, placement::Show);
        sdlWindow = findWindow();
        ASSERT_NE(sdlWindow, nullptr);
        // Showing the window may leave messages behind; they are taken here so that the first one
        // a test reads comes from its own events.
        Message m;
        while (ws().peekMessage(m, NoWindow, 0, 0, peek::Remove)) {
        }
    }
    void TearDown() override {
        resetWindowSystem();
        platform::selectBackend(platform::Backend::Headless);
    }
    static WindowSystem& ws() { return windowSystem(); }
    // The window system's handle is not an SDL id, so the native window is searched for by the
    // title given in SetUp; the two texts must stay the same. SDL answers an unused id with null,
    // which is tested before the title is read.
    static SDL_Window* findWindow() {
        for (Uint32 id = 1; id < 64; ++id)
            if (SDL_Window* w = SDL_GetWindowFromID(id);
                w && std::string(SDL_GetWindowTitle(w)) == "sdl backend check")
                return w;
        return nullptr;
    }
    // SDL copies the event into its queue, so the local may go out of scope. The native window
    // must still exist, since its id is read here.
    void pushWindowEvent(std::uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(sdlWindow);
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    testsupport::ScopedEnv driver{"SDL_VIDEODRIVER", "dummy"};
    testsupport::ScopedEnv path{"DW_PRESENT", "surface"};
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

    // Three moves go in and one message is expected: the last x, 30, with y = 500 pulled back to
    // 239, the bottom row of a 240 pixel high client area.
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
    // The class procedure passes the close to the default handling, which destroys the window.
    // From here sdlWindow points to nothing usable, so the check below searches by title again.
    ws().dispatchMessage(m);
    EXPECT_FALSE(ws().isWindow(window));
    EXPECT_EQ(findWindow(), nullptr); // the native window went with it
}

TEST_F(SdlBackend, MetricsComeFromTheDisplay) {
    // The expected values are read from SDL itself, so the test holds for whatever desktop size
    // the driver reports.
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

// A frame drawn in the window's memory is shown from there, and that memory is handed back with
// the frame in it before it can go: the window is resized between frames, or another picture is
// shown in the window.
TEST_F(SdlBackend, LentWindowMemoryIsShownInPlaceAndHandedBackWithItsFrame) {
    constexpr int W = 320, H = 240;
    // Plays the owner of a frame: home is its own storage, lent the window memory it draws into.
    // The callback keeps a pointer to this object, so it has to stay in place while memory is
    // lent.
    struct Borrower {
        std::vector<std::uint32_t> home = std::vector<std::uint32_t>(std::size_t(W) * H);
        std::uint32_t* lent = nullptr;
        int reclaimed = 0;
        bool intact = false;
        FrameReclaim reclaim() {
            return [this](bool ok) -> const std::uint32_t* {
                ++reclaimed;
                intact = ok;
                // The copy must come before lent is cleared, and it runs over home.size() pixels,
                // so home has to be as large as the lent frame.
                if (ok)
                    std::copy(lent, lent + home.size(), home.begin());
                lent = nullptr;
                return home.data();
            };
        }
    } b;
    EXPECT_EQ(lendFrameMemory(W / 2, H, b.reclaim()), nullptr) << "a frame the window shows scaled";
    b.lent = lendFrameMemory(W, H, b.reclaim());
    ASSERT_NE(b.lent, nullptr);
    // Gives neighbouring pixels different colours, so a shifted or partial copy is noticed: pixel
    // 0 is 0xFF000000, pixel 1 is 0xFF9E3779.
    for (std::size_t i = 0; i < b.home.size(); ++i)
        b.lent[i] = 0xFF000000u | std::uint32_t(i * 2654435761u >> 8);
    const std::vector<std::uint32_t> drawn(b.lent, b.lent + b.home.size());
    for (int frame = 0; frame < 2; ++frame) {
        presentFrame(b.lent, W, H, W * 4);
        // Equal addresses prove that the frame was shown without a copy, on the second frame as
        // well as the first.
        ASSERT_EQ(SDL_GetWindowSurface(sdlWindow)->pixels, b.lent);
    }
    EXPECT_EQ(b.reclaimed, 0);

    ws().setPlacement(window, -1, -1, W + 82, H + 62, placement::Show);
    std::uint32_t* const lent = b.lent;
    // The borrower still passes the pointer it was lent. By the time the call returns the reclaim
    // has run once, and home equals the copy saved before the resize.
    presentFrame(lent, W, H, W * 4);
    EXPECT_EQ(b.reclaimed, 1);
    EXPECT_TRUE(b.intact);
    EXPECT_EQ(b.home, drawn);
    SDL_Surface* resized = SDL_GetWindowSurface(sdlWindow);
    ASSERT_EQ(resized->w, W + 80);
    // The frame went on the screen from where it was handed back: scaled, its first pixel in the
    // corner.
    EXPECT_EQ(static_cast<const std::uint32_t*>(resized->pixels)[0] & 0xFFFFFFu, drawn[0] & 0xFFFFFFu);

    b.lent = lendFrameMemory(W + 80, H + 60, b.reclaim());
    ASSERT_NE(b.lent, nullptr);
    // The second loan is 400 x 300, so home grows before the next reclaim copies into it.
    b.home.resize(std::size_t(W + 80) * (H + 60));
    std::fill(b.lent, b.lent + b.home.size(), 0xFF336699u);
    std::vector<std::uint32_t> other(b.home.size(), 0xFF000000u);
    presentFrame(other.data(), W + 80, H + 60, (W + 80) * 4);
    EXPECT_EQ(b.reclaimed, 2);
    EXPECT_TRUE(b.intact);
    EXPECT_EQ(b.home.front(), 0xFF336699u) << "handed back before the other picture replaced it";
}
