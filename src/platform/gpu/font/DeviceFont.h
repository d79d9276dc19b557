#pragma once
// A device font: glyphs of one face at one size, cached in an atlas, and text drawing of cp1252
// text into a rectangle with the text-format flags of TextFormat.h.
#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/gpu/font/FontRegistry.h"
#include "platform/gpu/font/GlyphAtlas.h"
#include "platform/gpu/font/GlyphSink.h"
#include "platform/gpu/font/TextFormat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::gpu {

/// What a device font is created from, in the order a caller names the values.
struct FontParams {
    /// > 0: the cell height (ascent + descent), which is also the line height. < 0: the character
    /// height (the em size). 0: a default height of 16 pixels. The magnitude is limited to 2048.
    std::int32_t height = 0;
    /// Average character width in pixels; 0 keeps the face's own proportions.
    std::uint32_t width = 0;
    /// 100..900; 600 or more is bold (synthesised when the face has no bold style).
    std::uint32_t weight = 400;
    /// Kept for the caller; glyph pages have one level.
    std::uint32_t mipLevels = 1;
    /// Synthesised by a shear when the face has no italic style.
    bool italic = false;
    /// Kept for the caller; glyphs are looked up by Unicode code point.
    std::uint32_t charSet = 1;
    /// Kept for the caller.
    std::uint32_t outputPrecision = 0;
    /// 3 (non-antialiased) renders glyphs without grey levels; every other value antialiases.
    std::uint32_t quality = 0;
    /// Fixed pitch and family bits: the generic family used when the face name is unknown.
    std::uint32_t pitchAndFamily = 0;
    /// The family name (cp1252); empty takes the generic family.
    std::string faceName;
};

/// Vertical and horizontal measures of a device font, in pixels.
struct FontMetrics {
    std::int32_t height = 0; ///< line height: ascent + descent
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int32_t averageWidth = 0;
    std::int32_t maxWidth = 0;
};

namespace detail {
class GlyphSource;
}

/// One font face at one size. Text drawing lays cp1252 text out in a rectangle and hands each
/// visible glyph, cut to the clip rectangle, to a GlyphSink in drawing order. Glyphs are rendered
/// when first used and kept in the font's atlas. Owned by its creator (std::unique_ptr); main
/// thread only.
class DeviceFont {
public:
    /// Creates a font. The face is found by family name through the registry (an unknown name is
    /// substituted, not an error); bold and italic are synthesised when the face lacks them.
    /// Returns S_OK and sets out, or E_FAIL (out reset) when no face at all can be loaded.
    static HRESULT create(FontRegistry& registry, const FontParams& params, std::unique_ptr<DeviceFont>& out);

    /// A font whose numbers depend on no font file: every byte from 0x20 up advances ceil(h / 2)
    /// pixels, control bytes advance 0, the line height is h (at least 1), and every byte except
    /// the blanks (0x20, 0xA0) and control bytes draws a solid cell as wide as its advance.
    static std::unique_ptr<DeviceFont> createFixedMetric(std::int32_t height);

    ~DeviceFont();
    DeviceFont(const DeviceFont&) = delete;
    DeviceFont& operator=(const DeviceFont&) = delete;

    /// Draws or measures text (cp1252). count < 0: the text ends at its zero byte; otherwise at most
    /// count bytes (and no further than a zero byte). rect (in and out) is the layout rectangle;
    /// null means an empty rectangle at (0, 0) with DT_NOCLIP. With DT_CALCRECT nothing is drawn
    /// and rect receives the rectangle the text occupies, placed as drawing would place it.
    /// Without DT_NOCLIP glyphs are clipped to rect. color's alpha multiplies the glyph coverage.
    /// sink may be null (nothing is drawn). Returns the height of the text (lines x line height),
    /// 0 for an empty or null text.
    std::int32_t drawText(GlyphSink* sink, const char* text, std::int32_t count, Rect* rect,
                          std::uint32_t format, Color color);

    /// Device-loss notifications; the font keeps its glyphs in memory, so both succeed. After a
    /// reset every atlas page reports a new version so that texture copies are made again.
    HRESULT onLostDevice();
    HRESULT onResetDevice();

    /// The parameters the font was created with (the requested face name, even when substituted).
    const FontParams& description() const { return params_; }
    const FontMetrics& metrics() const { return metrics_; }
    /// The face actually used (empty for the fixed-metric font).
    const FaceChoice& face() const { return face_; }
    bool synthesizesBold() const { return synthBold_; }
    bool synthesizesItalic() const { return synthItalic_; }
    const GlyphAtlas& atlas() const { return atlas_; }
    /// The advance of one cp1252 byte, rendering its glyph when first asked.
    std::int32_t advanceOf(unsigned char c);

private:
    struct Glyph {
        bool loaded = false;
        std::int32_t advance = 0;
        std::int32_t offsetX = 0; ///< image left relative to the pen
        std::int32_t offsetY = 0; ///< image top relative to the line's top
        int page = -1;            ///< -1: no image (blank)
        Rect src;
    };

    DeviceFont() = default;
    void load(unsigned char c);

    FontParams params_;
    FontMetrics metrics_;
    FaceChoice face_;
    bool synthBold_ = false;
    bool synthItalic_ = false;
    std::unique_ptr<detail::GlyphSource> source_;
    GlyphAtlas atlas_;
    std::array<Glyph, 256> glyphs_{};
    std::array<std::int32_t, 256> advances_{};
};

} // namespace platform::gpu
