#pragma once
// Draws the glyphs of device fonts through a sprite batch: each atlas page gets a texture copy on
// the device, made again only when the page's version changes (new glyphs, or a device reset), and
// each glyph becomes one quad of a run, so consecutive glyphs of one page and colour form one
// device command. The copies belong to the sink; it must be emptied (clear) before the fonts whose
// pages it copied are destroyed. Main thread only.
#include "platform/gpu/Device.h"
#include "platform/gpu/SpriteBatch.h"
#include "platform/gpu/font/GlyphSink.h"

#include <cstdint>
#include <vector>

class GlyphSpriteSink final : public platform::gpu::GlyphSink {
public:
    /// device and batch are used, not owned, and must outlive the sink's draws.
    GlyphSpriteSink(platform::gpu::Device* device, platform::gpu::SpriteBatch* batch)
        : device(device), batch(batch) {}

    void drawGlyph(const platform::gpu::GlyphAtlasPage& page, const platform::Rect& src, float x, float y,
                   platform::Color color) override;

    /// Drops every texture copy.
    void clear() { copies.clear(); }
    /// How often a page was copied to a texture (for tests and diagnostics).
    int uploadCount() const { return uploads; }

private:
    struct Copy {
        const platform::gpu::GlyphAtlasPage* page = nullptr;
        std::uint64_t version = 0;
        platform::gpu::Ref<platform::gpu::Texture> texture;
    };
    platform::gpu::Texture* textureOf(const platform::gpu::GlyphAtlasPage& page);

    platform::gpu::Device* device = nullptr;
    platform::gpu::SpriteBatch* batch = nullptr;
    std::vector<Copy> copies;
    int uploads = 0;
};
