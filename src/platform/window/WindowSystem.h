#pragma once
// The window system: window classes and windows, the message queue and its loop calls, the
// default handling of messages, painting, focus, the cursor counter, message boxes, system
// metrics, the keyboard's current state and opening web addresses.
//
// Sections: windows and classes | painting and focus | messages | system services | display.
//
// One instance serves the process (windowSystem()); it runs on the backend that was selected when
// it was created. Everything here is main thread only. Texts (titles, box texts) are cp1252.
#include "platform/base/Types.h"
#include "platform/window/MessageQueue.h"
#include "platform/window/Messages.h"
#include "platform/window/WindowBackend.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::window {

/// What a window class gives its windows: the procedure that receives their messages, the class
/// style (classStyle::*; DoubleClicks turns quick second presses into double-click messages) and
/// the icon they show (null: the system's own).
struct WindowClass {
    std::string name;
    std::uint32_t style = 0;
    WindowProcedure procedure;
    std::shared_ptr<const WindowIcon> icon;
};

/// Height of a title bar in pixels, used by the frame arithmetic and the usable-size metrics.
inline constexpr int TitleBarHeight = 23;

class WindowSystem final : private WindowEventSink {
public:
    /// Takes ownership of the backend.
    explicit WindowSystem(std::unique_ptr<WindowBackend> backend);
    /// Destroys the remaining native windows without sending messages.
    ~WindowSystem() override;
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // ---- windows and classes ------------------------------------------------------------------

    /// Registers a class. False when the name is empty, already registered or has no procedure.
    bool registerClass(const WindowClass& windowClass);

    /// Creates a hidden window of a registered class. x, y, width, height are the outer rectangle
    /// in screen pixels; the client area is what remains inside the frame of the style. The
    /// procedure gets msg::Create before this returns; a result of -1 from it refuses the window.
    /// Returns NoWindow when the class is unknown, the native window cannot be made or it is
    /// refused. The first window created becomes the primary window (the one Display.h presents
    /// into) until it is destroyed.
    WindowHandle createWindow(std::string_view className, std::string_view titleCp1252, std::uint32_t style,
                              int x, int y, int width, int height);

    /// Sends msg::Destroy to the window's procedure, then removes the window and every message
    /// waiting for it. False when w names no window.
    bool destroyWindow(WindowHandle w);
    bool isWindow(WindowHandle w) const;
    /// The window the display presents into: the earliest created window still alive.
    WindowHandle primaryWindow() const override;

    /// The style word (0 when w names no window).
    std::uint32_t windowStyle(WindowHandle w) const;
    /// Replaces the style word. The frame changes the client area at once (outer rectangle kept).
    /// Visibility is not changed by this call (style::Visible is ignored here; windowStyle reports
    /// it from the window's state). False when w names no window.
    bool setWindowStyle(WindowHandle w, std::uint32_t newStyle);

    /// Moves and/or sizes the outer rectangle and shows or hides the window (placement::* flags;
    /// NoMove keeps x, y, NoSize keeps width, height; Show shows and activates unless NoActivate).
    /// False when w names no window.
    bool setPlacement(WindowHandle w, int x, int y, int width, int height, std::uint32_t flags);
    /// The outer rectangle in screen pixels (empty when w names no window).
    Rect windowRect(WindowHandle w) const;
    /// The client rectangle, (0, 0, width, height).
    Rect clientRect(WindowHandle w) const;
    bool isVisible(WindowHandle w) const;

    bool setTitle(WindowHandle w, std::string_view titleCp1252);
    std::string title(WindowHandle w) const;

    /// Removes a command (systemCommand::*) from the window's system menu. A window has a system
    /// menu while its style has style::SystemMenu; it starts with Restore, Move, Size, Minimize,
    /// Maximize and Close. False when there is no menu or the command is not in it. Without
    /// systemCommand::Size and ThickFrame a window cannot be resized; without Maximize and
    /// style::MaximizeBox it cannot be maximised (native windows are never resizable here).
    bool removeSystemMenuCommand(WindowHandle w, std::uint32_t command);
    bool hasSystemMenuCommand(WindowHandle w, std::uint32_t command) const;

