#pragma once
// The keyboard as a polled device: an input system object that creates the keyboard device and
// lists game controllers, and the keyboard device with its cooperative level, acquisition and
// 256-byte state. Key states come from the window system (SDL's keyboard state, or what a test
// set on the headless backend), together with the presses and releases in the order they came, so
// that the state a read reports keeps every key a person typed (see KeyboardDevice::getState).
// Main thread only.
#include "platform/base/Result.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::input {

/// Result codes of the devices.
inline constexpr HRESULT InputLost = static_cast<HRESULT>(0x8007001Eu);   // focus went away: acquire again
inline constexpr HRESULT NotAcquired = static_cast<HRESULT>(0x8007000Cu); // read before acquiring
inline constexpr HRESULT OtherHasPriority = static_cast<HRESULT>(0x80070005u); // cannot acquire now
inline constexpr HRESULT AlreadyAcquired = static_cast<HRESULT>(0x800700AAu);  // level change while acquired

/// Cooperative-level flags: exactly one of Exclusive / NonExclusive and one of Foreground /
/// Background.
namespace cooperation {
inline constexpr std::uint32_t Exclusive = 0x01;
inline constexpr std::uint32_t NonExclusive = 0x02;
inline constexpr std::uint32_t Foreground = 0x04;
inline constexpr std::uint32_t Background = 0x08;
} // namespace cooperation

/// Size of the keyboard state: one byte per key code, KeyDownBit set while the key is down.
inline constexpr std::size_t KeyboardStateSize = 256;

class KeyboardDevice;

/// Stands for the input system as a whole. Created with create(); owns nothing the devices need,
/// so devices may outlive it.
class InputSystem {
public:
    /// Creates the input system. Fails (out stays empty) when the keyboard cannot be read at all
    /// (no video on the real backend) or when the headless backend was told to fail; returns
    /// S_OK or that failure code.
    static HRESULT create(std::unique_ptr<InputSystem>& out);

    /// Creates the system keyboard device, not acquired, cooperative level NonExclusive |
    /// Background until set. Returns S_OK.
    HRESULT createKeyboard(std::unique_ptr<KeyboardDevice>& out);

    /// The number of attached game controllers. Nothing opens or reads them.
    int controllerCount();

private:
    InputSystem() = default;
};

/// The system keyboard.
///
/// Foreground level: the device can be acquired only while the window named in the level has the
/// input focus; when the focus goes, the next read fails with InputLost and the device is no
/// longer acquired, and acquiring fails with OtherHasPriority until the focus comes back. So a
/// caller that acquires before each read (and again after InputLost) reads every key up while the
/// window lacks focus. Background level: reads work whatever has the focus.
class KeyboardDevice {
public:
    /// Sets the cooperative level for a window. E_INVALIDARG for an unknown window or flags that
    /// do not name exactly one of each pair; E_NOTIMPL for Exclusive | Background (a keyboard
    /// cannot be taken from the whole system); AlreadyAcquired while acquired.
    HRESULT setCooperativeLevel(window::WindowHandle w, std::uint32_t flags);
    /// S_OK when acquired now, S_FALSE when it already was, OtherHasPriority when the level is
    /// Foreground and the window lacks the focus.
    HRESULT acquire();
    /// S_OK, or S_FALSE when it was not acquired.
    HRESULT unacquire();
    bool isAcquired() const { return acquired_; }

    /// Copies the state of all keys into data (size must be KeyboardStateSize): data[code] is
    /// KeyDownBit for a key that is down, 0 otherwise. Fails with E_POINTER / E_INVALIDARG for a
    /// null buffer or another size, NotAcquired when not acquired, InputLost when the focus has
    /// gone since acquiring (the device is then unacquired). On failure data is left as it was.
    ///
    /// The state is the keyboard's state now once every press and release since the last read
    /// has been shown. Reads are far apart (a poll every 25 ms or more) and a typed key may be
    /// down for less, so the changes are replayed in the order they came, as many in one read as
    /// keep that order visible: a read stops before a second change of one key, before any
    /// release once it has shown a press (a press is seen with the keys held at that moment, Shift
    /// for a capital) and before a press of a lower key code than one it has pressed (a reader
    /// that lists new presses by code sees them in the order typed).
    /// Each read shows at least one waiting change. Changes from before acquiring, or from while
    /// the device could not read, are dropped; at most PendingLimit wait, the oldest beyond that
    /// are shown at once.
    HRESULT getState(void* data, std::size_t size);

    static constexpr std::size_t PendingLimit = 64;

private:
    friend class InputSystem;
    KeyboardDevice() = default;
    bool mayRead() const;
    /// Shows the waiting changes that fit into this read (see getState).
    void replayChanges();

    window::WindowHandle window_{};
    std::uint32_t flags_ = cooperation::NonExclusive | cooperation::Background;
    bool acquired_ = false;
    window::KeyStates shown_{};              // the state the last read reported
    std::vector<window::KeyChange> pending_; // changes not yet shown, oldest first
};

} // namespace platform::input
