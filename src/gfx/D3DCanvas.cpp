/*
 * Draws frames by passing canvas calls on to the sprite batch, the fonts, the global resources and
 * the device held by D3D. A frame runs from beginFrame, which opens the scene and then the batch,
 * to one of the two end calls, which close them in reverse. Work that bypasses the batch, such as
 * clears, polygon lines and back-buffer reads, first closes it so that sprites drawn earlier keep
 * their place, then opens it again. The last part installs the process-wide canvas together with
 * the image factory for animations, and removes both.
 */
#include "gfx/D3DCanvas.h"

#include "core/Engine.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/D3D.h"
#include "gfx/FontManager.h"
#include "gfx/MyGlobals.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/Poly.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Image.h"
#include "platform/gpu/Resources.h"
#include "platform/gpu/SpriteBatch.h"

#include <algorithm>
#include <memory>

namespace gpu = platform::gpu;

// Asks exists() first, since getInstance() would construct the wrapper merely to report a size.
int D3DCanvas::getWidth() const {
    return D3D::exists() ? int(D3D::getInstance()->getWidth()) : 1024;
}
int D3DCanvas::getHeight() const {
    return D3D::exists() ? int(D3D::getInstance()->getHeight()) : 768;
}

// The batch opens last, inside the scene. Without a device nothing is opened, and both end calls
// make the same check, so the pairs stay balanced.
void D3DCanvas::beginFrame(platform::Color clear) {
    D3D* d3d = D3D::getInstance();
    gpu::Device* device = d3d->getDevice();
    if (!device)
        return;
    device->clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer, clear, 1.0f, 0);
    device->beginScene();
    if (Sprite* sprite = d3d->getSprite())
        sprite->begin(gpu::kSpriteAlphaBlend);
}

void D3DCanvas::endFrame() {
    D3D* d3d = D3D::getInstance();
    if (d3d->getDevice())
        d3d->endScene();
}

void D3DCanvas::endFrameUnshown() {
    D3D* d3d = D3D::getInstance();
    gpu::Device* device = d3d->getDevice();
    if (!device)
        return;
    // Ending the batch sends its waiting sprites to the device, which has to happen while the
    // scene is still open.
    if (Sprite* sprite = d3d->getSprite())
        sprite->end();
    device->endScene();
}

bool D3DCanvas::canDraw() const {
    return D3D::existingDevice() != nullptr;
}

namespace {

/// Runs step with the frame's sprite batch closed (and opened again afterwards when it was open):
/// the sprites drawn so far reach the device first and lie below what step draws or sets.
template <class F> auto outsideBatch(F step) {
    Sprite* sprite = D3D::getInstance()->getSprite();
    // Remembers whether the batch was really open. If it was already closed, for instance in a
    // nested call or outside a frame, it is left closed afterwards.
    const bool reopen = sprite && sprite->getSprite() && sprite->getSprite()->isOpen();
    if (reopen)
        sprite->end();
    // The destructor reopens the batch after step's result has been formed, so one return
    // statement serves steps with a value and steps returning void, and the batch is reopened on
    // every way out.
    struct Reopen {
        Sprite* sprite;
        bool active;
        ~Reopen() {
            if (active)
                sprite->begin(gpu::kSpriteAlphaBlend);
        }
    } reopenAfter{sprite, reopen};
    return step();
}

/// Runs clear on the device outside the batch; nothing without a device.
template <class F> void clearOutsideBatch(F clear) {
    gpu::Device* device = D3D::getInstance()->getDevice();
    if (device)
        outsideBatch([&] { clear(*device); });
}

/// Runs use on the back buffer outside the batch (the sprites of the open batch belong to the
/// picture) and returns what it returns; false without a device or a back buffer.
template <class F> bool withBackBuffer(F use) {
    gpu::Device* device = D3D::existingDevice();
    if (!device)
        return false;
    return outsideBatch([&] {
        gpu::Surface* surface = nullptr;
        // A successful getBackBuffer() hands out a reference. It is given back below whether use
        // succeeded or not, because Direct3D refuses to reset a device while back-buffer
        // references are held.
        if (device->getBackBuffer(0, 0, &surface) != S_OK || !surface)
            return false;
        const bool ok = use(*surface);
        surface->release();
        return ok;
    });
}

} // namespace

void D3DCanvas::clear(platform::Color colour) {
    clearOutsideBatch([&](gpu::Device& device) {
        device.clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer, colour, 1.0f, 0);
    });
}

