#include "gfx/D3D.h"

#include "gfx/D3DCanvas.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/GameFile.h"
#include "core/GobArchive.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "gfx/EffectList.h"
#include "gfx/FontManager.h"
#include "gfx/MeshList.h"
#include "gfx/MyGlobals.h"
#include "gfx/ResetObjekt.h"
#include "gfx/ResolutionConfirmBox.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"
#include "platform/base/CRuntime.h"
#include "platform/gpu/Image.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <cstdlib>

namespace gpu = platform::gpu;
namespace win = platform::window;

namespace {

void log4(std::string_view method, std::string_view text) {
    std::string line(method);
    line += "   ";
    line += text;
    logLine(4, 2, line);
}

win::WindowHandle mainWindow() {
    return Engine::exists() ? Engine::getInstance()->getMainWindow() : win::NoWindow;
}

// The formats asked of the adapter, in this order.
constexpr gpu::Format kListedFormats[] = {gpu::Format::A1R5G5B5, gpu::Format::A2R10G10B10,
                                          gpu::Format::A8R8G8B8, gpu::Format::R5G6B5,
                                          gpu::Format::X1R5G5B5, gpu::Format::X8R8G8B8};

std::int32_t formatCode(const D3DDISPLAYMODE& m) {
    return std::int32_t(m.format);
}

bool sameSizeAndFormat(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return a.width == b.width && a.height == b.height && a.format == b.format;
}

} // namespace

// ---- modes -----------------------------------------------------------------------------------

namespace displayModes {

namespace {
// -1: a first, 1: b first, 0: equal under this criterion.
int compareBy(int code, const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    switch (code) {
    case 0:
        if (a.width != b.width)
            return a.width < b.width ? -1 : 1;
        if (a.height != b.height)
            return a.height < b.height ? -1 : 1;
        return 0;
    case 1:
        if (a.format != b.format)
            return formatCode(a) > formatCode(b) ? -1 : 1;
        return 0;
    case 2:
        if (a.refreshRate != b.refreshRate)
            return a.refreshRate < b.refreshRate ? -1 : 1;
        return 0;
    default:
        return 0;
    }
}
} // namespace

bool before(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b, const std::array<int, 3>& criteria) {
    for (int code : criteria) {
        if (code == 3)
            break;
        const int c = compareBy(code, a, b);
        if (c != 0)
            return c < 0;
    }
    return false;
}

void sort(std::vector<D3DDISPLAYMODE>& modes, const std::array<int, 3>& criteria) {
    std::stable_sort(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return before(a, b, criteria);
    });
}

void thin(std::vector<D3DDISPLAYMODE>& modes) {
    if (modes.size() < 2)
        return;
    std::vector<bool> keep(modes.size(), true);
    D3DDISPLAYMODE reference = modes.back();
    for (std::size_t i = modes.size() - 1; i-- > 0;) {
        const D3DDISPLAYMODE& m = modes[i];
        if (!sameSizeAndFormat(m, reference))
            reference = m;
        else if (m.refreshRate < reference.refreshRate)
            keep[i] = false;
    }
    std::vector<D3DDISPLAYMODE> out;
    for (std::size_t i = 0; i < modes.size(); ++i)
        if (keep[i])
            out.push_back(modes[i]);
    modes.swap(out);
}

void dropNarrow(std::vector<D3DDISPLAYMODE>& modes) {
    std::erase_if(modes, [](const D3DDISPLAYMODE& m) { return m.width < 800; });
}

int choose(const std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE* wanted) {
    if (modes.empty())
        return -1;
    if (!wanted)
        return int(modes.size()) - 1;
    int best = -1;
    std::int64_t bestScore = 0;
    for (std::size_t i = 0; i < modes.size(); ++i) {
        const D3DDISPLAYMODE& m = modes[i];
        if (m.width > wanted->width || m.height > wanted->height)
            continue;
        const std::int64_t score =
            std::llabs(std::int64_t(m.width) - std::int64_t(wanted->width)) +
            std::llabs(std::int64_t(m.height) - std::int64_t(wanted->height)) +
            std::llabs(std::int64_t(m.refreshRate) - std::int64_t(wanted->refreshRate)) +
            10 * std::llabs(std::int64_t(formatCode(m)) - std::int64_t(formatCode(*wanted)));
        if (best < 0 || score < bestScore) {
            best = int(i);
            bestScore = score;
        }
    }
    return best < 0 ? 0 : best;
}

} // namespace displayModes

