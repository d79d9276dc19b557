/*
 * Packs glyph coverage into white ARGB pages, shelf by shelf. GlyphAtlas::add offers a glyph to
 * the newest page alone and opens another when that page refuses it, so the pixels of earlier
 * pages no longer change. A page raises its version after each write, which lets the holder of a
 * texture copy see that the copy is stale.
 */
#include "platform/gpu/font/GlyphAtlas.h"

#include <algorithm>

namespace platform::gpu {

namespace {
// One empty pixel around every glyph keeps bilinear sampling from reading a neighbour.
constexpr std::int32_t kPadding = 1;
} // namespace

GlyphAtlasPage::GlyphAtlasPage(std::int32_t width, std::int32_t height)
    : width_(width), height_(height), pixels_(std::size_t(width) * std::size_t(height), 0x00FFFFFFu) {}

bool GlyphAtlasPage::insert(std::int32_t w, std::int32_t h, const std::uint8_t* coverage, Rect& placed) {
    const std::int32_t cellW = w + kPadding;
    const std::int32_t cellH = h + kPadding;
    if (cellW > width_ || cellH > height_)
        return false;
    // A shelf too short for the cell is closed for good: with shelfX_ at 250 on a 256-pixel page,
    // a 10-pixel glyph needs 11 and starts the next shelf.
    if (shelfX_ + cellW > width_) {
        shelfTop_ += shelfHeight_;
        shelfX_ = 0;
        shelfHeight_ = 0;
    }
    if (shelfTop_ + cellH > height_)
        return false;
    placed = Rect{shelfX_, shelfTop_, shelfX_ + w, shelfTop_ + h};
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint32_t* row = pixels_.data() + std::size_t(shelfTop_ + y) * width_ + shelfX_;
        const std::uint8_t* src = coverage + std::size_t(y) * w;
        for (std::int32_t x = 0; x < w; ++x)
            row[x] = (std::uint32_t(src[x]) << 24) | 0x00FFFFFFu;
    }
    shelfX_ += cellW;
    // The padding counts here too, so the next shelf starts clear of the tallest glyph.
    shelfHeight_ = std::max(shelfHeight_, cellH);
    ++version_;
    return true;
}

bool GlyphAtlas::add(std::int32_t w, std::int32_t h, const std::uint8_t* coverage, int& page, Rect& placed) {
    // The side limit keeps the padded cell within kMaxPageSize, so the doubling below reaches a
    // page that holds it: a width of 300 gives 512.
    if (w <= 0 || h <= 0 || w > kMaxGlyphSide || h > kMaxGlyphSide || coverage == nullptr)
        return false;
    if (!pages_.empty() && pages_.back()->insert(w, h, coverage, placed)) {
        page = int(pages_.size() - 1);
        return true;
    }
    // A glyph that does not fit the usual page size gets a page rounded up to a power of two.
    std::int32_t pw = kPageSize;
    std::int32_t ph = kPageSize;
    while (pw < w + kPadding && pw < kMaxPageSize)
        pw *= 2;
    while (ph < h + kPadding && ph < kMaxPageSize)
        ph *= 2;
    auto fresh = std::make_unique<GlyphAtlasPage>(pw, ph);
    if (!fresh->insert(w, h, coverage, placed))
        return false;
    pages_.push_back(std::move(fresh));
    page = int(pages_.size() - 1);
    return true;
}

void GlyphAtlas::touchAll() {
    for (auto& p : pages_)
        p->touch();
}

} // namespace platform::gpu
