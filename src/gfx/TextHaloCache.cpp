/*
 * Draws a halo as one quad once it has been asked for twice with an equal key. draw looks among
 * the kept entries, then among those seen once: an unknown halo is only noted, a seen one is
 * passed to build, and a kept one goes straight to the batch. build runs the caller's layout into
 * a recorder that stores glyph coverage instead of drawing, then combines it into a texture.
 * makeRoom runs before each insertion, and bytesKept stays the sum of the kept entries' bytes.
 */
#include "gfx/TextHaloCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace gpu = platform::gpu;
using platform::Rect;

namespace {

/// Keeps the coverage of every glyph a halo's copies draw, in drawing order.
class CoverageRecorder final : public gpu::GlyphSink {
public:
    struct Piece {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t w = 0;
        std::int32_t h = 0;
        std::size_t offset = 0; // into coverage, w x h bytes row by row
    };

    void drawGlyph(const gpu::GlyphAtlasPage& page, const Rect& src, float x, float y,
                   platform::Color) override {
        const std::int32_t w = src.width(), h = src.height();
        // Glyphs without area add no piece, so a text made only of them ends as an empty halo.
        if (w <= 0 || h <= 0)
            return;
        Piece p;
        p.x = std::int32_t(std::lround(x));
        p.y = std::int32_t(std::lround(y));
        p.w = w;
        p.h = h;
        // An offset and not a pointer, because coverage may move when it grows for later glyphs.
        p.offset = coverage.size();
        coverage.resize(coverage.size() + std::size_t(w) * std::size_t(h));
        std::uint8_t* out = coverage.data() + p.offset;
        for (std::int32_t row = 0; row < h; ++row)
            for (std::int32_t col = 0; col < w; ++col)
                *out++ = std::uint8_t(page.pixel(src.left + col, src.top + row) >> 24);
        pieces.push_back(p);
    }

