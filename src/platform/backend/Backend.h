#pragma once
// Which backend the layer runs on. The game chooses once at start (sdl); tests choose headless.
// Every service of the layer (window and messages, graphics presentation, keyboard, audio,
// media) asks currentBackend() when it is created; nothing above platform/ depends on the answer.
#include "platform/base/Clock.h"

namespace platform {

enum class Backend { Sdl, Headless };

/// Selects the backend. Headless installs a fresh ManualClock as the current clock; Sdl installs
/// the steady clock.
void selectBackend(Backend b);
Backend currentBackend();
/// The headless backend's manual clock (valid while the headless backend is selected).
ManualClock& manualClock();

} // namespace platform
