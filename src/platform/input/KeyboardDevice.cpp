#include "platform/input/KeyboardDevice.h"

#include "platform/backend/Backend.h"
#include "platform/backend/InputBackend.h"
#include "platform/window/WindowSystem.h"

#include <cstring>

namespace platform::input {

HRESULT InputSystem::create(std::unique_ptr<InputSystem>& out) {
    out.reset();
    window::WindowSystem& ws = window::windowSystem();
    if (const HRESULT hr = backendServices().input().beforeCreateInput(); FAILED(hr))
        return hr;
    if (!ws.backend().keyboardAvailable())
        return E_FAIL;
    out.reset(new InputSystem());
    return S_OK;
}

HRESULT InputSystem::createKeyboard(std::unique_ptr<KeyboardDevice>& out) {
    out.reset(new KeyboardDevice());
    return S_OK;
}

int InputSystem::controllerCount() {
    return window::windowSystem().backend().controllerCount();
}

HRESULT KeyboardDevice::setCooperativeLevel(window::WindowHandle w, std::uint32_t flags) {
    if (acquired_)
        return AlreadyAcquired;
    const bool exclusive = flags & cooperation::Exclusive;
    const bool nonExclusive = flags & cooperation::NonExclusive;
    const bool foreground = flags & cooperation::Foreground;
    const bool background = flags & cooperation::Background;
    if (exclusive == nonExclusive || foreground == background)
        return E_INVALIDARG;
    if (!window::windowSystem().isWindow(w))
        return E_INVALIDARG;
    if (exclusive && background)
        return E_NOTIMPL;
    window_ = w;
    flags_ = flags;
    return S_OK;
}

bool KeyboardDevice::mayRead() const {
    if (!(flags_ & cooperation::Foreground))
        return true;
    window::WindowSystem& ws = window::windowSystem();
    ws.pumpEvents(); // focus changes that wait must count
    return ws.isWindow(window_) && ws.focusedWindow() == window_;
}

HRESULT KeyboardDevice::acquire() {
    if (acquired_) {
        if (mayRead())
            return S_FALSE;
        acquired_ = false;
    }
    if (!mayRead())
        return OtherHasPriority;
    acquired_ = true;
    return S_OK;
}

HRESULT KeyboardDevice::unacquire() {
    return closeIfOpen(acquired_, S_FALSE);
}

HRESULT KeyboardDevice::getState(void* data, std::size_t size) {
    if (!data)
        return E_POINTER;
    if (size != KeyboardStateSize)
        return E_INVALIDARG;
    if (!acquired_)
        return NotAcquired;
    if (!mayRead()) {
        acquired_ = false;
        return InputLost;
    }
    window::KeyStates keys{};
    window::windowSystem().readKeys(keys);
    std::memcpy(data, keys.data(), KeyboardStateSize);
    return S_OK;
}

} // namespace platform::input
