/*
 * Turns each draw call into a transform and one or more quads of the sprite batch. planInRect
 * computes the placements of a rectangle fit without touching the device, and drawInRect sends
 * each one to drawTransformed, where the 2D draws end; the 3D draws end in draw3D. The variants
 * that take a request first fetch a Textur from the manager and then join the same path. create
 * must have succeeded and begin must have opened the batch before drawing; without a batch the
 * draws do nothing.
 */
#include "gfx/Sprite.h"

#include "gfx/D3D.h"
#include "gfx/DeviceLoss.h"
#include "gfx/Textur.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace gpu = platform::gpu;
using platform::Rect;
using platform::Vec2;
using platform::Vec3;

// ---- fitting into a rectangle ------------------------------------------------------------------

std::vector<SpritePlacement> planInRect(const Rect& source, const Rect& target, unsigned char h,
                                        unsigned char v) {
    using namespace spriteFit;
    // Centring, fitting and the stretch/tile group are tested independently, so flags from several
    // groups add several placements, drawn in that order.
    std::vector<SpritePlacement> out;
    const int sw = source.width();
    const int sh = source.height();
    // A source without area has nothing to show, and the ratios below would divide by zero.
    if (sw <= 0 || sh <= 0)
        return out;
    const int dw = target.width();
    const int dh = target.height();
    const float tl = float(target.left);
    const float tt = float(target.top);

    // The flag on one axis is enough to place the source at its own size on both. A source 30 wide
    // in a target 100 wide starts at 35, or at 70 with kFarEdge; a source larger than the target
    // gets a negative offset and overhangs.
    if ((h & kCentre) || (v & kCentre)) {
        const int ox = (h & kFarEdge) ? dw - sw : (dw - sw) / 2;
        const int oy = (v & kFarEdge) ? dh - sh : (dh - sh) / 2;
        out.push_back({source, {1.f, 1.f}, {tl + float(ox), tt + float(oy)}});
    }
    // The smaller ratio is the scale, so the whole source stays inside and only one axis has space
    // left. A 100 x 50 source in a 200 x 200 target has ratios 2 and 4: it is scaled by 2 and
    // leaves 100 pixels below, so my is 50, 100 with kFarEdge, or 0 with kNoOffset, which wins
    // over kFarEdge.
    if ((h & kFit) || (v & kFit)) {
        const float sx = float(dw) / float(sw);
        const float sy = float(dh) / float(sh);
        float scale = sx;
        float mx = 0.f;
        float my = 0.f;
        if (sy < sx) {
            scale = sy;
            if (!(h & kNoOffset)) {
                const float rest = float(dw) - float(sw) * sy;
                mx = (h & kFarEdge) ? rest : rest / 2.f;
            }
        } else if (sx < sy) {
            scale = sx;
            if (!(v & kNoOffset)) {
                const float rest = float(dh) - float(sh) * sx;
                my = (v & kFarEdge) ? rest : rest / 2.f;
            }
        }
        out.push_back({source, {scale, scale}, {tl + mx, tt + my}});
    }

    // The quotients are held as 32-bit floats: 70 / 30 leaves a cut of 9 pixels, not 10.
    const float qx = float(dw) / float(sw);
    const float qy = float(dh) / float(sh);
    // Whole copies per axis; rx and ry are the pixels of the source needed to fill the remainder.
    // A target of 100 over a source of 40 gives 2 copies and a cut of 20.
    const int nx = int(qx);
    const int ny = int(qy);
    const int rx = int((qx - float(nx)) * float(sw));
    const int ry = int((qy - float(ny)) * float(sh));
    const Rect cutW{source.left, source.top, source.left + rx, source.bottom};
    const Rect cutH{source.left, source.top, source.right, source.top + ry};
    const Rect cutWH{source.left, source.top, source.left + rx, source.top + ry};
    auto at = [&](int i, int j) { return Vec2{tl + float(i * sw), tt + float(j * sh)}; };
    // Drops the cuts that are empty because the source divides the target evenly, so no draw
    // without area reaches the batch.
    auto push = [&](const Rect& src, Vec2 scale, Vec2 pos) {
        if (!src.empty())
            out.push_back({src, scale, pos});
    };

    // At most one branch runs, and both axes need a stretch or tile flag for any of them. When
    // both axes carry both flags, stretching wins.
    if ((h & kStretch) && (v & kStretch)) {
        out.push_back({source, {float(dw) / float(sw), float(dh) / float(sh)}, {tl, tt}});
    } else if ((h & kTile) && (v & kTile)) {
        // Whole copies go first, column by column, then the right strip, the bottom strip and the
        // corner. A 40 x 40 source in a 100 x 100 target gives four whole copies, two cuts of 20 x
        // 40, two of 40 x 20 and a corner of 20 x 20.
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                push(source, {1.f, 1.f}, at(i, j));
        for (int j = 0; j < ny; ++j)
            push(cutW, {1.f, 1.f}, at(nx, j));
        for (int i = 0; i < nx; ++i)
            push(cutH, {1.f, 1.f}, at(i, ny));
        push(cutWH, {1.f, 1.f}, at(nx, ny));
    } else if ((h & kStretch) && (v & kTile)) {
        // The cut last row shares the horizontal scale with the full rows, so its columns line up
        // with theirs.
        const Vec2 scale{float(dw) / float(sw), 1.f};
        for (int j = 0; j < ny; ++j)
            push(source, scale, {tl, tt + float(j * sh)});
        push(cutH, scale, {tl, tt + float(ny * sh)});
    } else if ((h & kTile) && (v & kStretch)) {
        const Vec2 scale{1.f, float(dh) / float(sh)};
        for (int i = 0; i < nx; ++i)
            push(source, scale, {tl + float(i * sw), tt});
        push(cutW, scale, {tl + float(nx * sw), tt});
    }
    return out;
}

