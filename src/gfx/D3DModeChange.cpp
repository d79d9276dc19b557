// D3D: display-mode changes, the confirmation of a new mode and going back from it.
#include "gfx/D3D.h"

#include "gfx/D3DInternal.h"

#include "gfx/ResolutionConfirmBox.h"

#include <algorithm>

namespace gpu = platform::gpu;
namespace win = platform::window;

using namespace d3dInternal;

// ---- display-mode changes ----------------------------------------------------------------------

void D3D::changeResolution(bool restore) {
    // With no listed mode nothing happens, not even for a restore.
    if (displayModeList.empty())
        return;
    if (selectedMode < 0 || selectedMode >= int(displayModeList.size()))
        selectedMode = 0;
    // A copy, because findDisplayMode() searches the same list and writes selectedMode.
    const D3DDISPLAYMODE wanted = displayModeList[std::size_t(selectedMode)];
    if (const D3DDISPLAYMODE* found = findDisplayMode(&wanted))
        pendingMode = *found;
    if (restore) {
        // Going back overrides the mode just looked up, and the window or fullscreen choice
        // returns with it.
        pendingMode = confirmedMode;
        fullscreen = confirmedFullscreen;
        presentParameters.windowed = !fullscreen;
    }
    width = pendingMode.width;
    height = pendingMode.height;
    // Size, fullscreen flag and parameters must be set before resetDevice(), which sizes the
    // window from width and height and hands presentParameters to the device.
    applyModeToParameters(pendingMode);
    loadFonts();
    resetDevice();
    // The box spans 30 to 70 percent of the new size: 1024 x 768 gives 307, 230 to 716, 537. A
    // restore opens none, so going back asks no further question.
    if (!restore)
        confirmBox =
            std::make_unique<ResolutionConfirmBox>(int(float(width) * 0.3f), int(float(height) * 0.3f),
                                                   int(float(width) * 0.7f), int(float(height) * 0.7f));
}

// Makes the pending mode the one a later changeResolution(true) returns to.
void D3D::confirmResolution() {
    confirmedMode = pendingMode;
    confirmedFullscreen = fullscreen;
    confirmBox.reset();
}

void D3D::revertResolution() {
    changeResolution(true);
    confirmBox.reset();
    // The restore leaves selectedMode on the rejected mode, so the index is moved back to the
    // confirmed one; if several entries are equal, the last one wins.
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
    // Only leaving fullscreen is limited. With a work area of 1920 x 1040, a 1920 x 1080 mode is
    // refused because 1080 exceeds 1040; an exact fit passes.
    return float(m.width) <= engine->workAreaWidth && float(m.height) <= engine->workAreaHeight;
}

// Changes the flags only; the device follows at its next reset. confirmedFullscreen keeps its
// value, so a restore can still undo the switch.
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
    // The mode counts as confirmed at once, so no box opens. With doNotApply only the fields
    // change, and the device is left alone.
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
    // A size equal to the work area is cut as well, since the window frame needs room around it.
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
        // Takes the frame's share off both sides. With a work area of 1920 x 1040 and a frame
        // adding 16 and 39, a 1920 x 1080 mode becomes 1904 x 1001. The minimum of 1 keeps a tiny
        // work area from wrapping the unsigned size.
        useW = std::uint32_t(std::max(1, std::int32_t(useW) - (adj.width() - std::int32_t(useW))));
        useH = std::uint32_t(std::max(1, std::int32_t(useH) - (adj.height() - std::int32_t(useH))));
    }
    fullscreen = false;
    confirmedFullscreen = false;
    width = useW;
    height = useH;
    // Filled in by hand instead of through applyModeToParameters(), because the size may be
    // smaller than that of the mode found.
    presentParameters.backBufferWidth = useW;
    presentParameters.backBufferHeight = useH;
    presentParameters.backBufferFormat = found->format;
    presentParameters.windowed = true;
    // Direct3D accepts no refresh rate other than 0 for a windowed device.
    presentParameters.fullScreenRefreshRate = 0;
    screenRect = {0, 0, std::int32_t(width), std::int32_t(height)};
    if (!doNotApply) {
        loadFonts();
        resetDevice();
    }
}
