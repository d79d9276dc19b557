// Drawing glyphs: pixels through the reference sink, clipping, colour alpha, atlas versions.
#include "platform/gpu/font/DeviceFont.h"
#include "platform/gpu/font/FontRegistry.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform;
using namespace platform::gpu;

namespace {

constexpr Color kPaper = 0xFFF0F0F0;

struct Canvas {
    static constexpr std::int32_t kWidth = 200;
    static constexpr std::int32_t kHeight = 80;
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kWidth * kHeight, kPaper);
    // The sink writes straight into the vector's memory. pixels must be declared first, since
    // members are initialised in that order, and a copied Canvas would still draw into the pixels
    // of the first one.
    PixelBufferSink sink{pixels.data(), kWidth, kHeight, kWidth};

    std::uint32_t at(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * kWidth + x]; }
    // Pixels that differ from the paper: how many inside r, how many outside, and how many dark.
    struct Count {
        int inside = 0;
        int outside = 0;
        int darkInside = 0;
    };
    // A pixel drawn in exactly the paper's colour counts as untouched, so the tests draw in
    // colours that differ from it. Dark pixels are a part of the inside count, not a third group.
    Count changed(const Rect& r) const {
        Count c;
        for (std::int32_t y = 0; y < kHeight; ++y) {
            for (std::int32_t x = 0; x < kWidth; ++x) {
                const std::uint32_t p = at(x, y);
                if (p == kPaper)
                    continue;
                // Right and bottom are exclusive: a rectangle from 20 to 180 covers columns 20 to
                // 179.
                const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                (in ? c.inside : c.outside)++;
                // Red alone serves as brightness, which holds for black text on grey paper; the
                // limit leaves out the lighter edge pixels.
                if (in && redOf(p) < 0x60)
                    ++c.darkInside;
            }
        }
        return c;
    }
};

// A failed creation is reported here but still returns a null pointer, so callers check the font
// before using it.
std::unique_ptr<DeviceFont> arial(std::int32_t height, std::uint32_t quality = 5) {
    FontParams params;
    params.height = height;
    params.quality = quality;
    params.faceName = "Arial";
    std::unique_ptr<DeviceFont> font;
    EXPECT_EQ(DeviceFont::create(FontRegistry::process(), params, font), S_OK);
    return font;
}

