#pragma once
// The window system's headless backend: no native windows. Tests set what the outside world would
// report (injected messages, focus changes, key states, desktop sizes, message-box answers) and
// read what the game asked of the system (titles, styles, placements, cursor, message boxes,
// opened addresses, presented frames). Main thread only.
#include "platform/base/Result.h"
#include "platform/window/WindowBackend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::headless {

using window::KeyStates;
using window::Message;
using window::WindowHandle;

/// One message box the game showed.
struct MessageBoxRecord {
    std::string text;    // cp1252
    std::string caption; // cp1252
    std::uint32_t style = 0;
};

/// One change of a window's native geometry (style, client rectangle on screen, visibility).
struct GeometryRecord {
    WindowHandle window{};
    std::uint32_t style = 0;
    Rect client;
    bool visible = false;
};

class HeadlessWindowBackend final : public window::WindowBackend {
public:
    // ---- what tests set -----------------------------------------------------------------------

    /// Queues a message exactly as given; it reaches the window system at its next pump (peek,
    /// get, key reads). Pointer moves injected this way are not merged.
    void injectMessage(WindowHandle w, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    /// The window gains (or loses) the input focus: queues msg::SetFocus (msg::KillFocus). Gaining
    /// focus takes it from the window that had it, which gets msg::KillFocus first.
    void injectFocus(WindowHandle w, bool gained);
    /// The system reports that the window lost what it showed (uncovered, say) and needs
    /// painting; delivered at the next pump.
    void injectExposure(WindowHandle w) { exposed_.push_back(w); }
    /// A key goes down or up: sets its state and queues msg::KeyDown/KeyUp with its virtual key.
    void injectKey(WindowHandle w, std::uint8_t keyCode, bool down);
    /// Sets a key's state without any message (what the keyboard device and isKeyDownNow read);
    /// a change of it reaches the window system's key changes at the next pump, in order.
    void setKeyDown(std::uint8_t keyCode, bool down);
    void releaseAllKeys();

    void setDesktopSize(int width, int height);
    /// The usable area of the desktop (without panels); FullScreenClientHeight is this less a
    /// title bar. Defaults: desktop 1920 x 1080, work area 1920 x 1040.
    void setWorkArea(int width, int height);
    void setSwapButtons(bool swapped) { swapButtons_ = swapped; }
    /// The answer every message box returns (answer::*); default: the box's first button.
    void setMessageBoxAnswer(int answer) { boxAnswer_ = answer; }
    /// The client size the "system" really shows for every window, as a window manager or full
    /// screen would (0, 0: the requested size).
    void setShownClientSize(int width, int height);
    void setMinimized(bool minimized) { minimized_ = minimized; }
    /// Puts the "physical" pointer at (x, y) of the client area without any message, as a window
    /// that moves or changes size under a pointer at rest does; pointerPosition reports it.
    void setPointer(int x, int y) {
        pointerKnown_ = true;
        pointerX_ = x;
        pointerY_ = y;
    }
    /// pointerPosition reports nothing again (the default).
    void forgetPointer() { pointerKnown_ = false; }
    /// Makes the next input-system creation fail with this code (S_OK: succeed).
    void setInputCreateResult(HRESULT hr) { inputCreateResult_ = hr; }
    HRESULT inputCreateResult() const { return inputCreateResult_; }
    void setControllerCount(int n) { controllers_ = n; }
    /// Whether a browser could be started (default true).
    void setUrlOpenerWorks(bool works) { urlOpenerWorks_ = works; }

    // ---- what tests read ----------------------------------------------------------------------

    const std::vector<MessageBoxRecord>& messageBoxes() const { return boxes_; }
    /// Every title a window was given, in order (creation included).
    const std::vector<std::string>& titles() const { return titles_; }
    /// The icon a window was given last (an empty icon when none was).
    const window::WindowIcon& icon() const { return icon_; }
    const std::vector<GeometryRecord>& geometry() const { return geometry_; }
    bool cursorVisible() const { return cursorVisible_; }
    const std::vector<std::string>& openedUrls() const { return urls_; }
    int presentCount() const { return presents_; }
    /// Of them, the presents that sent on only the rectangles that changed, and the frame pixels
    /// all presents sent (a present without rectangles sends the whole frame).
    int presentsInPart() const { return presentsInPart_; }
    std::uint64_t framePixelsSent() const { return framePixelsSent_; }
    int presentedWidth() const { return presentedWidth_; }
    int presentedHeight() const { return presentedHeight_; }
    /// Where the last frame landed in client pixels.
    Rect presentedRect() const { return presentedRect_; }
    /// The rectangles the last present said had changed; false when it said nothing (any pixel
    /// may).
    bool presentedAreas(window::FrameAreas& areas) const {
        areas = presentedAreas_;
        return presentedAreasKnown_;
    }
    bool fullscreen() const { return fullscreen_; }
    int fullscreenChanges() const { return fullscreenChanges_; }
    WindowHandle focusedWindow() const { return focus_; }

    // ---- WindowBackend ------------------------------------------------------------------------
    bool createWindow(WindowHandle w, const std::string& titleCp1252, std::uint32_t style,
                      const Rect& clientOnScreen) override;
    void destroyWindow(WindowHandle w) override;
    void applyGeometry(WindowHandle w, std::uint32_t style, const Rect& clientOnScreen,
                       bool visible) override;
    void applyTitle(WindowHandle w, const std::string& titleCp1252) override;
    void applyIcon(WindowHandle, const window::WindowIcon& icon) override { icon_ = icon; }
    void activate(WindowHandle w) override;
    bool nativeClientSize(WindowHandle w, int& width, int& height) override;
    void pump(window::WindowEventSink& sink) override;
    bool waitForEvent(int timeoutMs) override;
    void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
    int showMessageBox(const std::string& textCp1252, const std::string& captionCp1252,
                       std::uint32_t style) override;
    int systemMetric(int index) override;
    bool openUrl(const std::string& url) override;
    bool keyboardAvailable() override { return true; }
    void readKeys(KeyStates& out) override { out = keys_; }
    int controllerCount() override { return controllers_; }
    void present(WindowHandle w, const std::uint32_t* argb, int width, int height, int pitchBytes,
                 const Rect& shown, const window::FrameAreas* changedAreas) override;
    void setFullscreen(WindowHandle w, bool on) override;
    bool isMinimized(WindowHandle) override { return minimized_; }
    bool pointerPosition(WindowHandle, int& x, int& y) override {
        if (!pointerKnown_)
            return false;
        x = pointerX_;
        y = pointerY_;
        return true;
    }

private:
    std::vector<Message> pending_;
    std::vector<WindowHandle> exposed_;
    KeyStates keys_{};
    std::vector<window::KeyChange> keyChanges_; // since the last pump
    WindowHandle focus_{};
    int desktopWidth_ = 1920;
    int desktopHeight_ = 1080;
    int workWidth_ = 1920;
    int workHeight_ = 1040;
    bool swapButtons_ = false;
    int boxAnswer_ = -1;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    bool minimized_ = false;
    bool pointerKnown_ = false;
    int pointerX_ = 0;
    int pointerY_ = 0;
    HRESULT inputCreateResult_ = S_OK;
    int controllers_ = 0;
    bool urlOpenerWorks_ = true;

    std::vector<MessageBoxRecord> boxes_;
    std::vector<std::string> titles_;
    window::WindowIcon icon_;
    std::vector<GeometryRecord> geometry_;
    bool cursorVisible_ = true;
    std::vector<std::string> urls_;
    int presents_ = 0;
    int presentsInPart_ = 0;
    std::uint64_t framePixelsSent_ = 0;
    int presentedWidth_ = 0;
    int presentedHeight_ = 0;
    Rect presentedRect_;
    window::FrameAreas presentedAreas_;
    bool presentedAreasKnown_ = false;
    bool fullscreen_ = false;
    int fullscreenChanges_ = 0;
};

/// The headless backend of the current window system. Selects nothing: call only while the
/// headless backend is selected (platform::selectBackend(Backend::Headless)); aborts otherwise.
HeadlessWindowBackend& headlessWindow();

} // namespace platform::headless
