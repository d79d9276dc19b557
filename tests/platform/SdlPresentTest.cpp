// Choosing how the SDL backend presents: the override's values, the software renderer names and
// the window surfaces a frame can be drawn straight into.
#include "platform/backend/sdl/SdlPresent.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

using platform::sdl::PresentPath;

// Letter case is ignored, but the word must match as a whole: a trailing space is enough to make
// it unknown. Unknown, empty and unset values give nullopt, not an error.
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

// The telling word may stand anywhere in the string, as "swrast" does at the end of its name. An
// empty or null name counts as not software.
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

// A direct surface needs the frame's exact size, its red, green and blue in the same bits, and
// rows without padding. Whether the format has alpha does not matter.
TEST(SdlPresent, FramesAreDrawnStraightIntoSurfacesOfTheirSizeAndLayoutOnly) {
    constexpr int W = 64, H = 48;
    // Sized for the widest case, 72 pixels by 48 rows. The surfaces only borrow this memory, so it
    // must outlive them, and freeing a surface leaves it alone.
    std::vector<std::uint32_t> memory(std::size_t(W + 8) * H);
    struct Case {
        const char* what;
        Uint32 format;
        // The pitch is counted in units of four bytes whatever the format: the 16-bit case passes
        // W / 2 = 32, which gives 128 bytes for 64 pixels of two bytes.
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

/// A frame of random pixels, and the same with a few rectangles of it changed.
struct FramePair {
    int width, height;
    // Rows are packed, width pixels apart. The two frames are equal outside the changed
    // rectangles.
    std::vector<std::uint32_t> before, after;
    // In frame pixels, with right and bottom exclusive.
    std::vector<platform::Rect> changed;
};

// The seed makes the pixels the same on every run. Rectangles are not clipped, so they must lie
// inside the frame.
FramePair framePair(int width, int height, std::vector<platform::Rect> changed, unsigned seed) {
    FramePair f{width, height, {}, {}, std::move(changed)};
    std::mt19937 random(seed);
    f.before.resize(std::size_t(width) * std::size_t(height));
    for (auto& p : f.before)
        p = std::uint32_t(random());
    f.after = f.before;
    // The parameter was moved into f above and may be empty by now, so the loop goes over
    // f.changed.
    for (const platform::Rect& r : f.changed)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                f.after[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint32_t(random());
    return f;
}

/// The surface's pixels (our layout), rows packed.
std::vector<std::uint32_t> pixelsOf(const SDL_Surface* s) {
    std::vector<std::uint32_t> out(std::size_t(s->w) * std::size_t(s->h));
    // A surface's pitch may be wider than its pixels. Copying row by row keeps the padding, whose
    // content means nothing, out of the comparisons. Four bytes a pixel are assumed, so this
    // serves 32-bit surfaces only.
    for (int y = 0; y < s->h; ++y)
        std::memcpy(out.data() + std::size_t(y) * std::size_t(s->w),
                    static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * s->pitch,
                    std::size_t(s->w) * 4);
    return out;
}

// Under scaling a changed texel also reaches pixels that blend it with its neighbours. At 64 to 96
// pixels, texel 10 covers 15 to 16.5, but pixel 14 samples at 14.5 / 1.5 - 0.5 = 9.17 and takes a
// sixth of it. An update that only scaled the rectangle would leave that pixel stale.
TEST(SdlPresent, AFrameSentInItsChangedRectanglesLeavesTheSurfaceAsSendingItWhole) {
    struct Case {
        const char* what;
        int frameW, frameH, surfaceW, surfaceH;
        // Where the frame goes on the surface; what lies outside it are the bars.
        SDL_Rect dst;
        Uint32 format;
        std::vector<platform::Rect> changed;
    } cases[] = {
        {"1:1", 64, 48, 64, 48, {0, 0, 64, 48}, SDL_PIXELFORMAT_ARGB8888, {{3, 4, 20, 9}, {40, 30, 64, 48}}},
        {"1:1 into another layout", 64, 48, 64, 48, {0, 0, 64, 48}, SDL_PIXELFORMAT_ABGR8888, {{0, 0, 5, 5}}},
        {"magnified, bars left and right",
         64,
         48,
         120,
         72,
         {12, 0, 96, 72},
         SDL_PIXELFORMAT_ARGB8888,
         {{0, 0, 1, 1}, {10, 10, 11, 30}, {63, 47, 64, 48}}},
        {"magnified by a whole factor",
         32,
         24,
         64,
         48,
         {0, 0, 64, 48},
         SDL_PIXELFORMAT_RGB888,
         {{5, 5, 9, 6}, {31, 0, 32, 24}}},
        {"minified, bars above and below",
         96,
         64,
         60,
         50,
         {0, 5, 60, 40},
         SDL_PIXELFORMAT_ARGB8888,
         {{1, 1, 2, 2}, {50, 20, 96, 30}, {0, 63, 96, 64}}},
    };
    for (const Case& c : cases) {
        // The seed comes from the case's own numbers, so a failing case can be repeated with the
        // same pixels.
        const FramePair f = framePair(c.frameW, c.frameH, c.changed, unsigned(c.surfaceW * 7 + c.dst.x));
        SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, c.surfaceW, c.surfaceH, 32, c.format);
        SDL_Surface* parts = SDL_CreateRGBSurfaceWithFormat(0, c.surfaceW, c.surfaceH, 32, c.format);
        ASSERT_TRUE(whole && parts) << SDL_GetError();
        const int pitch = c.frameW * 4;
        // The old frame must be there in full first, because the next call sends only the
        // differences and relies on the rest.
        platform::sdl::drawFrameIntoSurface(parts, f.before.data(), c.frameW, c.frameH, pitch, c.dst);
        // The rectangles passed in are in frame pixels; those returned are in surface pixels, with
        // the offset of dst included.
        const auto written = platform::sdl::drawFrameIntoSurface(parts, f.after.data(), c.frameW, c.frameH,
                                                                 pitch, c.dst, &f.changed);
        platform::sdl::drawFrameIntoSurface(whole, f.after.data(), c.frameW, c.frameH, pitch, c.dst);
        EXPECT_TRUE(pixelsOf(whole) == pixelsOf(parts)) << c.what;
        // Only a part of the surface was written, and no pixel outside what it wrote changed.
        std::int64_t pixels = 0;
        // Overlapping rectangles are counted twice, so the sum can only overstate the area
        // written.
        for (const SDL_Rect& r : written)
            pixels += std::int64_t(r.w) * r.h;
        EXPECT_LT(pixels, std::int64_t(c.surfaceW) * c.surfaceH / 2) << c.what;
        // The equality above would hold even if the returned list left out a rectangle that was
        // drawn. Comparing the old and new frames, both drawn whole, finds the pixels that really
        // differ, and these must lie in the list.
        SDL_Surface* old = SDL_CreateRGBSurfaceWithFormat(0, c.surfaceW, c.surfaceH, 32, c.format);
        platform::sdl::drawFrameIntoSurface(old, f.before.data(), c.frameW, c.frameH, pitch, c.dst);
        const auto a = pixelsOf(old), b = pixelsOf(whole);
        for (int y = 0; y < c.surfaceH; ++y)
            for (int x = 0; x < c.surfaceW; ++x) {
                const SDL_Point p{x, y};
                // SDL_PointInRect leaves out the right and bottom edges, so a pixel just past a
                // rectangle does not count as written.
                const bool inWritten = std::any_of(written.begin(), written.end(), [&](const SDL_Rect& r) {
                    return SDL_PointInRect(&p, &r);
                });
                if (!inWritten && a[std::size_t(y) * std::size_t(c.surfaceW) + std::size_t(x)] !=
                                      b[std::size_t(y) * std::size_t(c.surfaceW) + std::size_t(x)])
                    ADD_FAILURE() << c.what << ": (" << x << ", " << y
                                  << ") changed outside what was written";
            }
        SDL_FreeSurface(old);
        SDL_FreeSurface(whole);
        SDL_FreeSurface(parts);
    }
}

TEST(SdlPresent, ScaledFramesAreFilteredBilinearlyWithTheEdgesClamped) {
    // A frame of two texels, black and white, shown four times as large across and down, and six times
    // across (the four-at-a-time code and the one-at-a-time rest): the pixel centres line
    // up, so the outer quarters keep the edge texels and the middle ramps between them.
    struct Case {
        const char* what;
        int frameW, frameH, surfaceW, surfaceH;
    } cases[] = {{"across", 2, 1, 8, 1}, {"down", 1, 2, 1, 8}, {"across, twelve", 2, 1, 12, 1}};
    // Read as two texels across or two down, depending on the case; the pitch passed is 8 or 4
    // bytes to match.
    const std::vector<std::uint32_t> frame = {0xFF000000u, 0xFFFFFFFFu};
    for (const Case& c : cases) {
        SDL_Surface* s =
            SDL_CreateRGBSurfaceWithFormat(0, c.surfaceW, c.surfaceH, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(s, nullptr);
        platform::sdl::drawFrameIntoSurface(s, frame.data(), c.frameW, c.frameH, c.frameW * 4,
                                            SDL_Rect{0, 0, c.surfaceW, c.surfaceH});
        const auto px = pixelsOf(s);
        // Pixel i of eight samples at (i + 0.5) / 4 - 0.5. Pixel 2 gives 0.125, and 255 times that
        // is 31.9, cut to 0x1F; pixel 1 gives -0.125, which is clamped to the first texel. In
        // twelve, pixel 3 gives 0.083, or 21 whole parts of 256, and 255 * 21 / 256 is cut to 20,
        // 0x14. Rounding the weight or the result differently would change these values.
        const std::vector<std::uint32_t> blue =
            c.surfaceW == 12 ? std::vector<std::uint32_t>{0x00, 0x00, 0x00, 0x14, 0x3F, 0x69,
                                                          0x94, 0xBF, 0xE9, 0xFF, 0xFF, 0xFF}
                             : std::vector<std::uint32_t>{0x00, 0x00, 0x1F, 0x5F, 0x9F, 0xDF, 0xFF, 0xFF};
        ASSERT_EQ(px.size(), blue.size()) << c.what;
        // One channel is enough, as black and white have equal red, green and blue.
        for (std::size_t i = 0; i < px.size(); ++i)
            EXPECT_EQ(px[i] & 0xFF, blue[i]) << c.what << ", pixel " << i;
        SDL_FreeSurface(s);
    }
}

} // namespace