TEST(FontDrawTest, DarkTextOnALightBoxShowsInsideItsRectangleOnly) {
    auto font = arial(26);
    ASSERT_TRUE(font);
    struct Case {
        const char* name;
        const char* text;
        Rect rect;
        std::uint32_t format;
    };
    const Case cases[] = {
        {"fits, centred", "Hello", {20, 10, 180, 70}, DT_CENTER | DT_VCENTER},
        {"wider than the box, clipped left and right", "WWWWWWWWWWWWWWWW", {40, 20, 120, 60}, DT_CENTER},
        {"taller than the box, clipped top and bottom", "Hg\nHg\nHg", {30, 30, 170, 50}, DT_VCENTER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        // drawText takes a pointer to a changeable rectangle, so it gets a copy and the count uses
        // the untouched case.
        Rect r = c.rect;
        font->drawText(&canvas.sink, c.text, -1, &r, c.format, 0xFF000000);
        const auto count = canvas.changed(c.rect);
        // Without this lower limit a call that draws nothing would pass the check for pixels
        // outside.
        EXPECT_GT(count.darkInside, 50) << "the glyphs are visible";
        EXPECT_EQ(count.outside, 0) << "nothing is drawn outside the clip rectangle";
    }
}

TEST(FontDrawTest, GlyphsLieInTheMeasuredRectangle) {
    auto font = arial(26);
    ASSERT_TRUE(font);
    Canvas canvas;
    const Rect box{20, 10, 180, 70};
    Rect measured = box;
    // DT_CALCRECT writes the text's extent into the rectangle and needs no sink. The alignment
    // flags equal those of the drawing below; otherwise the measured box would lie elsewhere.
    font->drawText(nullptr, "Hello", -1, &measured, DT_CALCRECT | DT_CENTER | DT_VCENTER, 0);
    Rect r = box;
    font->drawText(&canvas.sink, "Hello", -1, &r, DT_CENTER | DT_VCENTER, 0xFF000000);
    const auto count = canvas.changed(measured);
    EXPECT_GT(count.darkInside, 50);
    EXPECT_EQ(count.outside, 0);
    // The measured box is centred in the given one.
    EXPECT_LE(std::abs((measured.left - box.left) - (box.right - measured.right)), 1);
    // One pixel of difference is allowed because an odd remainder can't be halved: 31 spare rows
    // split into 15 and 16.
    EXPECT_LE(std::abs((measured.top - box.top) - (box.bottom - measured.bottom)), 1);
}

TEST(FontDrawTest, NoClipDrawsBeyondTheRectangle) {
    auto font = arial(26);
    ASSERT_TRUE(font);
    Canvas canvas;
    const Rect box{60, 20, 100, 60};
    Rect r = box;
    font->drawText(&canvas.sink, "WWWWWWWW", -1, &r, DT_CENTER | DT_NOCLIP, 0xFF000000);
    EXPECT_GT(canvas.changed(box).outside, 50);
}

TEST(FontDrawTest, ClipCutsGlyphsToThePixel) {
    // Fixed-metric cells are solid, so the cut is exact: 23 of 50 columns remain.
    auto font = DeviceFont::createFixedMetric(10);
    Canvas canvas;
    Rect r{0, 0, 23, 10};
    font->drawText(&canvas.sink, "abcdefghij", -1, &r, 0, 0xFF000000);
    // Ten characters over 50 columns make cells 5 wide, so the edge at 23 cuts the fifth cell,
    // columns 20 to 24, after three columns.
    for (std::int32_t x = 0; x < 30; ++x)
        EXPECT_EQ(canvas.at(x, 5), x < 23 ? 0xFF000000u : kPaper) << x;
    EXPECT_EQ(canvas.at(5, 10), kPaper);
}

TEST(FontDrawTest, ColourAlphaMultipliesCoverage) {
    struct Case {
        Color color;
        std::uint32_t expected;
    };
    // For 0x80 the paper keeps 240 * (1 - 128 / 255) = 119.5, rounded to 120 or 0x78, and the
    // black text adds nothing.
    const Case cases[] = {
        {0xFF000000, 0xFF000000},
        {0x80000000, 0xFF787878}, // half of 0xF0 remains
        {0x00000000, kPaper},
        {0xFFFF0000, 0xFFFF0000},
    };
    auto font = DeviceFont::createFixedMetric(10);
    for (const auto& c : cases) {
        Canvas canvas;
        Rect r{0, 0, 100, 100};
        font->drawText(&canvas.sink, "a", -1, &r, 0, c.color);
        EXPECT_EQ(canvas.at(2, 2), c.expected) << std::hex << c.color;
    }
}

TEST(FontDrawTest, AtlasVersionChangesOnlyWithNewGlyphsAndResets) {
    auto font = arial(20);
    ASSERT_TRUE(font);
    Canvas canvas;
    Rect r{0, 0, 200, 80};
    font->drawText(&canvas.sink, "abc", -1, &r, 0, 0xFF000000);
    ASSERT_EQ(font->atlas().pageCount(), 1u);
    const auto v1 = font->atlas().page(0).version();
    // The same three letters in another order: the glyphs are already in the atlas, so nothing is
    // written to the page. The next text brings one new letter, d.
    font->drawText(&canvas.sink, "cab", -1, &r, 0, 0xFF000000);
    EXPECT_EQ(font->atlas().page(0).version(), v1) << "known glyphs leave the page as it was";
    font->drawText(&canvas.sink, "abd", -1, &r, 0, 0xFF000000);
    const auto v2 = font->atlas().page(0).version();
    EXPECT_GT(v2, v1);

    // The reset follows the loss, as with a real device. The version must grow past v2 rather than
    // start over, or a holder of an old copy could take it for current.
    EXPECT_EQ(font->onLostDevice(), S_OK);
    EXPECT_EQ(font->onResetDevice(), S_OK);
    EXPECT_GT(font->atlas().page(0).version(), v2) << "texture copies must be made again after a reset";
}

TEST(FontDrawTest, NonAntialiasedQualityHasNoGreyLevels) {
    auto font = arial(20, 3);
    ASSERT_TRUE(font);
    Rect r{0, 0, 200, 80};
    // Measuring alone is enough to put the glyphs into the atlas, so the page can be examined
    // without drawing.
    font->drawText(nullptr, "Rounded shapes", -1, &r, DT_CALCRECT, 0);
    const GlyphAtlasPage& page = font->atlas().page(0);
    int grey = 0;
    int solid = 0;
    for (std::int32_t y = 0; y < page.height(); ++y) {
        for (std::int32_t x = 0; x < page.width(); ++x) {
            const unsigned a = alphaOf(page.pixel(x, y));
            // Each comparison adds 0 or 1. Empty pixels count as neither, and the lower limit on
            // solid ones keeps an empty page from passing.
            grey += a != 0 && a != 255;
            solid += a == 255;
        }
    }
    EXPECT_EQ(grey, 0);
    EXPECT_GT(solid, 100);
}

} // namespace
