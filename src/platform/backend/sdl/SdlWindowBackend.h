#pragma once
// The window system's real backend on SDL2: one SDL window per window, SDL events translated into
// messages, SDL's message box, the display's bounds as metrics, the keyboard state SDL keeps, and
// frames shown through the window's surface or an SDL renderer's streaming texture (see
// SdlPresent.h). SDL's video part is started on first need and stopped with the backend. A window
// destroyed by another program, or a display that goes away, is reported as that window's close
// message on the next pump; from then on nothing is sent to it (see SdlX11Guard.h), and
// displayAvailable answers false once the display is lost. Main thread only.
#include "platform/window/WindowBackend.h"

#include <memory>

namespace platform::sdl {

/// Creates the SDL backend. Nothing is started until first used.
std::unique_ptr<window::WindowBackend> makeSdlWindowBackend();

} // namespace platform::sdl
