#pragma once
// What the graphics device and the video player need of the window system: showing a finished
// frame in the window, and the window's full-screen and minimised state. Implemented by the
// window layer for both backends; main thread only.
#include "platform/base/Types.h"

#include <cstdint>

namespace platform::window {

/// Shows an ARGB image (bytes B, G, R, A in memory; pitch in bytes) in the window.
/// dest == nullptr: the whole client area; 1:1 in a window, scaled with the aspect ratio kept and
/// the rest black in full screen. Otherwise the image is scaled into dest (client pixels).
/// The headless backend only counts the call; the device keeps what tests read.
void presentFrame(const std::uint32_t* argb, int width, int height, int pitchBytes,
                  const Rect* dest = nullptr);

/// Desktop full screen on or off for the one window (the back-buffer size stays the device's).
void setFullscreen(bool on);
bool isFullscreen();
/// True while the window is minimised (a full-screen device then reports itself lost).
bool isMinimized();

} // namespace platform::window