// ---- the batch ---------------------------------------------------------------------------------

Sprite::Sprite() : d3d(D3D::existing()) {}

Sprite::~Sprite() = default;

HRESULT Sprite::create() {
    // The constructor may have run before the wrapper existed, so a null d3d is looked up again.
    // On failure the members stay as they were; on success a new batch replaces an earlier one.
    D3D* owner = d3d ? d3d : D3D::existing();
    if (!owner || !owner->getDevice())
        return E_FAIL;
    d3d = owner;
    sprite = std::make_unique<gpu::SpriteBatch>(*owner->getDevice());
    return S_OK;
}

void Sprite::release() {
    sprite.reset();
}

void Sprite::onLostDevice() {
    passLostDevice(sprite);
}

void Sprite::onResetDevice() {
    passResetDevice(sprite);
}

bool Sprite::begin(std::uint32_t flags) {
    return sprite && SUCCEEDED(sprite->begin(flags));
}

void Sprite::end() {
    // The check for an open batch lets end be called again without a matching begin.
    if (sprite && sprite->isOpen())
        sprite->end();
}

// ---- draws -------------------------------------------------------------------------------------

// ---- transforms of 2D sprites -----------------------------------------------------------------

namespace {

/// The transforms of the sprites drawn lately, by what they were made of: a screen draws the same
/// sprites at the same places frame after frame, and composing a transform (nine 4 x 4 products)
/// costs more than looking it up. The arguments are compared bit for bit, so a kept matrix is the
/// one transformation2D gives them.
class SpriteTransforms {
public:
    // The result refers into the table: a later call that lands on the same slot overwrites it, so
    // it has to be used before the next call.
    const platform::Matrix& of(const Vec2* scale, const Vec2* rotationCentre, float angle,
                               const Vec2* position) {
        Args a;
        // Records which pointers were given. Without these bits a null scale and a scale of (0, 0)
        // would both leave zeros in bits and share one matrix.
        a.given = (scale ? 1u : 0u) | (rotationCentre ? 2u : 0u) | (position ? 4u : 0u);
        if (scale)
            a.bits[0] = bitsOf(scale->x), a.bits[1] = bitsOf(scale->y);
        if (rotationCentre)
            a.bits[2] = bitsOf(rotationCentre->x), a.bits[3] = bitsOf(rotationCentre->y);
        a.bits[4] = bitsOf(angle);
        if (position)
            a.bits[5] = bitsOf(position->x), a.bits[6] = bitsOf(position->y);
        // Each slot holds one entry, and a newcomer replaces it. Since the full arguments are
        // compared, two sets that hash alike cost a recomputation and never yield the wrong
        // matrix.
        Entry& e = entries[slotOf(a)];
        // A fresh entry's args equal those of a call with null pointers and angle 0, so used is
        // what keeps its unfilled matrix from being returned.
        if (!e.used || !(e.args == a)) {
            e.matrix = platform::transformation2D(nullptr, 0.f, scale, rotationCentre, angle, position);
            e.args = a;
            e.used = true;
        }
        return e.matrix;
    }

private:
    struct Args {
        std::uint32_t given = 0;
        std::array<std::uint32_t, 7> bits{};
        bool operator==(const Args&) const = default;
    };
    struct Entry {
        Args args;
        platform::Matrix matrix;
        bool used = false;
    };
    static constexpr std::size_t kSlots = 512;

    // Comparing bits keeps 0.0 and -0.0 apart and lets a NaN match itself, which comparing floats
    // would not do.
    static std::uint32_t bitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }
    static std::size_t slotOf(const Args& a) {
        std::uint64_t h = a.given;
        for (std::uint32_t b : a.bits)
            h = (h ^ b) * 0x9E3779B97F4A7C15ull;
        // The upper bits of the product depend on more of the input than the lower ones, so the
        // slot is taken from bit 40 upwards.
        return std::size_t(h >> 40) % kSlots;
    }

    std::array<Entry, kSlots> entries{};
};

SpriteTransforms& spriteTransforms() {
    // One table serves all Sprite objects and is built at the first 2D draw.
    static SpriteTransforms transforms;
    return transforms;
}

} // namespace

