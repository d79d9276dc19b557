// Choosing how the SDL backend presents: the override's values, the software renderer names and
// the window surfaces a frame can be drawn straight into.
#include "platform/backend/sdl/SdlPresent.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::sdl::PresentPath;

TEST(SdlPresent, OverrideNamesAPathOrLeavesTheChoiceToTheMachine) {
    struct Case {
        const char* value;
        std::optional<PresentPath> want;
    } cases[] = {
        {"surface", PresentPath::Surface},
        {"TEXTURE", PresentPath::Texture},
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"gpu", std::nullopt},
        {"surface ", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::sdl::presentPathOverride(c.value), c.want) << (c.value ? c.value : "(unset)");
}

TEST(SdlPresent, SoftwareOpenGlRasterisersAreRecognisedByTheirNames) {
    struct Case {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Example GPU 3000 (0x1234)", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::sdl::isSoftwareGlRenderer(c.renderer), c.software)
            << (c.renderer ? c.renderer : "");
}

TEST(SdlPresent, FramesAreDrawnStraightIntoSurfacesOfTheirSizeAndLayoutOnly) {
    constexpr int W = 64, H = 48;
    std::vector<std::uint32_t> memory(std::size_t(W + 8) * H);
    struct Case {
        const char* what;
        Uint32 format;
        int width, height, pitchPixels;
        bool direct;
    } cases[] = {
        {"our layout", SDL_PIXELFORMAT_ARGB8888, W, H, W, true},
        {"our layout, alpha ignored", SDL_PIXELFORMAT_RGB888, W, H, W, true},
        {"red and blue swapped", SDL_PIXELFORMAT_ABGR8888, W, H, W, false},
        {"16 bits a pixel", SDL_PIXELFORMAT_RGB565, W, H, W / 2, false},
        {"padded rows", SDL_PIXELFORMAT_ARGB8888, W, H, W + 8, false},
        {"wider", SDL_PIXELFORMAT_ARGB8888, W + 8, H, W + 8, false},
        {"shorter", SDL_PIXELFORMAT_ARGB8888, W, H - 1, W, false},
    };
    for (const Case& c : cases) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            memory.data(), c.width, c.height, SDL_BITSPERPIXEL(c.format), c.pitchPixels * 4, c.format);
        ASSERT_NE(s, nullptr) << c.what << ": " << SDL_GetError();
        EXPECT_EQ(platform::sdl::takesFrameDirectly(s, W, H), c.direct) << c.what;
        SDL_FreeSurface(s);
    }
    EXPECT_FALSE(platform::sdl::takesFrameDirectly(nullptr, W, H));
}

} // namespace