// Passes one rectangle and the target flag alone, so depth values stay as they are, unlike in
// clear().
void D3DCanvas::fillRect(const platform::Rect& area, platform::Color colour) {
    clearOutsideBatch(
        [&](gpu::Device& device) { device.clear(1, &area, gpu::kClearTarget, colour, 1.0f, 0); });
}

void D3DCanvas::drawSprite(const Textur* textur, const platform::Rect* source, platform::Vec2 scale,
                           platform::Vec2 position, platform::Color colour) {
    // Without a rotation centre and with angle 0.0 the sprite is only scaled and moved;
    // drawSpriteTransformed() uses the same call with both filled in.
    if (Sprite* sprite = D3D::getInstance()->getSprite())
        sprite->draw(textur, source, &scale, nullptr, 0.0, &position, colour);
}

void D3DCanvas::drawFrame(const platform::Rect& a, int corner, platform::Color colour, platform::Color) {
    if (auto* globals = myGlobals())
        globals->drawRect2(a.left, a.top, a.right, a.bottom, corner, colour);
}

void D3DCanvas::drawFrame3(const platform::Rect& a, int corner, platform::Color colour) {
    if (auto* globals = myGlobals())
        globals->drawRect3(a.left, a.top, a.right, a.bottom, corner, colour);
}

void D3DCanvas::drawText(const std::string& font, const std::string& text, const platform::Rect& area,
                         std::uint32_t format, platform::Color colour) {
    if (FontManager* fonts = D3D::getInstance()->getFontManager()) {
        // The font manager takes a pointer to a rectangle it may change, so it gets a copy and the
        // caller's area stays intact.
        platform::Rect r = area;
        fonts->drawText(font, text.c_str(), &r, format, colour);
    }
}

void D3DCanvas::drawTextOutline(const std::string& font, const std::string& text, const platform::Rect& area,
                                double radius, int directions, int steps, std::uint32_t format,
                                platform::Color colour) {
    if (FontManager* fonts = D3D::getInstance()->getFontManager())
        fonts->drawTextOutline(font, text.c_str(), &area, radius, directions, steps, format, colour);
}

platform::Rect D3DCanvas::measureText(const std::string& font, const std::string& text,
                                      const platform::Rect& area, std::uint32_t format) {
    // DT_CALCRECT makes the text call write the needed extent into r instead of drawing, so the
    // colour 0 has no effect. Without a font manager r is still the unchanged area.
    platform::Rect r = area;
    if (FontManager* fonts = D3D::getInstance()->getFontManager())
        fonts->drawText(font, text.c_str(), &r, format | DT_CALCRECT, 0);
    return r;
}

void D3DCanvas::drawSpriteTransformed(const Textur* textur, const platform::Rect* source,
                                      platform::Vec2 scale, platform::Vec2 rotationCentre, double angle,
                                      platform::Vec2 position, platform::Color colour) {
    if (Sprite* sprite = D3D::getInstance()->getSprite())
        sprite->draw(textur, source, &scale, &rotationCentre, angle, &position, colour);
}

void D3DCanvas::drawTexturInRect(const Textur* textur, const platform::Rect* source,
                                 const platform::Rect& target, unsigned char horizontal,
                                 unsigned char vertical, platform::Color colour) {
    if (Sprite* sprite = D3D::getInstance()->getSprite())
        sprite->drawTexturInRect(textur, source, &target, horizontal, vertical, colour);
}

void D3DCanvas::drawPolyOutline(Poly& poly, double alpha, int width, platform::Color colour) {
    // Lines are not part of the sprite batch: close it so the sprites drawn so far lie below.
    outsideBatch([&] { poly.draw(alpha, width, colour); });
}

namespace {

/// The scene as the chain draws it: into the chain's original image, with a batch of its own.
class BatchedScene final : public PostEffectScene {
public:
    explicit BatchedScene(PostEffectScene& s) : scene(s) {}
    // Runs from within the chain's render(), when drawThroughPostEffects() has closed the frame's
    // batch. Ending the batch here puts the scene's sprites into the image before the chain goes
    // on to work with it.
    void drawScene() override {
        Sprite* sprite = D3D::getInstance()->getSprite();
        if (sprite)
            sprite->begin(gpu::kSpriteAlphaBlend);
        scene.drawScene();
        if (sprite)
            sprite->end();
    }

private:
    PostEffectScene& scene;
};

// Null when the engine, the globals or the chain is absent; the caller then draws the scene
// directly.
MyPostEffectManager* postEffectManager() {
    if (!Engine::exists())
        return nullptr;
    auto* globals = myGlobals();
    return globals ? globals->postEffects.get() : nullptr;
}

} // namespace

