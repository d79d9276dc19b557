#include "platform/backend/sdl/SdlEventTranslator.h"

#include "platform/input/KeyCodes.h"
#include "platform/window/Display.h"

#include <algorithm>
#include <cmath>

namespace platform::sdl {

using namespace platform::window;

std::uintptr_t SdlEventTranslator::keyFlags() const {
    return buttons_ | (shift_ ? mouseKey::Shift : 0) | (control_ ? mouseKey::Control : 0);
}

std::intptr_t SdlEventTranslator::pointParam(const NativeWindowInfo& info, const PointerView& view, int x,
                                             int y) {
    int frameW = view.frameWidth;
    int frameH = view.frameHeight;
    if (frameW <= 0 || frameH <= 0) {
        frameW = info.clientWidth;
        frameH = info.clientHeight;
    }
    PixelPoint p{x, y};
    if (frameW > 0 && frameH > 0) {
        if (info.clientWidth > 0 && info.clientHeight > 0)
            p = clientToFrame(x, y, fitFrame(info.clientWidth, info.clientHeight, frameW, frameH), frameW,
                              frameH);
        // SDL keeps reporting positions outside the window while a button is held, and the bars
        // of a scaled frame lie outside the back buffer: such points go to the nearest edge, since
        // a negative coordinate would read as a large unsigned one once packed.
        p.x = std::clamp(p.x, 0, frameW - 1);
        p.y = std::clamp(p.y, 0, frameH - 1);
    } else {
        p.x = std::clamp(p.x, 0, 0xFFFF);
        p.y = std::clamp(p.y, 0, 0xFFFF);
    }
    lastPoint_ = packPoint(p.x, p.y);
    return lastPoint_;
}

namespace {
std::uintptr_t buttonBit(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return mouseKey::Left;
    case SDL_BUTTON_RIGHT:
        return mouseKey::Right;
    case SDL_BUTTON_MIDDLE:
        return mouseKey::Middle;
    case SDL_BUTTON_X1:
        return mouseKey::Extra1;
    case SDL_BUTTON_X2:
        return mouseKey::Extra2;
    default:
        return 0;
    }
}

// Message numbers of a button: down, up, double click.
struct ButtonMessages {
    std::uint32_t down = 0, up = 0, doubleClick = 0;
};

ButtonMessages buttonMessages(std::uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return {msg::LeftButtonDown, msg::LeftButtonUp, msg::LeftButtonDoubleClick};
    case SDL_BUTTON_RIGHT:
        return {msg::RightButtonDown, msg::RightButtonUp, msg::RightButtonDoubleClick};
    case SDL_BUTTON_MIDDLE:
        return {msg::MiddleButtonDown, msg::MiddleButtonUp, msg::MiddleButtonDoubleClick};
    case SDL_BUTTON_X1:
    case SDL_BUTTON_X2:
        return {msg::ExtraButtonDown, msg::ExtraButtonUp, msg::ExtraButtonDoubleClick};
    default:
        return {};
    }
}
} // namespace

