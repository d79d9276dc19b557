// The Direct3D wrapper: its single instance, construction from the "Display" settings and
// saving them.
#include "gfx/D3D.h"

#include "gfx/D3DInternal.h"

#include "core/Node.h"
#include "core/SingleInstances.h"
#include "gfx/EffectList.h"
#include "gfx/FontManager.h"
#include "gfx/MeshList.h"
#include "gfx/ResetObjekt.h"
#include "gfx/ResolutionConfirmBox.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"

namespace gpu = platform::gpu;

using namespace d3dInternal;

// ---- construction ------------------------------------------------------------------------------

D3D* D3D::getInstance() {
    return SingleInstance<D3D>::get("D3D");
}

bool D3D::exists() {
    return SingleInstance<D3D>::exists();
}

D3D* D3D::existing() {
    // The check comes first because getInstance() would construct the wrapper; the three lookups
    // below rely on this to construct nothing.
    return exists() ? getInstance() : nullptr;
}

Sprite* D3D::existingSprite() {
    D3D* d3d = existing();
    return d3d ? d3d->getSprite() : nullptr;
}

platform::gpu::Device* D3D::existingDevice() {
    D3D* d3d = existing();
    return d3d ? d3d->getDevice() : nullptr;
}

TexturenManager* D3D::existingTextures() {
    D3D* d3d = existing();
    return d3d ? d3d->getTexturenManager() : nullptr;
}

D3D::D3D() {
    engine = Engine::getInstance();

    sprite = std::make_unique<Sprite>();
    texturenManager = std::make_unique<TexturenManager>();
    // The mesh list receives the cache's raw pointer, so the cache has to exist first.
    meshList = std::make_unique<MeshList>(texturenManager.get());
    effectList = std::make_unique<EffectList>();

    const DisplaySettings settings = readDisplaySettings(engine->getConfig());

    // chooseDisplayMode() below picks from this list, so the list has to be filled before it.
    enumDisplayModes();

    presentParameters.backBufferCount = 1;
    presentParameters.multiSampleType = 0;
    presentParameters.swapEffect = gpu::SwapEffect::Copy;
    presentParameters.enableAutoDepthStencil = true;
    presentParameters.autoDepthStencilFormat = gpu::Format::D24S8;
    // Locking the back buffer, as D3DCanvas::readBackBuffer() does, needs this flag.
    presentParameters.flags = gpu::kPresentFlagLockableBackBuffer;
    presentParameters.presentationInterval = gpu::kPresentIntervalImmediate;

    chooseDisplayMode(settings);
}

D3D::~D3D() {
    log4("D3D::~D3D", "D3D Device freigegeben!");
    release();
    confirmBox.reset();
    displayModeList.clear();
    resetList.clear();
}

// ---- settings ----------------------------------------------------------------------------------

D3D::DisplaySettings D3D::readDisplaySettings(const Node* config) const {
    DisplaySettings settings;
    // Start values for whatever the section leaves out: each getInt() below passes the current
    // value as its fallback.
    settings.wanted = {std::uint32_t(engine->screenWidth), std::uint32_t(engine->screenHeight), 60,
                       gpu::Format::X8R8G8B8};
    D3DDISPLAYMODE& wanted = settings.wanted;
    if (!config) {
        log4("D3D::D3D", "Keine Config gefunden, initialisiere f\xFCr den ersten start!"); // für
    } else if (Node* display = config->getChild(0, "Display")) {
        if (Node* res = display->getChild(0, "Resolution")) {
            wanted.width = std::uint32_t(res->getInt(0, int(wanted.width)));
            wanted.height = std::uint32_t(res->getInt(1, int(wanted.height)));
        }
        if (Node* details = display->getChild(0, "Details")) {
            wanted.refreshRate = std::uint32_t(details->getInt(0, int(wanted.refreshRate)));
            // The format is replaced only when a second value is present; a lone refresh rate
            // leaves X8R8G8B8.
            if (details->getValueCount() > 1)
                wanted.format = gpu::Format(std::uint32_t(details->getInt(1, int(wanted.format))));
        }
        if (Node* fs = display->getChild(0, "Fullscreen"))
            settings.fullscreen = fs->getBool(0, settings.fullscreen);
    }
    return settings;
}

void D3D::chooseDisplayMode(const DisplaySettings& settings) {
    const D3DDISPLAYMODE& wanted = settings.wanted;
    fullscreen = settings.fullscreen;
    // Only a strictly larger size forces full screen. With a work area of 1920 x 1040, a wanted
    // 1920 x 1080 window goes full screen because 1080 > 1040, while 1920 x 1040 stays a window.
    if ((float(wanted.width) > engine->workAreaWidth || float(wanted.height) > engine->workAreaHeight) &&
        !fullscreen)
        fullscreen = true;
    // Taken after the correction above, so saveConfig() writes a forced full screen as well.
    confirmedFullscreen = fullscreen;

    // When no mode is found, the confirmed mode, the size and the present parameters keep their
    // former values.
    if (const D3DDISPLAYMODE* chosen = findDisplayMode(&wanted)) {
        confirmedMode = *chosen;
        width = chosen->width;
        height = chosen->height;
        applyModeToParameters(*chosen);
    }
}

void D3D::applySettings(const Node* config) {
    // A copy, because chooseDisplayMode() overwrites presentParameters and the old values are
    // needed to see what changed.
    const gpu::PresentParameters before = presentParameters;
    chooseDisplayMode(readDisplaySettings(config));
    if (!device)
        return;
    // A window takes the desktop's format, as when the device is made.
    if (!fullscreen && direct3D) {
        // This has to precede the comparison below. If the window runs in a desktop format of
        // R5G6B5 and the listed mode says X8R8G8B8, unchanged settings would otherwise look like a
        // new format and reset the device. A failed query keeps the listed format.
        D3DDISPLAYMODE desktop;
        if (SUCCEEDED(direct3D->currentDisplayMode(desktop)))
            presentParameters.backBufferFormat = desktop.format;
    }
    const gpu::PresentParameters& now = presentParameters;
    const bool sameSize =
        now.backBufferWidth == before.backBufferWidth && now.backBufferHeight == before.backBufferHeight;
    if (sameSize && now.backBufferFormat == before.backBufferFormat && now.windowed == before.windowed &&
        now.fullScreenRefreshRate == before.fullScreenRefreshRate)
        return;
    // The fonts are made for the back buffer's size: the same size keeps them as they are.
    if (!sameSize)
        loadFonts();
    resetDevice();
}

// Saves the confirmed mode and not pendingMode, so a mode still awaiting its answer is not
// written. The order of the values has to match what readDisplaySettings() reads.
void D3D::saveConfig(Node* root) {
    if (!root)
        return;
    auto add = [](Node* parent, const char* name, std::initializer_list<int> values) {
        auto n = std::make_unique<Node>(name);
        for (int v : values)
            n->addValue(std::make_unique<NodeValue>(v));
        parent->addChild(std::move(n));
    };
    auto display = std::make_unique<Node>("Display");
    add(display.get(), "Resolution", {int(confirmedMode.width), int(confirmedMode.height)});
    // A window stores refresh rate 0: a confirmed 1280 x 720 window gives Resolution 1280 and 720,
    // Details 0 and the format code, Fullscreen 0.
    add(display.get(), "Details",
        {confirmedFullscreen ? int(confirmedMode.refreshRate) : 0, int(std::uint32_t(confirmedMode.format))});
    add(display.get(), "Fullscreen", {confirmedFullscreen ? 1 : 0});
    root->addChild(std::move(display));
}