// ---- construction ------------------------------------------------------------------------------

D3D* D3D::getInstance() {
    return SingleInstance<D3D>::get("D3D");
}

bool D3D::exists() {
    return SingleInstance<D3D>::exists();
}

D3D::D3D() {
    engine = Engine::getInstance();
    confirmedFullscreen = fullscreen;

    sprite = std::make_unique<Sprite>();
    texturenManager = std::make_unique<TexturenManager>();
    meshList = std::make_unique<MeshList>(texturenManager.get());
    effectList = std::make_unique<EffectList>();

    D3DDISPLAYMODE wanted{std::uint32_t(engine->screenWidth), std::uint32_t(engine->screenHeight), 60,
                          gpu::Format::X8R8G8B8};
    Node* config = engine->getConfig();
    if (!config) {
        log4("D3D::D3D", "Keine Config gefunden, initialisiere f\xFCr den ersten start!"); // für
    } else if (Node* display = config->getChild(0, "Display")) {
        if (Node* res = display->getChild(0, "Resolution")) {
            wanted.width = std::uint32_t(res->getInt(0, int(wanted.width)));
            wanted.height = std::uint32_t(res->getInt(1, int(wanted.height)));
        }
        if (Node* details = display->getChild(0, "Details")) {
            wanted.refreshRate = std::uint32_t(details->getInt(0, int(wanted.refreshRate)));
            if (details->getValueCount() > 1)
                wanted.format = gpu::Format(std::uint32_t(details->getInt(1, int(wanted.format))));
        }
        if (Node* fs = display->getChild(0, "Fullscreen")) {
            fullscreen = fs->getBool(0, fullscreen);
            confirmedFullscreen = fullscreen;
        }
    }

    enumDisplayModes();

    presentParameters.backBufferCount = 1;
    presentParameters.multiSampleType = 0;
    presentParameters.swapEffect = gpu::SwapEffect::Copy;
    presentParameters.enableAutoDepthStencil = true;
    presentParameters.autoDepthStencilFormat = gpu::Format::D24S8;
    presentParameters.flags = gpu::kPresentFlagLockableBackBuffer;
    presentParameters.presentationInterval = gpu::kPresentIntervalImmediate;

    if ((float(wanted.width) > engine->workAreaWidth || float(wanted.height) > engine->workAreaHeight) &&
        !fullscreen) {
        fullscreen = true;
        confirmedFullscreen = true;
    }

    if (const D3DDISPLAYMODE* chosen = findDisplayMode(&wanted)) {
        confirmedMode = *chosen;
        width = chosen->width;
        height = chosen->height;
        applyModeToParameters(*chosen);
    }
}

D3D::~D3D() {
    log4("D3D::~D3D", "D3D Device freigegeben!");
    release();
    confirmBox.reset();
    displayModeList.clear();
    resetList.clear();
}

void D3D::applyModeToParameters(const D3DDISPLAYMODE& mode) {
    presentParameters.backBufferWidth = mode.width;
    presentParameters.backBufferHeight = mode.height;
    presentParameters.backBufferFormat = mode.format;
    presentParameters.windowed = !fullscreen;
    presentParameters.fullScreenRefreshRate = fullscreen ? mode.refreshRate : 0;
}

void D3D::enumDisplayModes() {
    displayModeList.clear();
    if (std::unique_ptr<gpu::Adapter> adapter = gpu::Adapter::create()) {
        for (gpu::Format f : kListedFormats) {
            const std::uint32_t n = adapter->modeCount(f);
            for (std::uint32_t i = 0; i < n; ++i) {
                D3DDISPLAYMODE m;
                if (SUCCEEDED(adapter->enumMode(f, i, m)))
                    displayModeList.push_back(m);
            }
        }
    }
    sortDisplayModes(0, 1, 2);
    displayModes::thin(displayModeList);
    displayModes::dropNarrow(displayModeList);
    // Every mode operation needs a listed mode: the desktop's own stands in when the adapter
    // could not be asked or offered nothing usable.
    if (displayModeList.empty())
        displayModeList.push_back({std::uint32_t(engine->screenWidth > 0 ? engine->screenWidth : 1024),
                                   std::uint32_t(engine->screenHeight > 0 ? engine->screenHeight : 768), 60,
                                   gpu::Format::X8R8G8B8});
}

