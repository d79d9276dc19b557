/*
 * Turns each glyph into a one-quad batch run, using a texture copy that textureOf finds by the
 * page's address and refreshes when its version differs; if no copy can be made, the glyph is
 * skipped.
 */
#include "gfx/GlyphSpriteSink.h"

#include <cstring>

namespace gpu = platform::gpu;

gpu::Texture* GlyphSpriteSink::textureOf(const gpu::GlyphAtlasPage& page) {
    Copy* copy = nullptr;
    for (Copy& c : copies)
        if (c.page == &page)
            copy = &c;
    if (!copy) {
        Copy fresh;
        fresh.page = &page;
        // A failed creation lists nothing, so the next glyph of this page tries again.
        if (FAILED(device->createTexture(std::uint32_t(page.width()), std::uint32_t(page.height()), 1, 0,
                                         gpu::Format::A8R8G8B8, gpu::Pool::Managed, fresh.texture.put())))
            return nullptr;
        copies.push_back(std::move(fresh));
        copy = &copies.back();
    }
    if (copy->version != page.version()) {
        gpu::LockedRect locked;
        if (FAILED(copy->texture->lockRect(0, locked, nullptr, 0)))
            return nullptr;
        // Rows are copied one by one because the texture's pitch may exceed the page's row: 256
        // pixels take 1024 bytes.
        const std::size_t rowBytes = std::size_t(page.width()) * sizeof(std::uint32_t);
        for (std::int32_t row = 0; row < page.height(); ++row)
            std::memcpy(static_cast<std::uint8_t*>(locked.bits) +
                            std::size_t(row) * std::size_t(locked.pitch),
                        page.pixels() + std::size_t(row) * std::size_t(page.width()), rowBytes);
        copy->texture->unlockRect(0);
        // Set only after the copy, so a failed lock leaves the page due for another attempt.
        copy->version = page.version();
        ++uploads;
    }
    return copy->texture.get();
}

void GlyphSpriteSink::drawGlyph(const gpu::GlyphAtlasPage& page, const platform::Rect& src, float x, float y,
                                platform::Color color) {
    if (!device || !batch)
        return;
    gpu::Texture* texture = textureOf(page);
    if (!texture)
        return;
    const gpu::SpriteBatch::RunQuad quad{src, x, y};
    batch->drawRun(texture, &quad, 1, color, nullptr);
}
