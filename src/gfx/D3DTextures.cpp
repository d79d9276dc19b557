// D3D::loadTexture: pictures read through the game-file reader into device textures.
#include "gfx/D3D.h"

#include "gfx/D3DInternal.h"

#include "core/GameFile.h"
#include "core/GobArchive.h"
#include "gfx/PictureCache.h"
#include "gfx/Textur.h"
#include "platform/gpu/Image.h"

namespace gpu = platform::gpu;

using namespace d3dInternal;

// ---- textures ----------------------------------------------------------------------------------

bool D3D::loadTexture(gpu::Ref<gpu::Texture>& out, const std::string& name, GobArchive* archive) {
    HRESULT hr = E_FAIL;
    // A picture some other owner holds already is not read or decoded again: both use its texture.
    if (device)
        if ((out = pictureCache().find(name, archive, device.get())))
            hr = S_OK;
    if (device && FAILED(hr)) {
        if (std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive)) {
            // One identical retry of a picture that does not decode.
            for (int attempt = 0; attempt < 2 && FAILED(hr); ++attempt)
                hr = gpu::createTextureFromMemory(*device, bytes->data(), bytes->size(), gpu::kDefaultSize,
                                                  gpu::kDefaultSize, 1, 0, gpu::Format::A8R8G8B8,
                                                  gpu::Pool::Managed, gpu::kFilterNone, gpu::kFilterNone, 0,
                                                  nullptr, out.put());
            if (SUCCEEDED(hr))
                pictureCache().add(name, archive, out.get());
        }
    }
    if (SUCCEEDED(hr) && out) {
        log4("D3D::loadTexture", "Textur geladen:  " + name);
        return true;
    }
    out.reset();
    log4("D3D::loadTexture", "Textur NICHT geladen:  " + name);
    return false;
}