void D3D::sortDisplayModes(int c0, int c1, int c2) {
    sortCriteria = {c0, c1, c2};
    displayModes::sort(displayModeList, sortCriteria);
}

bool D3D::compareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) const {
    return displayModes::before(a, b, sortCriteria);
}

const D3DDISPLAYMODE* D3D::findDisplayMode(const D3DDISPLAYMODE* wanted) {
    const int index = displayModes::choose(displayModeList, wanted);
    if (index < 0)
        return nullptr;
    selectedMode = index;
    return &displayModeList[std::size_t(index)];
}

void D3D::cycleDisplayMode(int step) {
    if (displayModeList.empty())
        return;
    selectedMode += step;
    if (selectedMode < 0)
        selectedMode = int(displayModeList.size()) - 1;
    selectedMode %= int(displayModeList.size());
}

std::string D3D::getBitDepthName(gpu::Format format) {
    switch (std::uint32_t(format)) {
    case 21:
    case 22:
    case 35:
        return "32 Bit";
    case 23:
    case 24:
    case 25:
        return "16 Bit";
    default:
        return "";
    }
}

std::string D3D::getResolutionErrorText(int code) {
    if (code == 0)
        return "Sie k\xF6nnen kein Fenster setzen, das gr\xF6\xDF"
               "er als Ihr Desktop ist."; // können, größer
    if (code == 1)
        return "";
    return "unknown-error";
}

// ---- device ------------------------------------------------------------------------------------

HRESULT D3D::initDevice() {
    direct3D = gpu::Adapter::create();
    if (!direct3D)
        return E_FAIL;

    win::WindowSystem& ws = win::windowSystem();
    const win::WindowHandle w = mainWindow();
    presentParameters.deviceWindow = reinterpret_cast<void*>(std::uintptr_t(w));
    ws.removeSystemMenuCommand(w, win::systemCommand::Maximize);
    ws.removeSystemMenuCommand(w, win::systemCommand::Size);
    ws.setWindowStyle(w, ws.windowStyle(w) & ~win::style::MaximizeBox);

    gpu::DeviceCaps caps;
    direct3D->deviceCaps(caps);
    const std::uint32_t vertexProcessing = caps.vertexProcessingCaps != 0
                                               ? gpu::kCreateHardwareVertexProcessing
                                               : gpu::kCreateSoftwareVertexProcessing;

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
    device->getBackBuffer(0, 0, backBuffer.put());
    // From here on screens, loading screens and animation stores draw and load through the device.
    installDeviceServices();
    // While the display-mode box is open, a left press answers it instead of reaching the screens.
    DInput::getInstance()->setConfirmationClick([](InputState* state) {
        if (ResolutionConfirmBox* box = D3D::getInstance()->getConfirmationBox()) {
            const platform::Vec2 p = state->getPosition();
            box->click(&p);
        }
    });
    if (APIGlobals* globals = engine->getAPIGlobals())
        globals->loadResources();
    setWindowStyle();
    updateTitle();
    return S_OK;
}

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
    texturenManager.reset();
    splash = nullptr;
    if (sprite) {
        sprite->release();
        sprite.reset();
    }
    if (direct3D) {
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
    const platform::Rect adjusted =
        win::WindowSystem::adjustWindowRect({0, 0, std::int32_t(width), std::int32_t(height)}, style, false);
    int x = adjusted.left;
    int y = adjusted.top;
    if (!fullscreen) {
        x = std::max(0, int((engine->workAreaWidth - float(adjusted.width())) * 0.5f));
        y = std::max(0, int((engine->workAreaHeight - float(adjusted.height())) * 0.5f));
    }
    ws.setPlacement(w, x, y, adjusted.width(), adjusted.height(), win::placement::Show);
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
    GobArchive* archive = nullptr;
    if (auto* globals = myGlobals(engine->getAPIGlobals()))
        archive = globals->archive.get();
    std::unique_ptr<Node> tree = Node::load("Fonts\\fonts.fnt", archive);
    fontManager = std::make_unique<FontManager>(tree.get(), archive);
}

