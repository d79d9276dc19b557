// D3D: the splash picture shown while the game starts.
#include "gfx/D3D.h"

#include "gfx/D3DInternal.h"

#include "core/GobArchive.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"

namespace gpu = platform::gpu;

using namespace d3dInternal;

// ---- splash ------------------------------------------------------------------------------------

void D3D::loadSplash(std::string_view file) {
    if (!texturenManager)
        return;
    GobArchive* archive = resourceArchive();
    const std::string name(file);
    TexturRequest request(&name, nullptr, nullptr, archive);
    splash = texturenManager->getTextur(&request, true);
}

void D3D::splashShown() {
    // Only the start-up draws the splash: the picture would otherwise hold its memory for the
    // whole run.
    if (splash)
        splash->releasePicture();
}

void D3D::drawSplash() {
    if (!device)
        return;
    device->clear(0, nullptr, gpu::kClearTarget | gpu::kClearZBuffer, 0xFF646464u, 1.0f, 0);
    device->beginScene();
    if (sprite && sprite->begin(gpu::kSpriteAlphaBlend | gpu::kSpriteSortDepthFrontToBack)) {
        const platform::Rect source{0, 0, 1024, 768};
        sprite->drawTexturInRect(splash, &source, &screenRect, 1, 1, 0xFFFFFFFFu);
        sprite->end();
    }
    device->endScene();
    device->present();
}