void Sprite::drawTransformed(gpu::Texture* texture, const Rect* source, const Vec2* scale,
                             const Vec2* rotationCentre, double angle, const Vec2* position,
                             platform::Color color) {
    if (!texture || !sprite)
        return;
    // The angle is narrowed to float before the lookup, so doubles that round to the same float
    // share an entry.
    const platform::Matrix& m = spriteTransforms().of(scale, rotationCentre, float(angle), position);
    sprite->setTransform(m);
    // Centre and position are passed as null because the matrix already contains them; giving them
    // again would apply them twice.
    sprite->draw(texture, source, nullptr, nullptr, color);
}

void Sprite::draw(const Textur* textur, const Rect* source, const Vec2* scale, const Vec2* rotationCentre,
                  double angle, const Vec2* position, platform::Color color) {
    if (!textur || !textur->getTexture())
        return;
    drawTransformed(textur->getTexture(), source, scale, rotationCentre, angle, position, color);
}

void Sprite::drawInRect(gpu::Texture* texture, const Rect* source, const Rect* target, unsigned char h,
                        unsigned char v, platform::Color color) {
    if (!texture || !target)
        return;
    // The plan needs real dimensions, so a null source becomes the full texture here instead of
    // being passed on.
    const Rect src = source ? *source : Rect{0, 0, texture->width(), texture->height()};
    for (const SpritePlacement& p : planInRect(src, *target, h, v))
        drawTransformed(texture, &p.source, &p.scale, nullptr, 0.0, &p.position, color);
}

void Sprite::drawTexturInRect(const Textur* textur, const Rect* source, const Rect* target, unsigned char h,
                              unsigned char v, platform::Color color) {
    if (!textur)
        return;
    drawInRect(textur->getTexture(), source, target, h, v, color);
}

void Sprite::drawPartInRect(const Textur* textur, const Rect* target, unsigned char h, unsigned char v,
                            platform::Color color) {
    if (!textur || !textur->getTexture())
        return;
    // Uses the Textur's own rectangle as the source, whereas drawTexturInRect takes the whole
    // texture when its source is null.
    const Rect source = textur->getRect();
    drawInRect(textur->getTexture(), &source, target, h, v, color);
}

namespace {
// Gives null for a null request or when there is no texture manager; the callers then draw
// nothing.
Textur* fromRequest(const TexturRequest* request) {
    TexturenManager* textures = D3D::existingTextures();
    if (!request || !textures)
        return nullptr;
    return textures->getTextur(request, true);
}
} // namespace

void Sprite::drawByRequest(const TexturRequest* request, const Rect* source, const Vec2* scale,
                           const Vec2* rotationCentre, double angle, const Vec2* position,
                           platform::Color color) {
    if (Textur* t = fromRequest(request))
        draw(t, source, scale, rotationCentre, angle, position, color);
}

void Sprite::draw3D(gpu::Texture* texture, const Rect* source, const Vec3* scale, const Vec3* rotation,
                    const Vec3* translation, const Vec3* centre, platform::Color color) {
    if (!texture || !sprite)
        return;
    platform::Quat q;
    if (rotation) {
        // Unlike the angle of the 2D draws, these rotations come in degrees: 90 becomes about
        // 1.5708.
        const float toRadians = float(std::numbers::pi / 180.0);
        q = platform::quaternionYawPitchRoll(rotation->x * toRadians, rotation->y * toRadians,
                                             rotation->z * toRadians);
    }
    // Composed anew on each call; the table of kept transforms serves only the 2D draws.
    const platform::Matrix m = platform::transformation(nullptr, nullptr, scale, nullptr, &q, translation);
    sprite->setTransform(m);
    // Here the centre goes to the batch, not into the matrix, while the translation is in the
    // matrix, so the position stays null.
    sprite->draw(texture, source, centre, nullptr, color);
}

void Sprite::draw3DTextur(const Textur* textur, const Rect* source, const Vec3* scale, const Vec3* rotation,
                          const Vec3* translation, const Vec3* centre, platform::Color color) {
    if (!textur)
        return;
    draw3D(textur->getTexture(), source, scale, rotation, translation, centre, color);
}

void Sprite::draw3DByRequest(const TexturRequest* request, const Rect* source, const Vec3* scale,
                             const Vec3* rotation, const Vec3* translation, const Vec3* centre,
                             platform::Color color) {
    if (Textur* t = fromRequest(request))
        draw3DTextur(t, source, scale, rotation, translation, centre, color);
}

void Sprite::drawInRectByRequest(const TexturRequest* request, const Rect* source, const Rect* target,
                                 unsigned char h, unsigned char v, platform::Color color) {
    if (Textur* t = fromRequest(request))
        drawTexturInRect(t, source, target, h, v, color);
}

void Sprite::drawPartInRectByRequest(const TexturRequest* request, const Rect* target, unsigned char h,
                                     unsigned char v, platform::Color color) {
    if (Textur* t = fromRequest(request))
        drawPartInRect(t, target, h, v, color);
}
