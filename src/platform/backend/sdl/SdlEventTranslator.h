#pragma once
// Turns SDL events into window messages: pointer moves (merged while they wait, mapped from
// window pixels to back-buffer pixels and clamped to the back buffer), buttons and double clicks,
// wheels, keys with virtual keys, focus, the pointer leaving the window, the close button.
// Pure apart from its small memory of buttons, modifiers and the last pointer position, so tests
// feed it hand-made events. Main thread only.
#include "platform/window/WindowBackend.h"

#include <SDL2/SDL_events.h>

#include <cstdint>
#include <functional>

namespace platform::sdl {

using window::WindowHandle;

/// What the translator needs of the native window an event names.
struct NativeWindowInfo {
    WindowHandle handle{}; // NoWindow: not one of ours, the event is ignored
    int clientWidth = 0;   // client size in window pixels as SDL reports it
    int clientHeight = 0;
};

class SdlEventTranslator {
public:
    using Resolve = std::function<NativeWindowInfo(std::uint32_t sdlWindowId)>;

    /// Translates one event into messages delivered to sink. resolve maps the event's window id
    /// to our window and its client size; events of unknown windows produce nothing (key events
    /// without a window go to the primary window).
    void translate(const SDL_Event& e, const Resolve& resolve, window::WindowEventSink& sink);

private:
    std::intptr_t pointParam(const NativeWindowInfo& info, const window::PointerView& view, int x, int y);
    std::uintptr_t keyFlags() const;

    std::uintptr_t buttons_ = 0; // window::mouseKey bits of the buttons held
    bool shift_ = false;
    bool control_ = false;
    std::intptr_t lastPoint_ = 0;
};

} // namespace platform::sdl
