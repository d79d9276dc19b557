/*
 * Collects textured quads between begin() and end() and hands them to the device as commands.
 * draw() and drawRun() turn each quad into an item with its own Affine, and addItem() extends the
 * open group while texture, colour and clip match. When they differ, submitGroup() closes the
 * group into ready_, and flush() closes the last group and submits ready_ in order. flags_ and the
 * target size are read when a group is closed, not when its quads are drawn.
 */
#include "platform/gpu/SpriteBatch.h"

namespace platform::gpu {

HRESULT SpriteBatch::begin(std::uint32_t flags) {
    if (open_)
        return kErrInvalidCall;
    open_ = true;
    flags_ = flags;
    return S_OK;
}

HRESULT SpriteBatch::end() {
    if (!open_)
        return kErrInvalidCall;
    // flush() refuses a closed batch, so it has to run before open_ is cleared.
    flush();
    open_ = false;
    return S_OK;
}

HRESULT SpriteBatch::flush() {
    if (!open_)
        return kErrInvalidCall;
    submitGroup();
    for (auto& cmd : ready_)
        device_->submit(std::move(cmd));
    ready_.clear();
    return S_OK;
}

HRESULT SpriteBatch::setTransform(const Matrix& transform) {
    transform_ = transform;
    return S_OK;
}

HRESULT SpriteBatch::getTransform(Matrix& out) const {
    out = transform_;
    return S_OK;
}

void SpriteBatch::submitGroup() {
    if (groupItems_.empty()) {
        groupTexture_.reset();
        return;
    }
    ready_.push_back(makeSpriteCommand(std::move(groupTexture_), groupItems_.data(), groupItems_.size(),
                                       groupColor_, (flags_ & kSpriteAlphaBlend) != 0,
                                       groupClipped_ ? &groupClip_ : nullptr, device_->targetWidth(),
                                       device_->targetHeight()));
    groupItems_.clear();
    // A null groupTexture_ makes the next addItem() start a new group, even if its colour and clip
    // equal the stale ones still stored here.
    groupTexture_.reset();
}

void SpriteBatch::addItem(Texture* texture, const Rect& source, const Affine& transform, Color color,
                          const Rect* clip) {
    const bool sameGroup = groupTexture_.get() == texture && groupColor_ == color &&
                           groupClipped_ == (clip != nullptr) && (!clip || *clip == groupClip_);
    if (!sameGroup) {
        submitGroup();
        groupTexture_ = Ref<Texture>::share(texture);
        groupColor_ = color;
        groupClipped_ = clip != nullptr;
        groupClip_ = clip ? *clip : Rect{};
    }
    groupItems_.push_back(SpriteItem{source, transform});
}

HRESULT SpriteBatch::draw(Texture* texture, const Rect* source, const Vec3* center, const Vec3* position,
                          Color color) {
    if (!open_ || !texture)
        return kErrInvalidCall;
    const Rect src = source ? *source : Rect{0, 0, texture->width(), texture->height()};
    const float ox = (position ? position->x : 0.f) - (center ? center->x : 0.f);
    const float oy = (position ? position->y : 0.f) - (center ? center->y : 0.f);
    // Each item stores its own transform, so setTransform() between draws neither splits a group
    // nor moves earlier quads. With a scale of 2, tx 10, position x 5 and centre x 1, ox is 4 and
    // tx becomes 18.
    Affine m = Affine::fromMatrix(transform_);
    // The quad's local point p goes to (p + offset) * transform.
    m.tx += ox * m.a + oy * m.c;
    m.ty += ox * m.b + oy * m.d;
    addItem(texture, src, m, color, nullptr);

    SpriteDrawRecord rec;
    rec.texture = texture;
    rec.textureId = texture->id();
    rec.source = src;
    rec.transform = transform_;
    if (center)
        rec.center = *center;
    if (position)
        rec.position = *position;
    rec.color = color;
    device_->recordSpriteDraw(rec);
    return S_OK;
}

HRESULT SpriteBatch::drawRun(Texture* texture, const RunQuad* quads, std::size_t count, Color color,
                             const Rect* clip) {
    if (!open_ || !texture || (count > 0 && !quads))
        return kErrInvalidCall;
    const Affine base = Affine::fromMatrix(transform_);
    for (std::size_t i = 0; i < count; ++i) {
        Affine m = base;
        m.tx += quads[i].x * base.a + quads[i].y * base.c;
        m.ty += quads[i].x * base.b + quads[i].y * base.d;
        addItem(texture, quads[i].source, m, color, clip);
    }
    return S_OK;
}

void SpriteBatch::onLostDevice() {
    // open_, flags_ and transform_ are kept, so a batch that was open goes on taking draws.
    groupItems_.clear();
    groupTexture_.reset();
    ready_.clear();
}

} // namespace platform::gpu