void D3DCanvas::drawThroughPostEffects(PostEffectScene& scene) {
    D3D* d3d = D3D::getInstance();
    gpu::Device* device = d3d->getDevice();
    MyPostEffectManager* pe = postEffectManager();
    // On this direct path the frame's scene and batch are still open, so the scene draws into them
    // without the BatchedScene wrapper.
    if (!device || !pe || !pe->hasPostEffects()) {
        scene.drawScene();
        return;
    }
    // The chain begins and ends scenes of its own; the frame's batch and scene are closed meanwhile.
    Sprite* sprite = d3d->getSprite();
    // The batch is closed before the scene and reopened after it. Both have to be open again on
    // return, because later drawing and the end of the frame count on them.
    if (sprite)
        sprite->end();
    device->endScene();
    BatchedScene batched(scene);
    pe->setGame(&batched);
    pe->render();
    // batched lives on this stack frame, so the chain must not keep its address past the call.
    pe->setGame(nullptr);
    device->beginScene();
    if (sprite)
        sprite->begin(gpu::kSpriteAlphaBlend);
}

bool D3DCanvas::readBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    return withBackBuffer([&](gpu::Surface& surface) {
        gpu::LockedRect locked;
        if (surface.lockRect(locked, nullptr, 0) != S_OK)
            return false;
        // The outputs are written only once the lock has succeeded; on failure the caller's values
        // stay untouched.
        width = surface.width();
        height = surface.height();
        pixels.resize(std::size_t(width) * std::size_t(height));
        for (int y = 0; y < height; ++y) {
            // Rows are found by pitch, which counts bytes and may exceed width * 4. With width
            // 1366 a row holds 5464 bytes; if the pitch is 5504, row 2 starts at byte 11008, while
            // its copy starts at element 2732. The result therefore has no padding between rows.
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(locked.bits) +
                                                                     std::ptrdiff_t(y) * locked.pitch);
            std::copy(row, row + width, pixels.begin() + std::ptrdiff_t(y) * width);
        }
        // Unlocks before withBackBuffer() releases the surface and the batch opens again.
        surface.unlockRect();
        return true;
    });
}

bool D3DCanvas::saveBackBuffer(const std::string& path) {
    return withBackBuffer([&](gpu::Surface& surface) {
        return gpu::saveSurfaceToFile(path, gpu::ImageFileFormat::Png, &surface, nullptr) == S_OK;
    });
}

namespace {

/// Images of one animation store, loaded through a texture cache of its own that keeps nothing:
/// every image belongs to the frame list that asked for it.
class TexturImages final : public AnimationImages {
public:
    TexturPtr load(const std::string& file, const SearchPath& paths, GobArchive* archive) override {
        // An empty search path list is passed as null, so the request carries either usable paths
        // or none.
        const TexturRequest request(&file, paths.count() > 0 ? &paths : nullptr, nullptr, archive);
        Textur* made = textures.getTextur(&request, false);
        // Ownership passes to the returned pointer, whose deleter destroys the image. A null image
        // is harmless there, since deleting null does nothing.
        return TexturPtr(made, [](Textur* t) { delete t; });
    }
    platform::Rect rectOf(const Textur* image) const override {
        return image ? image->getRect() : platform::Rect{};
    }

private:
    TexturenManager textures;
};

std::unique_ptr<AnimationImages> makeTexturImages() {
    return std::make_unique<TexturImages>();
}

// Owns the device canvas; setActiveCanvas() stores only the raw pointer, so this has to outlive
// its installation.
std::unique_ptr<D3DCanvas> installed;

} // namespace

void installDeviceServices() {
    // A repeated call keeps the existing canvas and merely installs it and the factory again,
    // which also replaces another canvas set in between.
    if (!installed)
        installed = std::make_unique<D3DCanvas>();
    setActiveCanvas(installed.get());
    setAnimationImagesFactory(&makeTexturImages);
}

void uninstallDeviceServices() {
    // The pointer is withdrawn before the canvas is destroyed, or activeCanvas() would return a
    // dangling one. A different canvas installed meanwhile stays active, though the image factory
    // is cleared in either case.
    if (activeCanvas() == installed.get())
        setActiveCanvas(nullptr);
    installed.reset();
    setAnimationImagesFactory(nullptr);
}
