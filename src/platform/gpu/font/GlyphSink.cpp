/*
 * Blends atlas glyphs in software into a plain ARGB image. PixelBufferSink::drawGlyph snaps the
 * position down to a whole pixel, skips what lies outside the image or the page, scales the
 * coverage by the text colour's alpha and hands each remaining pixel to blendSourceOver. Results
 * accumulate in the image, so the order of overlapping glyphs matters.
 */
#include "platform/gpu/font/GlyphSink.h"

#include <cmath>

namespace platform::gpu {

namespace {
// Computes a * b / 255, rounded, without a division, for a and b from 0 to 255: 128 and 128 give
// 64, and 255 leaves the other factor unchanged.
inline unsigned mul255(unsigned a, unsigned b) {
    const unsigned t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}
} // namespace

std::uint32_t blendSourceOver(std::uint32_t dst, std::uint32_t src) {
    const unsigned sa = alphaOf(src);
    if (sa == 0)
        return dst;
    if (sa == 255)
        return src;
    const unsigned inv = 255 - sa;
    const unsigned a = sa + mul255(alphaOf(dst), inv);
    const unsigned r = mul255(redOf(src), sa) + mul255(redOf(dst), inv);
    const unsigned g = mul255(greenOf(src), sa) + mul255(greenOf(dst), inv);
    const unsigned b = mul255(blueOf(src), sa) + mul255(blueOf(dst), inv);
    return makeArgb(a > 255 ? 255 : a, r > 255 ? 255 : r, g > 255 ? 255 : g, b > 255 ? 255 : b);
}

PixelBufferSink::PixelBufferSink(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                 std::int32_t pitchPixels)
    : pixels_(pixels), width_(width), height_(height), pitch_(pitchPixels) {}

void PixelBufferSink::drawGlyph(const GlyphAtlasPage& page, const Rect& src, float x, float y, Color color) {
    if (pixels_ == nullptr)
        return;
    // NaN would pass the range test below, since its comparisons are all false, and then reach an
    // undefined conversion to integer.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    // Wholly outside the image (this also keeps the conversions below in range).
    if (fx >= width_ || fy >= height_ || fx + src.width() <= 0 || fy + src.height() <= 0)
        return;
    const std::int32_t dx0 = static_cast<std::int32_t>(fx);
    const std::int32_t dy0 = static_cast<std::int32_t>(fy);
    const unsigned colorAlpha = alphaOf(color);
    for (std::int32_t sy = src.top; sy < src.bottom; ++sy) {
        const std::int32_t dy = dy0 + (sy - src.top);
        if (sy < 0 || sy >= page.height() || dy < 0 || dy >= height_)
            continue;
        // Formed only once dy is known not to be negative, because the cast to size_t would turn
        // -1 into a huge offset.
        std::uint32_t* row = pixels_ + std::size_t(dy) * std::size_t(pitch_);
        for (std::int32_t sx = src.left; sx < src.right; ++sx) {
            const std::int32_t dx = dx0 + (sx - src.left);
            if (sx < 0 || sx >= page.width() || dx < 0 || dx >= width_)
                continue;
            // Only the page's alpha is used; the RGB comes from color.
            const unsigned coverage = alphaOf(page.pixel(sx, sy));
            const unsigned a = mul255(coverage, colorAlpha);
            if (a == 0)
                continue;
            row[dx] = blendSourceOver(row[dx], (color & 0x00FFFFFFu) | (std::uint32_t(a) << 24));
        }
    }
}

} // namespace platform::gpu
