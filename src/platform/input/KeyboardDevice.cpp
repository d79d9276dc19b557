#include "platform/input/KeyboardDevice.h"

#include "platform/backend/Backend.h"
#include "platform/backend/InputBackend.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <array>
#include <cstddef>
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
    // What happened before is no input for this device: the reads start from the keyboard as it
    // is now.
    window::WindowSystem& ws = window::windowSystem();
    ws.readKeys(shown_);
    ws.takeKeyChanges(pending_);
    pending_.clear();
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
    window::WindowSystem& ws = window::windowSystem();
    window::KeyStates now{};
    ws.readKeys(now);
    ws.takeKeyChanges(pending_);
    replayChanges();
    // With nothing left to show the keyboard's own state holds (a key held since before the
    // device was acquired, a change the system never reported).
    if (pending_.empty())
        shown_ = now;
    std::memcpy(data, shown_.data(), KeyboardStateSize);
    return S_OK;
}

void KeyboardDevice::replayChanges() {
    std::size_t next = 0;
    if (pending_.size() > PendingLimit) {
        for (; next < pending_.size() - PendingLimit; ++next)
            shown_[pending_[next].code] = pending_[next].down ? KeyDownBit : 0;
    }
    std::array<bool, KeyboardStateSize> changed{};
    int highestPressed = -1;
    for (; next < pending_.size(); ++next) {
        const window::KeyChange k = pending_[next];
        const std::uint8_t state = k.down ? KeyDownBit : 0;
        if (shown_[k.code] == state)
            continue; // no change of what is shown (a release the device never saw pressed)
        // Once a key went down the read ends before any release, so what was held with it
        // (Shift for a capital) is shown with it.
        if (changed[k.code] || (k.down ? int(k.code) < highestPressed : highestPressed >= 0))
            break;
        changed[k.code] = true;
        if (k.down)
            highestPressed = std::max(highestPressed, int(k.code));
        shown_[k.code] = state;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(next));
}

} // namespace platform::input
