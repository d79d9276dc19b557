#include "gfx/D3DCanvas.h"

#include "core/Engine.h"
#include "core/SearchPath.h"
#include "gfx/Animation.h"
#include "gfx/D3D.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/SpriteBatch.h"

#include <memory>

namespace gpu = platform::gpu;

int D3DCanvas::getWidth() const {
    return D3D::exists() ? int(D3D::getInstance()->getWidth()) : 1024;
}
int D3DCanvas::getHeight() const {
    return D3D::exists() ? int(D3D::getInstance()->getHeight()) : 768;
}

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

void D3DCanvas::drawSprite(const Textur* textur, const platform::Rect* source, platform::Vec2 scale,
                           platform::Vec2 position, platform::Color colour) {
    if (Sprite* sprite = D3D::getInstance()->getSprite())
        sprite->draw(textur, source, &scale, nullptr, 0.0, &position, colour);
}

void D3DCanvas::drawFrame(const platform::Rect& a, int corner, platform::Color colour, platform::Color) {
    if (auto* globals = dynamic_cast<MyGlobals*>(Engine::getInstance()->getAPIGlobals()))
        globals->drawRect2(a.left, a.top, a.right, a.bottom, corner, colour);
}

// The wrapper's font manager draws no text yet; texts appear once it does.
void D3DCanvas::drawText(const std::string&, const std::string&, const platform::Rect&, std::uint32_t,
                         platform::Color) {}

void D3DCanvas::drawTextOutline(const std::string&, const std::string&, const platform::Rect&, double, int,
                                int, std::uint32_t, platform::Color) {}

namespace {

/// Images of one animation store, loaded through a texture cache of its own that keeps nothing:
/// every image belongs to the frame list that asked for it.
class TexturImages final : public AnimationImages {
public:
    TexturPtr load(const std::string& file, const SearchPath& paths, GobArchive* archive) override {
        const TexturRequest request(&file, paths.count() > 0 ? &paths : nullptr, nullptr, archive);
        Textur* made = textures.getTextur(&request, false);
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

std::unique_ptr<D3DCanvas> installed;

} // namespace

void installDeviceServices() {
    if (!installed)
        installed = std::make_unique<D3DCanvas>();
    setActiveCanvas(installed.get());
    setAnimationImagesFactory(&makeTexturImages);
    if (auto* globals = dynamic_cast<MyGlobals*>(Engine::getInstance()->getAPIGlobals()))
        setResourceArchive(globals->archive.get());
}

void uninstallDeviceServices() {
    if (activeCanvas() == installed.get())
        setActiveCanvas(nullptr);
    installed.reset();
    setAnimationImagesFactory(nullptr);
    setResourceArchive(nullptr);
}