// ---- reset -------------------------------------------------------------------------------------

HRESULT D3D::resetDevice() {
    if (!device)
        return E_FAIL;
    if (texturenManager)
        texturenManager->onLostDevice();
    if (meshList)
        meshList->onLostDevice();
    if (sprite)
        sprite->onLostDevice();
    if (fontManager)
        fontManager->onLostDevice();
    const bool hadBackBuffer = bool(backBuffer) || backBufferWanted;
    backBuffer.reset();
    for (auto it = resetList.rbegin(); it != resetList.rend(); ++it)
        (*it)->onLostDevice();

    setWindowStyle();

    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < kResetAttempts && FAILED(hr); ++attempt)
        hr = device->reset(presentParameters);
    if (FAILED(hr)) {
        // The device stays lost; the holders keep their resources released until a later reset
        // succeeds, and nothing is drawn meanwhile.
        backBufferWanted = hadBackBuffer;
        resetPending = true;
        log4("D3D::resetDevice", "Reset fehlgeschlagen!");
        return hr;
    }
    backBufferWanted = false;
    resetPending = false;

    screenRect = {0, 0, std::int32_t(width), std::int32_t(height)};
    updateTitle();
    if (APIGlobals* globals = engine->getAPIGlobals())
        globals->loadResources();
    for (auto it = resetList.rbegin(); it != resetList.rend(); ++it)
        (*it)->onReset();
    if (hadBackBuffer)
        device->getBackBuffer(0, 0, backBuffer.put());
    if (sprite)
        sprite->onResetDevice();
    if (texturenManager)
        texturenManager->onResetDevice();
    if (meshList)
        meshList->onResetDevice();
    if (fontManager)
        fontManager->onResetDevice();
    if (DInput* input = engine->getDInput()) {
        input->getMouse()->updateScale();
        input->getMouse()->resetButtons();
    }
    return S_OK;
}

void D3D::addResetObjekt(ResetObjekt* holder) {
    resetList.push_back(holder);
}

void D3D::removeResetObjekt(ResetObjekt* holder) {
    for (std::size_t i = resetList.size(); i-- > 0;)
        if (resetList[i] == holder)
            resetList.erase(resetList.begin() + std::ptrdiff_t(i));
}

// ---- display-mode changes ----------------------------------------------------------------------

void D3D::changeResolution(bool restore) {
    if (displayModeList.empty())
        return;
    if (selectedMode < 0 || selectedMode >= int(displayModeList.size()))
        selectedMode = 0;
    const D3DDISPLAYMODE wanted = displayModeList[std::size_t(selectedMode)];
    if (const D3DDISPLAYMODE* found = findDisplayMode(&wanted))
        pendingMode = *found;
    if (restore) {
        pendingMode = confirmedMode;
        fullscreen = confirmedFullscreen;
        presentParameters.windowed = !fullscreen;
    }
    width = pendingMode.width;
    height = pendingMode.height;
    applyModeToParameters(pendingMode);
    loadFonts();
    resetDevice();
    if (!restore)
        confirmBox =
            std::make_unique<ResolutionConfirmBox>(int(float(width) * 0.3f), int(float(height) * 0.3f),
                                                   int(float(width) * 0.7f), int(float(height) * 0.7f));
}

void D3D::confirmResolution() {
    confirmedMode = pendingMode;
    confirmedFullscreen = fullscreen;
    confirmBox.reset();
}

void D3D::revertResolution() {
    changeResolution(true);
    confirmBox.reset();
    for (std::size_t i = 0; i < displayModeList.size(); ++i)
        if (displayModeList[i] == confirmedMode)
            selectedMode = int(i);
}

int D3D::confirmationAnswer() const {
    return confirmBox ? confirmBox->getResult() : -1;
}

bool D3D::canToggleFullscreen(bool leavingFullscreen) {
    if (!leavingFullscreen)
        return true;
    if (selectedMode < 0 || selectedMode >= int(displayModeList.size()))
        return false;
    const D3DDISPLAYMODE& m = displayModeList[std::size_t(selectedMode)];
    return float(m.width) <= engine->workAreaWidth && float(m.height) <= engine->workAreaHeight;
}