    /// The outer rectangle a window of the style needs around the client rectangle: frame of 8
    /// pixels for a thick frame, 3 for a dialog frame, 1 for a plain border; a title bar of
    /// TitleBarHeight when the style has a caption; 20 more on top with a menu bar.
    static Rect adjustWindowRect(const Rect& client, std::uint32_t style, bool hasMenu);

    // ---- painting and focus -------------------------------------------------------------------

    /// Marks the whole client area valid: no paint message is pending for it.
    bool validate(WindowHandle w);
    /// Marks the client area invalid: a msg::Paint is produced once no other message waits.
    bool invalidate(WindowHandle w);
    /// Sends msg::Paint to the procedure now when the window is invalid and visible.
    bool updateWindow(WindowHandle w);
    /// Invalidates and sends msg::Paint now.
    bool redrawWindow(WindowHandle w);
    /// Brings the window to the front and asks for the input focus; msg::SetFocus follows when the
    /// system grants it (headless: at once).
    bool activate(WindowHandle w);
    /// The window that has the input focus, as the last focus messages told (NoWindow: none).
    WindowHandle focusedWindow() const { return focused_; }

    // ---- messages -----------------------------------------------------------------------------

    /// Collects outside events into the queue, then looks for a message for filter (NoWindow: any
    /// window, and messages of no window) in [first, last] (0, 0: all). Order: queued messages
    /// first in, first out; then msg::Quit once posted (only with filter NoWindow); then a paint
    /// message of an invalid visible window (taking it validates the window). flags peek::Remove
    /// takes the message out. Returns false when none waits.
    bool peekMessage(Message& out, WindowHandle filter, std::uint32_t first, std::uint32_t last,
                     std::uint32_t flags);
    /// Like peekMessage with peek::Remove, waiting until a message comes. Returns 0 for msg::Quit
    /// (out.wParam is the exit code), 1 for any other message, -1 when none can ever come (the
    /// headless backend with an empty queue) or filter names no window.
    int getMessage(Message& out, WindowHandle filter, std::uint32_t first, std::uint32_t last);
    /// Character messages are not produced; kept so the loop reads as it always has.
    void translateMessage(const Message&) {}
    /// Calls the procedure of m.window with m; returns its result (0 when m names no window).
    std::intptr_t dispatchMessage(const Message& m);
    /// Queues a message for w (NoWindow: a message of no window). False when w names no window.
    bool postMessage(WindowHandle w, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    /// The default handling: msg::Close destroys the window; msg::Paint validates it; every other
    /// message is ignored. Returns 0.
    std::intptr_t defaultProcedure(WindowHandle w, std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam);
    /// Posts msg::Quit with the exit code; it is delivered after the messages already waiting.
    void postQuitMessage(int exitCode);

    // ---- system services ----------------------------------------------------------------------

    /// Adds 1 (show) or -1 (hide) to the cursor counter and returns the new count. The system
    /// cursor is visible while the count is >= 0; it starts at 0.
    int showCursor(bool show);

    /// Shows a modal message box (box::* style: buttons and icon) and returns the answer
    /// (answer::*; answer::None when it could not be shown). The text also goes to stderr unless
    /// echo is false (the caller says it on the terminal its own way, or the program goes on after
    /// it and writes it to its log instead). owner may be NoWindow; the box does not need a window.
    int messageBox(WindowHandle owner, std::string_view textCp1252, std::string_view captionCp1252,
                   std::uint32_t styleBits, bool echo = true);

    /// A system metric (metric::*): desktop size, usable client size of a maximised window,
    /// swapped mouse buttons. 0 for an unknown index.
    int systemMetric(int index);
    /// True when windows can be shown; otherwise why names the display that could not be reached.
    bool displayAvailable(std::string& why);

    /// Collects outside events, then tells whether the key (a keyboard-device key code) is down.
    bool isKeyDownNow(std::uint8_t keyCode);
    /// isKeyDownNow for the Escape key.
    bool isEscapeDown();
    /// Collects outside events, then copies the current key states.
    void readKeys(KeyStates& out);
    /// Collects outside events into the queue without taking any message.
    void pumpEvents();
    /// Collects outside events, then moves the key presses and releases reported since the last
    /// call into out (appended, oldest first). Only the newest KeyChangeLimit are kept while nobody
    /// takes them.
    void takeKeyChanges(std::vector<KeyChange>& out);
    static constexpr std::size_t KeyChangeLimit = 256;

    /// Opens a web address (http:// or https://, no blanks or control characters) in the user's
    /// browser, without a shell. False when the address is refused or the browser cannot start.
    bool openUrl(std::string_view url);

    // ---- display ------------------------------------------------------------------------------

    /// See Display.h.
    void present(const std::uint32_t* argb, int width, int height, int pitchBytes, const Rect* dest,
                 const FrameAreas* changedAreas = nullptr);
    void setFullscreen(bool on);
    bool isFullscreen() const { return fullscreen_; }
    bool isMinimized();
    /// The client size as shown (backend's answer, else the requested one) of the primary window.
    bool shownClientSize(int& width, int& height);
    /// The size of the last presented frame (0, 0 before the first present).
    int lastFrameWidth() const { return frameWidth_; }
    int lastFrameHeight() const { return frameHeight_; }
    /// See Display.h's shownFrameSerial.
    std::uint64_t shownFrameSerial() const { return shownSerial_; }
    /// Frames handed to the backend to show (what a present that only keeps the frame does not
    /// count).
    std::uint64_t framesSent() const { return framesSent_; }

    /// The backend (for backend-specific test access).
    WindowBackend& backend() { return *backend_; }

private:
    struct Window {
        WindowHandle handle = NoWindow;
        std::string className;
        WindowProcedure procedure;
        std::uint32_t classStyle = 0;
        std::string title;
        std::uint32_t style = 0;
        Rect outer;
        bool visible = false;
        bool invalid = false;
        bool destroying = false;
        std::vector<std::uint32_t> systemMenu;
    };

    Window* find(WindowHandle w);
    const Window* find(WindowHandle w) const;
    /// Sets whether the window needs painting; false when there is no such window.
    bool setInvalid(WindowHandle w, bool invalid);
    Rect clientOnScreen(const Window& win) const;
    void applyGeometry(Window& win);
    std::intptr_t call(WindowHandle w, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    // WindowEventSink
    void post(const Message& m) override;
    void postPointerMove(const Message& m) override;
    bool isWaiting(WindowHandle w, std::uint32_t message) const override;
    PointerView pointerView(WindowHandle w) const override;
    void keyChanged(std::uint8_t keyCode, bool down) override;
    /// The system asks for a repaint: the window may have lost what it showed.
    void markInvalid(WindowHandle w) override {
        frameLost();
        invalidate(w);
    }
    /// What the primary window shows may no longer be the frame presented last.
    void frameLost();
    void noteFocus(const Message& m);
    /// A button message that arrives while pointerStale_ gets the pointer's position as the
    /// backend reports it now, in frame pixels, when the backend can tell.
    void takePointerAnew(Message& m);

    std::unique_ptr<WindowBackend> backend_;
    std::map<std::string, WindowClass> classes_;
    std::map<WindowHandle, std::unique_ptr<Window>> windows_;
    std::uintptr_t nextHandle_ = 1;
    MessageQueue queue_;
    std::deque<KeyChange> keyChanges_;
    bool quitPending_ = false;
    int quitCode_ = 0;
    WindowHandle focused_ = NoWindow;
    int cursorCount_ = 0;
    bool fullscreen_ = false;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    /// Where the last frame landed in client pixels (changed rectangles hold only for the same).
    Rect frameShown_;
    std::uint64_t shownSerial_ = 0;
    std::uint64_t framesSent_ = 0;
    /// Set when a window's geometry, the full-screen state or the presented frame's size changed
    /// and no pointer move has arrived since: the position a button event carries may then be the
    /// one from before the change (a pointer at rest under a window that moved or was resized
    /// sends no move, and some systems stamp button events with the last known position).
    bool pointerStale_ = false;
};

/// The process's window system, created on first use for the backend selected at that moment
/// (platform::backendServices()); recreated when the selected backend has changed since.
WindowSystem& windowSystem();
/// Destroys the current window system (its windows vanish without messages); the next
/// windowSystem() creates a fresh one. Tests call it to start from a clean state.
void resetWindowSystem();

} // namespace platform::window
