#pragma once
// Sprite drawing: places a texture (or a Textur) in back-buffer pixels through the one sprite
// batch of the Direct3D wrapper, with a scale, a rotation and a position, or fits it into a target
// rectangle by stretching, tiling, centring or fitting with kept proportions, and the 3D-transformed
// draws. The screens open the batch after beginning the scene; D3D::endScene closes it.
//
// Null textures and null Texturs draw nothing. Main thread only.
#include "gfx/SpriteFit.h"
#include "platform/base/Result.h"
#include "platform/base/Types.h"
#include "platform/gpu/SpriteBatch.h"

#include <memory>
#include <vector>

class D3D;
class Textur;
struct TexturRequest;

/// One draw that fitting a source into a target makes: the part of the source, its scale and the
/// position of its top-left corner.
struct SpritePlacement {
    platform::Rect source;
    platform::Vec2 scale{1.f, 1.f};
    platform::Vec2 position;
    bool operator==(const SpritePlacement& o) const {
        return source == o.source && scale == o.scale && position == o.position;
    }
};

/// The draws of Sprite::drawInRect for a source and target rectangle and the two flag bytes, in
/// drawing order. A source or target with a side that is not positive gives none.
std::vector<SpritePlacement> planInRect(const platform::Rect& source, const platform::Rect& target,
                                        unsigned char horizontal, unsigned char vertical);

class Sprite {
public:
    Sprite();
    ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    /// Creates the batch on the wrapper's device. S_OK or E_FAIL.
    HRESULT create();
    void release();
    void onLostDevice();
    void onResetDevice();
    /// The batch (null before create).
    platform::gpu::SpriteBatch* getSprite() const { return sprite.get(); }
    /// Opens the batch with the flags; false without a batch or when it is open already.
    bool begin(std::uint32_t flags);
    /// Closes the batch when it is open.
    void end();

    /// The basic draw: source (null: whole) scaled about its top-left corner, rotated by angle
    /// (radians) about rotationCentre (scaled pixels), moved to position.
    void drawTransformed(platform::gpu::Texture* texture, const platform::Rect* source,
                         const platform::Vec2* scale, const platform::Vec2* rotationCentre, double angle,
                         const platform::Vec2* position, platform::Color color);
    void draw(const Textur* textur, const platform::Rect* source, const platform::Vec2* scale,
              const platform::Vec2* rotationCentre, double angle, const platform::Vec2* position,
              platform::Color color);
    void drawInRect(platform::gpu::Texture* texture, const platform::Rect* source,
                    const platform::Rect* target, unsigned char horizontal, unsigned char vertical,
                    platform::Color color);
    void drawTexturInRect(const Textur* textur, const platform::Rect* source, const platform::Rect* target,
                          unsigned char horizontal, unsigned char vertical, platform::Color color);
    void drawPartInRect(const Textur* textur, const platform::Rect* target, unsigned char horizontal,
                        unsigned char vertical, platform::Color color);
    void drawByRequest(const TexturRequest* request, const platform::Rect* source,
                       const platform::Vec2* scale, const platform::Vec2* rotationCentre, double angle,
                       const platform::Vec2* position, platform::Color color);
    /// rotation: yaw, pitch and roll in degrees (x, y, z).
    void draw3D(platform::gpu::Texture* texture, const platform::Rect* source, const platform::Vec3* scale,
                const platform::Vec3* rotation, const platform::Vec3* translation,
                const platform::Vec3* centre, platform::Color color);
    void draw3DTextur(const Textur* textur, const platform::Rect* source, const platform::Vec3* scale,
                      const platform::Vec3* rotation, const platform::Vec3* translation,
                      const platform::Vec3* centre, platform::Color color);
    void draw3DByRequest(const TexturRequest* request, const platform::Rect* source,
                         const platform::Vec3* scale, const platform::Vec3* rotation,
                         const platform::Vec3* translation, const platform::Vec3* centre,
                         platform::Color color);
    void drawInRectByRequest(const TexturRequest* request, const platform::Rect* source,
                             const platform::Rect* target, unsigned char horizontal, unsigned char vertical,
                             platform::Color color);
    void drawPartInRectByRequest(const TexturRequest* request, const platform::Rect* target,
                                 unsigned char horizontal, unsigned char vertical, platform::Color color);

private:
    std::unique_ptr<platform::gpu::SpriteBatch> sprite;
    D3D* d3d = nullptr;
};
