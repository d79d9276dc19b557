#pragma once
// The input service as the shell and the device service use it: start-up, the keyboard poll,
// the window messages and the mouse state. Polling and dispatch to receivers come with the input
// service's own work; until then these calls do nothing. A single instance (getInstance); main
// thread only.
#include "platform/base/Result.h"
#include "platform/window/Messages.h"

#include <cstdint>

/// The mouse as receivers read it (position in back-buffer pixels).
class Mouse {
public:
    /// Takes the back buffer's size for the conversion of window pixels.
    void updateScale() {}
    /// Releases every button.
    void resetButtons() {}
};

class DInput {
public:
    /// The service, created on first use.
    static DInput* getInstance();

    /// Opens the keyboard. instance: the process's module handle (unused here). S_OK or a failure.
    HRESULT initDInput(void* instance);
    /// One keyboard poll and its receiver calls.
    void update();
    /// A window message the shell passes on once the engine is up.
    void handleMessage(platform::window::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);
    Mouse* getMouse() { return &mouse; }
    /// Left-button presses seen since start-up (the start screen plays its click from it until
    /// receivers get the presses themselves).
    int countLeftPresses() const { return leftPresses; }

private:
    DInput() = default;
    Mouse mouse;
    int leftPresses = 0;
};
