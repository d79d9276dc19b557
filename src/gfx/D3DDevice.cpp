// D3D: creating and releasing the device, its state, frames, the window style and the fonts.
#include "gfx/D3D.h"

#include "gfx/D3DInternal.h"
#include "platform/base/CRuntime.h"

#include "gfx/D3DCanvas.h"

#include "core/DInput.h"
#include "core/GobArchive.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "gfx/EffectList.h"
#include "gfx/FontManager.h"
#include "gfx/MeshList.h"
#include "gfx/ResolutionConfirmBox.h"
#include "gfx/ResourceArchive.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"

#include <algorithm>

namespace gpu = platform::gpu;
namespace win = platform::window;

using namespace d3dInternal;

// ---- device ------------------------------------------------------------------------------------

HRESULT D3D::initDevice() {
    // The steps build on each other: the adapter answers for caps and desktop format, the device
    // needs the finished presentParameters, and sprite and fonts need the device. The sprite
    // object must already exist, because this method only calls create() on it and release() drops
    // it.
    direct3D = gpu::Adapter::create();
    if (!direct3D)
        return E_FAIL;

    win::WindowSystem& ws = win::windowSystem();
    const win::WindowHandle w = mainWindow();
    presentParameters.deviceWindow = reinterpret_cast<void*>(std::uintptr_t(w));
    ws.removeSystemMenuCommand(w, win::systemCommand::Maximize);
    ws.removeSystemMenuCommand(w, win::systemCommand::Size);
    // Clears only the maximize-box bit and leaves the window's other style bits as they are.
    ws.setWindowStyle(w, ws.windowStyle(w) & ~win::style::MaximizeBox);

    gpu::DeviceCaps caps;
    direct3D->deviceCaps(caps);
    // One set capability bit is enough to choose hardware vertex processing; software is used only
    // when the adapter reports none at all.
    const std::uint32_t vertexProcessing = caps.vertexProcessingCaps != 0
                                               ? gpu::kCreateHardwareVertexProcessing
                                               : gpu::kCreateSoftwareVertexProcessing;

    // In a window the back buffer takes the desktop's format. In fullscreen the format already
    // stored in presentParameters stays, so a mode must have been applied before.
    if (!fullscreen) {
        D3DDISPLAYMODE desktop;
        if (FAILED(direct3D->currentDisplayMode(desktop)))
            return E_FAIL;
        presentParameters.backBufferFormat = desktop.format;
    }

    if (FAILED(direct3D->createDevice(presentParameters.deviceWindow, vertexProcessing, presentParameters,
                                      device)) ||
        !device) {
        release();
        return E_FAIL;
    }
    if (FAILED(sprite->create())) {
        release();
        return E_FAIL;
    }

    loadFonts();
    screenRect = {0, 0, std::int32_t(width), std::int32_t(height)};
    // This reference has to be given up before the device is reset or released; resetDevice() and
    // release() both do so first.
    device->getBackBuffer(0, 0, backBuffer.put());
    // From here on screens, loading screens and animation stores draw and load through the device.
    installDeviceServices();
    // While the display-mode box is open, a left press answers it instead of reaching the screens.
    DInput::getInstance()->setConfirmationClick([](InputState* state) {
        // The box is looked up at each press, because changeResolution() makes a new one and
        // confirmResolution() or revertResolution() removes it. With no box open the press does
        // nothing here.
        if (ResolutionConfirmBox* box = D3D::getInstance()->getConfirmationBox()) {
            const platform::Vec2 p = state->getPosition();
            box->click(&p);
        }
    });
    // Comes after the device and the services, since these resources are loaded through them;
    // without globals the start still succeeds.
    if (APIGlobals* globals = engine->getAPIGlobals())
        globals->loadResources();
    setWindowStyle();
    updateTitle();
    return S_OK;
}

// Takes things down from users to owners: first the services, then fonts, meshes, effects,
// textures and the sprite, and the device last. Each pointer is tested, so it also works after an
// initDevice() that stopped halfway.
void D3D::release() {
    uninstallDeviceServices();
    if (fontManager) {
        fontManager->release();
        fontManager.reset();
    }
    if (meshList) {
        meshList->clear();
        meshList.reset();
    }
    if (effectList) {
        effectList->clear();
        effectList.reset();
    }
    // The splash came from this manager, so its pointer is cleared together with it.
    texturenManager.reset();
    splash = nullptr;
    if (sprite) {
        sprite->release();
        sprite.reset();
    }
    if (direct3D) {
        // The back buffer belongs to the device and the device to the adapter, hence this order.
        backBuffer.reset();
        device.reset();
        direct3D.reset();
    }
}

HRESULT D3D::testCooperativeLevel() {
    if (!device)
        return E_FAIL;
    // A reset that did not succeed leaves the device unusable until one does.
    if (resetPending)
        return static_cast<HRESULT>(0x88760869u);
    return device->testCooperativeLevel();
}

void D3D::endScene() {
    if (!device)
        return;
    // Ending the batch sends the collected sprites to the device, which must happen while the
    // scene is still open.
    if (sprite)
        sprite->end();
    device->endScene();
    device->present();
}

void D3D::setWindowStyle() {
    win::WindowSystem& ws = win::windowSystem();
    const win::WindowHandle w = mainWindow();
    const std::uint32_t style = fullscreen ? win::style::Border : win::style::OverlappedWindow;
    ws.setWindowStyle(w, style);
    // Grows the client size by the frame, so that the drawable area stays width x height; left and
    // top come out zero or negative.
    const platform::Rect adjusted =
        win::WindowSystem::adjustWindowRect({0, 0, std::int32_t(width), std::int32_t(height)}, style, false);
    int x = adjusted.left;
    int y = adjusted.top;
    if (!fullscreen) {
        // Centres the outer window: in a work area 1920 wide, a window 1040 wide starts at (1920 -
        // 1040) / 2 = 440. A window larger than the work area starts at 0 rather than off the
        // screen.
        x = std::max(0, int((engine->workAreaWidth - float(adjusted.width())) * 0.5f));
        y = std::max(0, int((engine->workAreaHeight - float(adjusted.height())) * 0.5f));
    }
    ws.setPlacement(w, x, y, adjusted.width(), adjusted.height(), win::placement::Show);
    // The style set above replaced the whole style, so the maximize box has to be taken out again.
    ws.removeSystemMenuCommand(w, win::systemCommand::Maximize);
    ws.removeSystemMenuCommand(w, win::systemCommand::Size);
    ws.setWindowStyle(w, ws.windowStyle(w) & ~win::style::MaximizeBox);
}

void D3D::updateTitle() {
    char buffer[128];
    platform::formatInto(buffer, sizeof buffer, "%s  %d x %d", Engine::getInternalName().c_str(), int(width),
                         int(height));
    win::windowSystem().setTitle(mainWindow(), buffer);
}

void D3D::loadFonts() {
    if (fontManager) {
        fontManager->release();
        fontManager.reset();
    }
    GobArchive* archive = resourceArchive();
    // The tree is freed when this method returns, so the font manager may use it only while it is
    // being constructed.
    std::unique_ptr<Node> tree = Node::load("Fonts\\fonts.fnt", archive);
    fontManager = std::make_unique<FontManager>(tree.get(), archive);
}
