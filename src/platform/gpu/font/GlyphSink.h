#pragma once
// Where a device font puts its glyphs. The sprite batch implements GlyphSink to draw glyphs as
// textured quads in submission order; PixelBufferSink blends them straight into an ARGB image.
#include "platform/base/Types.h"
#include "platform/gpu/font/GlyphAtlas.h"

#include <cstdint>

namespace platform::gpu {

/// Receives the glyphs of one text draw, in drawing order.
class GlyphSink {
public:
    virtual ~GlyphSink() = default;
    /// Draws the part src of page with its top-left corner at (x, y), modulated by color: the
    /// result is color's RGB with alpha = coverage x color's alpha / 255, blended over what is
    /// there. src is already cut to the text's clip rectangle, so the sink need not clip to it.
    /// x and y are whole pixels. The page stays valid and unchanged until the font's next call.
    virtual void drawGlyph(const GlyphAtlasPage& page, const Rect& src, float x, float y, Color color) = 0;
};

/// A GlyphSink that blends glyphs (source over) into a caller-owned ARGB image; for tests and
/// headless checks. The image must outlive the sink; parts outside the image are skipped.
class PixelBufferSink : public GlyphSink {
public:
    /// pixels: width x height pixels, pitchPixels apart from row to row.
    PixelBufferSink(std::uint32_t* pixels, std::int32_t width, std::int32_t height, std::int32_t pitchPixels);

    void drawGlyph(const GlyphAtlasPage& page, const Rect& src, float x, float y, Color color) override;

private:
    std::uint32_t* pixels_ = nullptr;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t pitch_ = 0;
};

/// Blends src over dst with src's alpha (both 0xAARRGGBB, results rounded).
std::uint32_t blendSourceOver(std::uint32_t dst, std::uint32_t src);

} // namespace platform::gpu
