#pragma once
// Halos of texts kept as one picture each. A halo is many shifted copies of a text in one colour
// (FontManager::haloRects); drawn glyph by glyph that is dozens of sprites per letter every frame.
// Here the copies are laid out once, their coverage is combined into one picture (the colour with
// the alpha the copies leave together: 1 - the product of each copy's 1 - alpha), and every later
// frame draws that picture as a single sprite. The result is the copies' result up to the rounding
// each copy's blend would add. Pictures are kept by font, text, rectangle, format, colour and halo
// shape; the least recently drawn go first beyond kMaxEntries or kMaxBytes. A halo is combined
// only when it is drawn the same a second time: one whose colour fades or whose text counts
// changes every frame is drawn copy by copy, which costs less than combining it anew each frame.
// Main thread only.
#include "platform/base/Types.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/SpriteBatch.h"
#include "platform/gpu/font/GlyphSink.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TextHaloCache {
public:
    static constexpr std::size_t kMaxEntries = 64;
    static constexpr std::size_t kMaxBytes = std::size_t(8) << 20;

    /// What tells one halo from another. A lookup's key views its text; a kept halo holds a copy.
    template <class Text> struct KeyOf {
        const void* font = nullptr;
        Text text;
        platform::Rect rect;
        std::uint32_t format = 0;
        platform::Color color = 0;
        double radius = 0;
        int directions = 0;
        int steps = 0;

        template <class OtherText> bool sameHalo(const KeyOf<OtherText>& k) const {
            return font == k.font && rect == k.rect && format == k.format && color == k.color &&
                   radius == k.radius && directions == k.directions && steps == k.steps && text == k.text;
        }
    };
    using Key = KeyOf<std::string_view>;

    /// device and batch are used, not owned, and must outlive the cache's draws.
    TextHaloCache(platform::gpu::Device* device, platform::gpu::SpriteBatch* batch)
        : device(device), batch(batch) {}

    /// Draws the halo of key through the batch when it is kept, or combines it first when it was
    /// drawn the same last time: layCopies is then called once to lay out every copy, in drawing
    /// order, into the sink it is given. False when the halo is not kept (first seen, or it cannot
    /// be: no texture, larger than kMaxBytes): then nothing was drawn and the caller draws the
    /// copies itself.
    bool draw(const Key& key, const std::function<void(platform::gpu::GlyphSink&)>& layCopies);

    /// Drops every picture (fonts rebuilt, device lost).
    void clear() {
        entries.clear();
        seen.clear();
        bytesKept = 0;
    }
    std::size_t size() const { return entries.size(); }
    /// How often a halo was laid out and combined (for tests and diagnostics).
    int buildCount() const { return builds; }

private:
    struct Entry {
        KeyOf<std::string> key;
        /// Null for a halo that covers nothing.
        platform::gpu::Ref<platform::gpu::Texture> texture;
        platform::Rect source;
        float x = 0;
        float y = 0;
        std::size_t bytes = 0;
        std::uint64_t lastUse = 0;

        bool matches(const Key& k) const;
        /// Takes what tells the halo apart from key (its text copied).
        void remember(const Key& k);
    };
    /// Lays the copies out and combines them; false when the picture cannot be made.
    bool build(const Key& key, const std::function<void(platform::gpu::GlyphSink&)>& layCopies, Entry& out);
    void makeRoom(std::size_t bytes);

    platform::gpu::Device* device = nullptr;
    platform::gpu::SpriteBatch* batch = nullptr;
    std::vector<Entry> entries;
    /// Halos drawn once and not combined yet (no texture), the oldest first.
    std::vector<Entry> seen;
    std::size_t bytesKept = 0;
    std::uint64_t useClock = 0;
    int builds = 0;
};