    std::vector<Piece> pieces;
    std::vector<std::uint8_t> coverage;
};

/// x * y / 255 rounded, as the rasteriser multiplies a texel by the colour.
inline std::uint32_t mul255(std::uint32_t x, std::uint32_t y) {
    // Divides by 255 with shifts alone: 255 * 255 + 128 is 65153, adding its upper part 254 gives
    // 65407, and the last shift yields 255.
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

} // namespace

bool TextHaloCache::Entry::matches(const Key& k) const {
    return key.sameHalo(k);
}

void TextHaloCache::Entry::remember(const Key& k) {
    // Filled by position, so the order must follow the fields of KeyOf. The text is copied because
    // the lookup key only views the caller's characters.
    key = {k.font, std::string(k.text), k.rect, k.format, k.color, k.radius, k.directions, k.steps};
}

bool TextHaloCache::draw(const Key& key, const std::function<void(gpu::GlyphSink&)>& layCopies) {
    if (!device || !batch)
        return false;
    Entry* hit = nullptr;
    for (Entry& e : entries)
        if (e.matches(key)) {
            hit = &e;
            break;
        }
    if (!hit) {
        const auto before =
            std::find_if(seen.begin(), seen.end(), [&](const Entry& e) { return e.matches(key); });
        if (before == seen.end()) {
            // First sight: remember it, and let the caller draw the copies this time.
            if (seen.size() >= kMaxEntries)
                seen.erase(seen.begin());
            Entry first;
            first.remember(key);
            seen.push_back(std::move(first));
            return false;
        }
        // Leaves the seen list before the build, so a halo whose build fails counts as new at its
        // next draw and is tried again at the one after.
        seen.erase(before);
        Entry fresh;
        if (!build(key, layCopies, fresh))
            return false;
        // Evicting shifts the elements of entries, so hit is taken only after the new entry is in
        // place.
        makeRoom(fresh.bytes);
        bytesKept += fresh.bytes;
        entries.push_back(std::move(fresh));
        hit = &entries.back();
    }
    hit->lastUse = ++useClock;
    // Halos that cover nothing are kept too, which saves laying them out again; true tells the
    // caller not to draw the copies.
    if (!hit->texture)
        return true; // nothing to draw
    const gpu::SpriteBatch::RunQuad quad{hit->source, hit->x, hit->y};
    // Drawn in white because the picture already holds the halo's colour and alpha.
    batch->drawRun(hit->texture.get(), &quad, 1, 0xFFFFFFFFu, nullptr);
    return true;
}

bool TextHaloCache::build(const Key& key, const std::function<void(gpu::GlyphSink&)>& layCopies, Entry& out) {
    ++builds;
    CoverageRecorder rec;
    layCopies(rec);
    out.remember(key);
    if (rec.pieces.empty())
        return true;
    // The bounds are 64-bit so that a position plus a width cannot overflow.
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
    std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
    for (const auto& p : rec.pieces) {
        x0 = std::min<std::int64_t>(x0, p.x);
        y0 = std::min<std::int64_t>(y0, p.y);
        x1 = std::max<std::int64_t>(x1, std::int64_t(p.x) + p.w);
        y1 = std::max<std::int64_t>(y1, std::int64_t(p.y) + p.h);
    }
    const std::int64_t w = x1 - x0, h = y1 - y0;
    // At 4 bytes a pixel the limit is 2097152 pixels, so 2048 x 1024 just fits. It also ensures
    // that makeRoom can find space for any picture built.
    if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) * 4 > kMaxBytes)
        return false;
    // What each pixel lets through of what lies below, after every copy in turn.
    std::vector<float> through(std::size_t(w) * std::size_t(h), 1.0f);
    const std::uint32_t colourAlpha = key.color >> 24;
    // Each copy multiplies in the share it lets through. Two copies of alpha 128 leave (127 / 255)
    // squared, about 0.248, which becomes an alpha of 192 below.
    for (const auto& p : rec.pieces) {
        const std::uint8_t* cov = rec.coverage.data() + p.offset;
        for (std::int32_t row = 0; row < p.h; ++row) {
            float* t = through.data() + std::size_t(p.y - y0 + row) * std::size_t(w) + std::size_t(p.x - x0);
            for (std::int32_t col = 0; col < p.w; ++col) {
                const std::uint32_t a = mul255(cov[col], colourAlpha);
                if (a != 0)
                    t[col] *= float(255 - a) / 255.0f;
            }
            cov += p.w;
        }
    }
    if (FAILED(device->createTexture(std::uint32_t(w), std::uint32_t(h), 1, 0, gpu::Format::A8R8G8B8,
                                     gpu::Pool::Managed, out.texture.put())))
        return false;
    gpu::LockedRect locked;
    if (FAILED(out.texture->lockRect(0, locked, nullptr, 0))) {
        out.texture = {};
        return false;
    }
    const std::uint32_t rgb = key.color & 0x00FFFFFFu;
    for (std::int64_t row = 0; row < h; ++row) {
        // Rows are addressed through the pitch in bytes, which may be larger than w * 4.
        auto* dst = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.bits) +
                                                     std::size_t(row) * std::size_t(locked.pitch));
        const float* t = through.data() + std::size_t(row) * std::size_t(w);
        for (std::int64_t col = 0; col < w; ++col) {
            const auto alpha = std::uint32_t(std::lround((1.0f - t[col]) * 255.0f));
            // The colour is stored without being multiplied by alpha; pixels that nothing covers
            // are zero throughout.
            dst[col] = alpha == 0 ? 0u : (alpha << 24) | rgb;
        }
    }
    out.texture->unlockRect(0);
    out.source = Rect{0, 0, std::int32_t(w), std::int32_t(h)};
    // The pieces carry the positions of the layout, so their minimum is where the picture is
    // drawn. A moved text has another rectangle in its key and gets its own picture.
    out.x = float(x0);
    out.y = float(y0);
    out.bytes = std::size_t(w) * std::size_t(h) * 4;
    return true;
}

void TextHaloCache::makeRoom(std::size_t bytes) {
    // Drops the entry drawn longest ago until both limits hold with the new picture counted in.
    while (!entries.empty() && (entries.size() >= kMaxEntries || bytesKept + bytes > kMaxBytes)) {
        auto oldest = std::min_element(entries.begin(), entries.end(),
                                       [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        // Subtracted before the erase, which invalidates oldest.
        bytesKept -= oldest->bytes;
        entries.erase(oldest);
    }
}
