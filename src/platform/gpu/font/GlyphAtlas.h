#pragma once
// Glyph images of a device font, packed into pages. A page is a 32-bit ARGB image that holds white
// with the glyph's coverage in alpha, so that drawing it modulated by a text colour gives that
// colour with the coverage times the colour's alpha.
#include "platform/base/Types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gpu {

/// One page of the atlas. Pixels are 0xAARRGGBB, rows of width() pixels without padding.
/// version() grows with every change of the pixels, so that a texture copy of the page can be
/// refreshed only when the page changed. Owned by its GlyphAtlas; main thread.
class GlyphAtlasPage {
public:
    GlyphAtlasPage(std::int32_t width, std::int32_t height);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const std::uint32_t* pixels() const { return pixels_.data(); }
    std::uint32_t pixel(std::int32_t x, std::int32_t y) const { return pixels_[std::size_t(y) * width_ + x]; }
    /// Starts at 1 for a new page and grows by one with every change.
    std::uint64_t version() const { return version_; }
    /// Marks the page changed without touching pixels (a lost texture copy must be refreshed).
    void touch() { ++version_; }

    /// Reserves a w x h cell on a free shelf and writes the coverage (w x h bytes, row by row)
    /// into it. Returns false when the page has no room.
    bool insert(std::int32_t w, std::int32_t h, const std::uint8_t* coverage, Rect& placed);

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint32_t> pixels_;
    std::uint64_t version_ = 1;
    // Shelf packing: glyphs fill rows left to right; a new shelf opens below the last one.
    std::int32_t shelfTop_ = 0;
    std::int32_t shelfHeight_ = 0;
    std::int32_t shelfX_ = 0;
};

/// The pages of one font. Glyphs go into the newest page; a full page leaves room for a new one,
/// and a glyph larger than the usual page gets a page of its own size, up to kMaxPageSize.
class GlyphAtlas {
public:
    static constexpr std::int32_t kPageSize = 256;
    /// The largest page (16 MB of pixels); it bounds what one damaged glyph can cost.
    static constexpr std::int32_t kMaxPageSize = 2048;
    /// The largest glyph side that is stored (one pixel of padding goes around it).
    static constexpr std::int32_t kMaxGlyphSide = kMaxPageSize - 1;

    /// Stores a glyph image and tells where it went. An empty image (w or h 0) or one with a side
    /// above kMaxGlyphSide is not stored and returns false. Main thread.
    bool add(std::int32_t w, std::int32_t h, const std::uint8_t* coverage, int& page, Rect& placed);

    std::size_t pageCount() const { return pages_.size(); }
    const GlyphAtlasPage& page(std::size_t i) const { return *pages_[i]; }
    /// Marks every page changed (after a device reset the uploaded copies are gone).
    void touchAll();

private:
    std::vector<std::unique_ptr<GlyphAtlasPage>> pages_;
};

} // namespace platform::gpu
