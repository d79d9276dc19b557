/*
 * Simulates the window system in memory. Injected messages, exposures and key changes wait in
 * three queues until pump() hands them to the sink, while focus and key states change at once, so
 * a direct read can be ahead of the messages. Calls from the game are mostly just recorded, and
 * questions are answered from values the tests set.
 */
#include "platform/backend/headless/HeadlessWindowBackend.h"

#include "platform/input/KeyCodes.h"
#include "platform/window/WindowSystem.h"

#include <cstdio>
#include <cstdlib>

namespace platform::headless {

using namespace platform::window;

namespace {
// The virtual key of a key code, through the positional table (headless keys have no layout).
std::uint8_t virtualKeyOf(std::uint8_t keyCode) {
    // The first scancode that maps to the key code wins. A code without one gives 0, and
    // injectKey() still queues its message with that 0.
    for (int sc = 0; sc < 512; ++sc)
        if (input::keyCodeForScancode(sc) == keyCode)
            return input::virtualKeyForScancode(sc);
    return 0;
}

// Used when no answer has been set; style bits outside the button mask play no part.
int firstButtonAnswer(std::uint32_t style) {
    switch (style & box::ButtonMask) {
    case box::YesNo:
    case box::YesNoCancel:
        return answer::Yes;
    case box::RetryCancel:
        return answer::Retry;
    default:
        return answer::Ok;
    }
}
} // namespace

void HeadlessWindowBackend::injectMessage(WindowHandle w, std::uint32_t message, std::uintptr_t wParam,
                                          std::intptr_t lParam) {
    pending_.push_back(Message{w, message, wParam, lParam, 0});
}

void HeadlessWindowBackend::injectFocus(WindowHandle w, bool gained) {
    if (gained) {
        if (focus_ == w)
            return;
        // The old window's loss is queued before the new window's gain, so with A focused, a gain
        // for B delivers KillFocus to A, then SetFocus to B.
        if (focus_ != WindowHandle{})
            pending_.push_back(Message{focus_, msg::KillFocus, 0, 0, 0});
        focus_ = w;
        pending_.push_back(Message{w, msg::SetFocus, 0, 0, 0});
    } else if (focus_ == w) {
        focus_ = WindowHandle{};
        pending_.push_back(Message{w, msg::KillFocus, 0, 0, 0});
    }
}

void HeadlessWindowBackend::injectKey(WindowHandle w, std::uint8_t keyCode, bool down) {
    // Must be read before setKeyDown() overwrites the state, or every press would look like a
    // repeat.
    const bool wasDown = (keys_[keyCode] & input::KeyDownBit) != 0;
    setKeyDown(keyCode, down);
    // lParam as key messages carry it: repeat count 1, scan code, extended-key bit, previous
    // state and (for releases) the transition bit.
    std::intptr_t lParam = 1 | (std::intptr_t(keyCode & 0x7F) << 16) | (keyCode & 0x80 ? (1 << 24) : 0);
    // Key code 0xC8 gives 0x01480001 up to here: count 1, scan code 0x48 and the extended bit. A
    // first press leaves it so, a repeated press makes it 0x41480001 and a release 0xC1480001,
    // even if the key was not down.
    if (!down)
        lParam |= (std::intptr_t(1) << 30) | (std::intptr_t(1) << 31);
    else if (wasDown)
        lParam |= std::intptr_t(1) << 30;
    pending_.push_back(Message{w, down ? msg::KeyDown : msg::KeyUp, virtualKeyOf(keyCode), lParam, 0});
}

void HeadlessWindowBackend::setKeyDown(std::uint8_t keyCode, bool down) {
    const std::uint8_t state = down ? input::KeyDownBit : 0;
    // Only real changes are queued. A press and release between two pumps leaves keys_ as it was,
    // but both changes still reach the sink.
    if (keys_[keyCode] != state)
        keyChanges_.push_back(window::KeyChange{keyCode, down});
    keys_[keyCode] = state;
}

void HeadlessWindowBackend::releaseAllKeys() {
    // Goes through setKeyDown(), so held keys report a release as a key change, but no KeyUp
    // message is queued.
    for (int code = 0; code < int(keys_.size()); ++code)
        setKeyDown(std::uint8_t(code), false);
}

void HeadlessWindowBackend::setDesktopSize(int width, int height) {
    desktopWidth_ = width;
    desktopHeight_ = height;
}

void HeadlessWindowBackend::setWorkArea(int width, int height) {
    workWidth_ = width;
    workHeight_ = height;
}

void HeadlessWindowBackend::setShownClientSize(int width, int height) {
    shownWidth_ = width;
    shownHeight_ = height;
}

bool HeadlessWindowBackend::createWindow(WindowHandle w, const std::string& titleCp1252, std::uint32_t style,
                                         const Rect& clientOnScreen) {
    titles_.push_back(titleCp1252);
    geometry_.push_back(GeometryRecord{w, style, clientOnScreen, false});
    return true;
}

void HeadlessWindowBackend::destroyWindow(WindowHandle w) {
    if (focus_ == w)
        focus_ = WindowHandle{};
    // Drops what is still queued for the window, so the next pump names no destroyed window. Focus
    // is likewise given up without a KillFocus message.
    std::erase_if(pending_, [w](const Message& m) { return m.window == w; });
    std::erase(exposed_, w);
}

void HeadlessWindowBackend::applyGeometry(WindowHandle w, std::uint32_t style, const Rect& clientOnScreen,
                                          bool visible) {
    geometry_.push_back(GeometryRecord{w, style, clientOnScreen, visible});
}

void HeadlessWindowBackend::applyTitle(WindowHandle, const std::string& titleCp1252) {
    titles_.push_back(titleCp1252);
}

void HeadlessWindowBackend::activate(WindowHandle w) {
    injectFocus(w, true);
}

bool HeadlessWindowBackend::nativeClientSize(WindowHandle, int& width, int& height) {
    // Both sizes must be positive to count; otherwise the outputs stay untouched.
    if (shownWidth_ <= 0 || shownHeight_ <= 0)
        return false;
    width = shownWidth_;
    height = shownHeight_;
    return true;
}

void HeadlessWindowBackend::pump(WindowEventSink& sink) {
    // Swap first: a procedure run later must not see a half-drained list.
    std::vector<Message> batch;
    batch.swap(pending_);
    std::vector<WindowHandle> exposed;
    exposed.swap(exposed_);
    std::vector<window::KeyChange> keyChanges;
    keyChanges.swap(keyChanges_);
    // Key changes go out first, then exposures, then messages. Anything queued by the sink
    // meanwhile lands in the emptied members and waits for the next pump.
    for (const window::KeyChange& k : keyChanges)
        sink.keyChanged(k.code, k.down);
    for (const WindowHandle w : exposed)
        sink.markInvalid(w);
    for (const Message& m : batch)
        sink.post(m);
}

bool HeadlessWindowBackend::waitForEvent(int) {
    // Returns at once whatever the timeout. A key state set without a message does not count as an
    // event.
    return !pending_.empty() || !exposed_.empty();
}

int HeadlessWindowBackend::showMessageBox(const std::string& textCp1252, const std::string& captionCp1252,
                                          std::uint32_t style) {
    boxes_.push_back(MessageBoxRecord{textCp1252, captionCp1252, style});
    // Negative means no answer was set, so 0 is returned as a real answer.
    return boxAnswer_ >= 0 ? boxAnswer_ : firstButtonAnswer(style);
}

int HeadlessWindowBackend::systemMetric(int index) {
    switch (index) {
    case metric::ScreenWidth:
        return desktopWidth_;
    case metric::ScreenHeight:
        return desktopHeight_;
    case metric::FullScreenClientWidth:
        return workWidth_;
    case metric::FullScreenClientHeight:
        return workHeight_ - TitleBarHeight;
    case metric::SwapButton:
        return swapButtons_ ? 1 : 0;
    default:
        return 0;
    }
}

bool HeadlessWindowBackend::openUrl(const std::string& url) {
    if (!urlOpenerWorks_)
        return false;
    urls_.push_back(url);
    return true;
}

void HeadlessWindowBackend::present(WindowHandle, const std::uint32_t*, int width, int height, int,
                                    const Rect& shown, const window::FrameAreas* changedAreas) {
    ++presents_;
    // A null pointer means the whole frame, whereas an empty list is a partial present that sends
    // nothing. An 800x600 frame adds 480000 pixels without a list, but 200 with a single 10x20
    // rectangle; overlapping rectangles count twice.
    if (changedAreas) {
        ++presentsInPart_;
        for (const Rect& r : *changedAreas)
            framePixelsSent_ += std::uint64_t(r.width()) * std::uint64_t(r.height());
    } else {
        framePixelsSent_ += std::uint64_t(width) * std::uint64_t(height);
    }
    presentedAreasKnown_ = changedAreas != nullptr;
    presentedAreas_ = changedAreas ? *changedAreas : window::FrameAreas{};
    presentedWidth_ = width;
    presentedHeight_ = height;
    presentedRect_ = shown;
}

void HeadlessWindowBackend::setFullscreen(WindowHandle, bool on) {
    // Counts switches, not calls: asking for the mode already in force adds nothing.
    if (on != fullscreen_)
        ++fullscreenChanges_;
    fullscreen_ = on;
}

HeadlessWindowBackend& headlessWindow() {
    // The pointer form of dynamic_cast yields null for another backend type instead of throwing,
    // which the check below relies on.
    auto* b = dynamic_cast<HeadlessWindowBackend*>(&windowSystem().backend());
    if (!b) {
        std::fprintf(stderr, "headlessWindow() called while the sdl backend is selected\n");
        std::abort();
    }
    return *b;
}

} // namespace platform::headless
