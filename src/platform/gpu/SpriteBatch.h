#pragma once
// The sprite batch: textured quads in target pixels between begin() and end().
//
// Each draw places a texture's source rectangle (or the whole texture) at the batch's current
// transform: the quad's local pixel p becomes (p - centre + position) * transform in target edge
// coordinates (pixel x covers [x, x+1)). The colour multiplies each texel's A, R, G and B. Draws
// are collected and handed to the device in submission order when the batch ends or is flushed;
// consecutive draws from the same texture in the same colour become one device command, so a
// run of glyphs from one atlas costs one command.
//
// Flags of begin(): kSpriteAlphaBlend blends (out = src * a + dst * (1 - a) on all four channels;
// texels with alpha 0 write nothing); without it texels are copied. Every sprite has depth 0, so
// the depth-sorting flags keep the order of submission. Sprites are filtered bilinearly with
// clamped addressing (exact for untransformed draws at integer coordinates) and use the texture's
// mip levels when drawn smaller.
//
// Main thread only. The batch uses the device it was made for; it must not outlive it.
#include "platform/gpu/Device.h"

#include <vector>

namespace platform::gpu {

inline constexpr std::uint32_t kSpriteDoNotSaveState = 0x04;
inline constexpr std::uint32_t kSpriteDoNotModifyRenderState = 0x08;
inline constexpr std::uint32_t kSpriteAlphaBlend = 0x10;
inline constexpr std::uint32_t kSpriteSortTexture = 0x20;
inline constexpr std::uint32_t kSpriteSortDepthFrontToBack = 0x40;
inline constexpr std::uint32_t kSpriteSortDepthBackToFront = 0x80;

class SpriteBatch {
public:
    /// A batch drawing on device (not owned).
    explicit SpriteBatch(Device& device) : device_(&device) {}
    ~SpriteBatch() = default;
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    /// Starts a batch. kErrInvalidCall when one is already open.
    HRESULT begin(std::uint32_t flags);
    /// Hands the collected sprites to the device and closes the batch. kErrInvalidCall when none
    /// is open.
    HRESULT end();
    /// Hands the collected sprites to the device; the batch stays open.
    HRESULT flush();
    /// The transform of the following draws (it persists across draws and batches).
    HRESULT setTransform(const Matrix& transform);
    HRESULT getTransform(Matrix& out) const;

    /// Draws source (null: the whole texture) of texture with the centre (null: 0, 0) placed at
    /// position (null: 0, 0), through the current transform, in colour. Only x and y of centre and
    /// position are used. A null texture gives kErrInvalidCall and draws nothing.
    HRESULT draw(Texture* texture, const Rect* source, const Vec3* center, const Vec3* position, Color color);

    /// One quad of a glyph run: a source rectangle and where its top-left corner goes (before
    /// the current transform).
    struct RunQuad {
        Rect source;
        float x = 0;
        float y = 0;
    };
    /// Draws many quads of one texture in one colour, clipped to clip (null: no clip), as one
    /// device command. Quads drawn unscaled at integer positions are copied texel-exact.
    HRESULT drawRun(Texture* texture, const RunQuad* quads, std::size_t count, Color color, const Rect* clip);

    /// Device-loss notifications: collected sprites are dropped before a reset.
    void onLostDevice();
    void onResetDevice() {}

    bool isOpen() const { return open_; }
    /// The flags the open batch was begun with.
    std::uint32_t beginFlags() const { return flags_; }

private:
    void submitGroup();
    void addItem(Texture* texture, const Rect& source, const Affine& transform, Color color,
                 const Rect* clip);

    Device* device_ = nullptr;
    bool open_ = false;
    std::uint32_t flags_ = 0;
    Matrix transform_;
    // The group being collected: same texture, colour and clip.
    Ref<Texture> groupTexture_;
    Color groupColor_ = 0;
    bool groupClipped_ = false;
    Rect groupClip_;
    std::vector<SpriteItem> groupItems_;
    // Finished groups, in order, waiting for end() or flush().
    DrawList ready_;
};

} // namespace platform::gpu