void SdlEventTranslator::translate(const SDL_Event& e, const Resolve& resolve, WindowEventSink& sink) {
    switch (e.type) {
    case SDL_MOUSEMOTION: {
        const NativeWindowInfo info = resolve(e.motion.windowID);
        if (info.handle == NoWindow)
            return;
        const std::intptr_t lp = pointParam(info, sink.pointerView(info.handle), e.motion.x, e.motion.y);
        sink.postPointerMove(Message{info.handle, msg::MouseMove, keyFlags(), lp, 0});
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const NativeWindowInfo info = resolve(e.button.windowID);
        const ButtonMessages m = buttonMessages(e.button.button);
        if (info.handle == NoWindow || m.down == 0)
            return;
        const PointerView view = sink.pointerView(info.handle);
        const std::intptr_t lp = pointParam(info, view, e.button.x, e.button.y);
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (down)
            buttons_ |= buttonBit(e.button.button);
        else
            buttons_ &= ~buttonBit(e.button.button);
        std::uintptr_t wp = keyFlags();
        if (e.button.button == SDL_BUTTON_X1)
            wp |= std::uintptr_t(1) << 16;
        else if (e.button.button == SDL_BUTTON_X2)
            wp |= std::uintptr_t(2) << 16;
        std::uint32_t number = down ? m.down : m.up;
        // Every second press of a quick series is a double click, for classes that ask for them.
        if (down && view.doubleClicks && e.button.clicks >= 2 && e.button.clicks % 2 == 0)
            number = m.doubleClick;
        sink.post(Message{info.handle, number, wp, lp, 0});
        return;
    }
    case SDL_MOUSEWHEEL: {
        const NativeWindowInfo info = resolve(e.wheel.windowID);
        if (info.handle == NoWindow)
            return;
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.f : 1.f;
        const int dy = int(std::lround(double(e.wheel.preciseY * flip) * WheelNotch));
        const int dx = int(std::lround(double(e.wheel.preciseX * flip) * WheelNotch));
        if (dy != 0)
            sink.post(Message{info.handle, msg::MouseWheel, packWheel(dy, keyFlags()), lastPoint_, 0});
        if (dx != 0)
            sink.post(
                Message{info.handle, msg::MouseHorizontalWheel, packWheel(dx, keyFlags()), lastPoint_, 0});
        return;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        shift_ = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        control_ = (e.key.keysym.mod & KMOD_CTRL) != 0;
        NativeWindowInfo info = resolve(e.key.windowID);
        if (info.handle == NoWindow)
            info.handle = sink.primaryWindow();
        if (info.handle == NoWindow)
            return;
        const int sc = int(e.key.keysym.scancode);
        const std::uint8_t code = input::keyCodeForScancode(sc);
        const std::uint8_t vk = input::virtualKeyForScancode(sc, int(e.key.keysym.sym));
        if (code == 0 && vk == 0)
            return;
        const bool down = e.type == SDL_KEYDOWN;
        // The keyboard device replays these in order, so a key pressed and released between two
        // of its reads is still seen.
        if (code != 0 && !(down && e.key.repeat))
            sink.keyChanged(code, down);
        std::intptr_t lp =
            1 | (std::intptr_t(code & 0x7F) << 16) | ((code & 0x80) ? (std::intptr_t(1) << 24) : 0);
        if (!down)
            lp |= (std::intptr_t(1) << 30) | (std::intptr_t(1) << 31);
        else if (e.key.repeat)
            lp |= std::intptr_t(1) << 30;
        sink.post(Message{info.handle, down ? msg::KeyDown : msg::KeyUp, vk, lp, 0});
        return;
    }
    case SDL_WINDOWEVENT: {
        const NativeWindowInfo info = resolve(e.window.windowID);
        if (info.handle == NoWindow)
            return;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            if (!sink.isWaiting(info.handle, msg::Close))
                sink.post(Message{info.handle, msg::Close, 0, 0, 0});
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            sink.post(Message{info.handle, msg::SetFocus, 0, 0, 0});
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // Buttons released outside while the focus was elsewhere must not stay "held".
            buttons_ = 0;
            shift_ = control_ = false;
            sink.post(Message{info.handle, msg::KillFocus, 0, 0, 0});
            return;
        case SDL_WINDOWEVENT_LEAVE:
            // The pointer went onto the frame or beyond; in full screen there is no frame.
            if (!sink.pointerView(info.handle).fullscreen)
                sink.post(Message{info.handle, msg::NcMouseMove, 0, 0, 0});
            return;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        // After these the window may hold nothing of the frame shown before: it is painted again.
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            sink.markInvalid(info.handle);
            return;
        default:
            return;
        }
    }
    case SDL_QUIT: {
        // The system asks the program to end (last window closed, a signal): the same as the
        // close button of the main window.
        const WindowHandle w = sink.primaryWindow();
        if (w != NoWindow && !sink.isWaiting(w, msg::Close))
            sink.post(Message{w, msg::Close, 0, 0, 0});
        return;
    }
    default:
        return;
    }
}

} // namespace platform::sdl
