/*
 * Passes frame presentation, full-screen state and frame-memory loans on to the one WindowSystem,
 * and does the integer arithmetic between client pixels and image pixels. fitFrame() decides where
 * an image lands in the client area and clientToFrame() inverts that placement for one point.
 * windowToBackBuffer() chains the two with the frame size the window system remembers, so pointer
 * positions agree with the picture only while presenting uses the same placement.
 */
#include "platform/window/Display.h"

#include "platform/base/StartupReport.h"
#include "platform/window/WindowSystem.h"

#include <cstdint>
#include <utility>

namespace platform::window {

void presentFrame(const std::uint32_t* argb, int width, int height, int pitchBytes, const Rect* dest,
                  const FrameAreas* changedAreas) {
    windowSystem().present(argb, width, height, pitchBytes, dest, changedAreas);
    startup::noteFrame();
}

std::uint64_t shownFrameSerial() {
    return windowSystem().shownFrameSerial();
}

void keepShownFrame() {
    startup::noteFrame();
}

std::uint32_t* lendFrameMemory(int width, int height, FrameReclaim reclaim) {
    WindowSystem& ws = windowSystem();
    const WindowHandle w = ws.primaryWindow();
    // Returning here never reaches the backend: reclaim is destroyed without being called, and
    // this call does not end an earlier loan.
    if (w == NoWindow || width <= 0 || height <= 0)
        return nullptr;
    return ws.backend().lendFrameMemory(w, width, height, std::move(reclaim));
}

void setFullscreen(bool on) {
    windowSystem().setFullscreen(on);
}
bool isFullscreen() {
    return windowSystem().isFullscreen();
}
bool isMinimized() {
    return windowSystem().isMinimized();
}

Rect fitFrame(int clientWidth, int clientHeight, int frameWidth, int frameHeight) {
    if (clientWidth <= 0 || clientHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return {};
    if (clientWidth == frameWidth && clientHeight == frameHeight)
        return {0, 0, clientWidth, clientHeight};
    // Compare the aspect ratios without rounding: client w/h against frame w/h.
    const std::int64_t byWidth = std::int64_t(clientWidth) * frameHeight;
    // Both products are 64-bit because two int sizes multiplied can overflow 32 bits. A 640x480
    // frame in a 1920x1080 client gives 921600 against 691200, so w = 691200 / 480 = 1440 and the
    // result is {240, 0, 1680, 1080}.
    const std::int64_t byHeight = std::int64_t(clientHeight) * frameWidth;
    int w = clientWidth;
    int h = clientHeight;
    if (byWidth > byHeight) // the client is wider: bars left and right
        w = int(byHeight / frameHeight);
    else if (byWidth < byHeight) // the client is taller: bars above and below
        h = int(byWidth / frameWidth);
    // When the spare width or height is odd, the halving rounds down and the right or bottom bar
    // gets the extra pixel.
    const int left = (clientWidth - w) / 2;
    const int top = (clientHeight - h) / 2;
    return {left, top, left + w, top + h};
}

namespace {
int scaleAxis(int v, int start, int shownSize, int frameSize) {
    // Floor division so that points left of or above the image map to negative pixels.
    const std::int64_t num = std::int64_t(v - start) * frameSize;
    // Division truncates toward zero, which would put the first bar pixels on image pixel 0. With
    // start 240, shownSize 1440 and frameSize 640, v = 239 gives -640 / 1440 = 0, corrected to -1.
    std::int64_t q = num / shownSize;
    if (num % shownSize != 0 && num < 0)
        --q;
    return int(q);
}
} // namespace

PixelPoint clientToFrame(int x, int y, const Rect& shown, int frameWidth, int frameHeight) {
    if (shown.empty() || frameWidth <= 0 || frameHeight <= 0)
        return {x, y};
    return {scaleAxis(x, shown.left, shown.width(), frameWidth),
            scaleAxis(y, shown.top, shown.height(), frameHeight)};
}

PixelPoint windowToBackBuffer(int x, int y) {
    WindowSystem& ws = windowSystem();
    int cw = 0;
    int ch = 0;
    if (ws.lastFrameWidth() <= 0 || !ws.shownClientSize(cw, ch))
        return {x, y};
    const Rect shown = fitFrame(cw, ch, ws.lastFrameWidth(), ws.lastFrameHeight());
    return clientToFrame(x, y, shown, ws.lastFrameWidth(), ws.lastFrameHeight());
}

} // namespace platform::window
