// D3D: resetting the device and the list of objects that drop and rebuild their resources.
#include "gfx/D3D.h"

#include "gfx/D3DInternal.h"

#include "core/DInput.h"
#include "gfx/DeviceLoss.h"
#include "gfx/FontManager.h"
#include "gfx/MeshList.h"
#include "gfx/ResetObjekt.h"
#include "gfx/Sprite.h"
#include "gfx/Textur.h"

using namespace d3dInternal;

// ---- reset -------------------------------------------------------------------------------------

HRESULT D3D::resetDevice() {
    if (!device)
        return E_FAIL;
    // Direct3D refuses a reset while resources of its default pool or references to the back
    // buffer are still held, so all holders let go first.
    passLostDevice(texturenManager, meshList, sprite, fontManager);
    // A failed reset has already dropped the back buffer; the flag carries the wish for it over to
    // the next attempt.
    const bool hadBackBuffer = bool(backBuffer) || backBufferWanted;
    backBuffer.reset();
    // The latest added holder is told first. The callbacks must not add or remove holders, as that
    // would invalidate the iterators.
    for (auto it = resetList.rbegin(); it != resetList.rend(); ++it)
        (*it)->onLostDevice();

    setWindowStyle();

    // Starts as a failure so that the loop runs; it stops at the first success.
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < kResetAttempts && FAILED(hr); ++attempt)
        hr = device->reset(presentParameters);
    if (FAILED(hr)) {
        // The device stays lost; the holders keep their resources released until a later reset
        // succeeds, and nothing is drawn meanwhile.
        backBufferWanted = hadBackBuffer;
        // From now on testCooperativeLevel() reports a failure without asking the device.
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
    passResetDevice(sprite, texturenManager, meshList, fontManager);
    if (DInput* input = engine->getDInput()) {
        // Waits until the new size is in place.
        input->getMouse()->updateScale();
        input->getMouse()->resetButtons();
    }
    return S_OK;
}

void D3D::addResetObjekt(ResetObjekt* holder) {
    // The list does not own the holder and accepts duplicates, which are then called twice. A
    // holder must be removed before it is destroyed.
    resetList.push_back(holder);
}

void D3D::removeResetObjekt(ResetObjekt* holder) {
    // Going backwards, an erase shifts only entries already visited, so every duplicate is
    // removed; an unknown holder changes nothing.
    for (std::size_t i = resetList.size(); i-- > 0;)
        if (resetList[i] == holder)
            resetList.erase(resetList.begin() + std::ptrdiff_t(i));
}