void D3D::setFullscreenFlag(bool fs) {
    fullscreen = fs;
    presentParameters.windowed = !fs;
}

void D3D::setFullscreenDesktop(bool doNotApply) {
    const D3DDISPLAYMODE wanted{std::uint32_t(engine->screenWidth), std::uint32_t(engine->screenHeight), 60,
                                gpu::Format::X8R8G8B8};
    const D3DDISPLAYMODE* found = findDisplayMode(&wanted);
    if (!found)
        return;
    confirmedMode = *found;
    fullscreen = true;
    confirmedFullscreen = true;
    width = found->width;
    height = found->height;
    applyModeToParameters(*found);
    screenRect = {0, 0, std::int32_t(width), std::int32_t(height)};
    if (!doNotApply) {
        loadFonts();
        resetDevice();
    }
}

void D3D::setWindowed(std::uint32_t w, std::uint32_t h, bool doNotApply) {
    const D3DDISPLAYMODE wanted{w, h, 60, gpu::Format::X8R8G8B8};
    const D3DDISPLAYMODE* found = findDisplayMode(&wanted);
    if (!found)
        return;
    confirmedMode = *found;
    std::uint32_t useW = found->width;
    std::uint32_t useH = found->height;
    bool clamped = false;
    if (float(useW) >= engine->workAreaWidth) {
        useW = std::uint32_t(engine->workAreaWidth);
        clamped = true;
    }
    if (float(useH) >= engine->workAreaHeight) {
        useH = std::uint32_t(engine->workAreaHeight);
        clamped = true;
    }
    if (clamped) {
        const platform::Rect adj = win::WindowSystem::adjustWindowRect(
            {0, 0, std::int32_t(useW), std::int32_t(useH)}, win::style::OverlappedWindow, false);
        useW = std::uint32_t(std::max(1, std::int32_t(useW) - (adj.width() - std::int32_t(useW))));
        useH = std::uint32_t(std::max(1, std::int32_t(useH) - (adj.height() - std::int32_t(useH))));
    }
    fullscreen = false;
    confirmedFullscreen = false;
    width = useW;
    height = useH;
    presentParameters.backBufferWidth = useW;
    presentParameters.backBufferHeight = useH;
    presentParameters.backBufferFormat = found->format;
    presentParameters.windowed = true;
    presentParameters.fullScreenRefreshRate = 0;
    screenRect = {0, 0, std::int32_t(width), std::int32_t(height)};
    if (!doNotApply) {
        loadFonts();
        resetDevice();
    }
}

// ---- settings ----------------------------------------------------------------------------------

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
    add(display.get(), "Details",
        {confirmedFullscreen ? int(confirmedMode.refreshRate) : 0, int(std::uint32_t(confirmedMode.format))});
    add(display.get(), "Fullscreen", {confirmedFullscreen ? 1 : 0});
    root->addChild(std::move(display));
}

// ---- splash ------------------------------------------------------------------------------------

void D3D::loadSplash(std::string_view file) {
    if (!texturenManager)
        return;
    GobArchive* archive = nullptr;
    if (auto* globals = myGlobals(engine->getAPIGlobals()))
        archive = globals->archive.get();
    const std::string name(file);
    TexturRequest request(&name, nullptr, nullptr, archive);
    splash = texturenManager->getTextur(&request, true);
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

// ---- textures ----------------------------------------------------------------------------------

bool D3D::loadTexture(gpu::Ref<gpu::Texture>& out, const std::string& name, GobArchive* archive) {
    HRESULT hr = E_FAIL;
    if (device) {
        if (std::optional<std::vector<std::uint8_t>> bytes = readGameFile(name, archive)) {
            // One identical retry of a picture that does not decode.
            for (int attempt = 0; attempt < 2 && FAILED(hr); ++attempt)
                hr = gpu::createTextureFromMemory(*device, bytes->data(), bytes->size(), gpu::kDefaultSize,
                                                  gpu::kDefaultSize, 1, 0, gpu::Format::A8R8G8B8,
                                                  gpu::Pool::Managed, gpu::kFilterNone, gpu::kFilterNone, 0,
                                                  nullptr, out.put());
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
