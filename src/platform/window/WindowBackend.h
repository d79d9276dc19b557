#pragma once
// What a backend (sdl or headless) supplies to the window system: the native side of windows,
// the events of the outside world, and the system services (message box, metrics, browser).
// The window system keeps every rule (messages, queue, focus, cursor counter, painting); a backend
// only realises and reports. Main thread only.
#include "platform/base/Types.h"
#include "platform/window/Display.h"
#include "platform/window/Messages.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::window {

/// What pointer translation needs to know of a window: the size of the frame last presented into
/// it (0, 0: none yet, pointer positions are taken 1:1), whether it is shown in full screen and
/// whether its class wants double-click messages.
struct PointerView {
    int frameWidth = 0;
    int frameHeight = 0;
    bool fullscreen = false;
    bool doubleClicks = false;
};

/// Where a backend delivers what happened outside; implemented by the window system.
class WindowEventSink {
public:
    virtual ~WindowEventSink() = default;
    /// Queues a message (focus messages also update the window system's focus).
    virtual void post(const Message& m) = 0;
    /// Queues a client-area pointer move, merged with a waiting one (MessageQueue::postPointerMove).
    virtual void postPointerMove(const Message& m) = 0;
    /// Marks the window's client area as needing a paint message.
    virtual void markInvalid(WindowHandle w) = 0;
    /// True when a message with this number for the window is still waiting.
    virtual bool isWaiting(WindowHandle w, std::uint32_t message) const = 0;
    /// The window the display presents into (NoWindow when none exists).
    virtual WindowHandle primaryWindow() const = 0;
    /// A key (keyboard-device key code) went down or up, in the order the system reported it;
    /// key repeats of a held key are not changes.
    virtual void keyChanged(std::uint8_t keyCode, bool down) = 0;
    virtual PointerView pointerView(WindowHandle w) const = 0;
};

/// A window's icon: width x height pixels 0xAARRGGBB, rows packed.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

/// The state of all keys, indexed by the keyboard device's key code; 0x80 = down.
using KeyStates = std::array<std::uint8_t, 256>;

/// A key going down or up (keyboard-device key code).
struct KeyChange {
    std::uint8_t code = 0;
    bool down = false;
    bool operator==(const KeyChange&) const = default;
};

/// The native half of the window system. Every window handle passed in was created through
/// createWindow and not yet destroyed.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;

    /// Creates the native window, hidden, with a client area of the given size. False on failure.
    virtual bool createWindow(WindowHandle w, const std::string& titleCp1252, std::uint32_t style,
                              const Rect& clientOnScreen) = 0;
    virtual void destroyWindow(WindowHandle w) = 0;
    /// Applies style, client rectangle (screen coordinates) and visibility.
    virtual void applyGeometry(WindowHandle w, std::uint32_t style, const Rect& clientOnScreen,
                               bool visible) = 0;
    virtual void applyTitle(WindowHandle w, const std::string& titleCp1252) = 0;
    /// Gives the window its icon (title bar, task list). The backend copies what it needs; one
    /// without a place for icons ignores it.
    virtual void applyIcon(WindowHandle, const WindowIcon&) {}
    /// Asks for the input focus (focus messages follow through the sink when it is granted).
    virtual void activate(WindowHandle w) = 0;
    /// The size of the client area as the system really shows it (full screen, a window manager
    /// that refused the size). False when unknown; the caller then uses the requested size.
    virtual bool nativeClientSize(WindowHandle w, int& width, int& height) = 0;

    /// Delivers every event that waits to the sink, as messages.
    virtual void pump(WindowEventSink& sink) = 0;
    /// Waits up to timeoutMs for an outside event. False when none can ever come (headless).
    virtual bool waitForEvent(int timeoutMs) = 0;

    virtual void setCursorVisible(bool visible) = 0;
    /// Shows a modal box; returns the answer (answer::*) or answer::None when it could not be shown.
    virtual int showMessageBox(const std::string& textCp1252, const std::string& captionCp1252,
                               std::uint32_t style) = 0;
    /// A system metric (metric::*); 0 for an unknown index or when the system cannot tell.
    virtual int systemMetric(int index) = 0;
    /// True when windows can be shown to the player; otherwise why names the display that could
    /// not be reached. Backends that need no display answer true.
    virtual bool displayAvailable(std::string& why) {
        why.clear();
        return true;
    }
    /// Opens an address in the user's browser; the caller has checked it. False on failure.
    virtual bool openUrl(const std::string& url) = 0;

    /// True when the keyboard can be read at all.
    virtual bool keyboardAvailable() = 0;
    /// The key states right now (after pump).
    virtual void readKeys(KeyStates& out) = 0;
    /// The attached game controllers (their names).
    virtual int controllerCount() = 0;

    /// Shows a finished frame (see Display.h). shown is where it lands, in client pixels.
    /// changedAreas (null: any): the only rectangles (frame pixels) that differ from the frame the
    /// window shows, which was shown at the same rectangle as this one.
    virtual void present(WindowHandle w, const std::uint32_t* argb, int width, int height, int pitchBytes,
                         const Rect& shown, const FrameAreas* changedAreas) = 0;
    /// Lends the window's own memory for a frame of width x height drawn 1:1 (see Display.h's
    /// lendFrameMemory). None by default: frames are then always copied by present.
    virtual std::uint32_t* lendFrameMemory(WindowHandle, int /*width*/, int /*height*/, FrameReclaim) {
        return nullptr;
    }
    virtual void setFullscreen(WindowHandle w, bool on) = 0;
    virtual bool isMinimized(WindowHandle w) = 0;
    /// Where the pointer is right now, in client pixels of the window, asked of the system itself
    /// rather than taken from the last pointer event. False when the system cannot tell (the
    /// default); the window system then keeps the position the event carries.
    virtual bool pointerPosition(WindowHandle, int& /*x*/, int& /*y*/) { return false; }
};

} // namespace platform::window
