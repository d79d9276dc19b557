/*
 * Keeps the windows, their messages, the focus and the record of the shown frame, and has one
 * native backend realise them. Outside events enter through pumpEvents: the backend calls back
 * into post, postPointerMove, keyChanged or markInvalid, and what they leave waits until the
 * program asks. peekMessage and getMessage hand messages out and dispatchMessage runs the window's
 * procedure; msg::Create, msg::Destroy and direct paints reach it without queueing. Since a
 * procedure may destroy its own window, code that follows such a call must look the handle up
 * again. Geometry and display changes renew the frame serial and can mark the pointer position
 * stale.
 */
#include "platform/window/WindowSystem.h"

#include "platform/backend/Backend.h"
#include "platform/base/Clock.h"
#include "platform/base/Text.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/Display.h"
#include "platform/window/OpenUrl.h"

#include <algorithm>
#include <cstdio>

namespace platform::window {

namespace {
// The menu a new window starts with. createWindow copies it into the window, so removing a command
// from one window leaves the others alone.
constexpr std::uint32_t kInitialSystemMenu[] = {systemCommand::Restore,  systemCommand::Move,
                                                systemCommand::Size,     systemCommand::Minimize,
                                                systemCommand::Maximize, systemCommand::Close};
/// The source of shown-frame serials, shared by every window system of the process, so that a
/// serial taken from one is never given out again by the next.
std::uint64_t gShownSerials = 0;
} // namespace

// The serial is raised before it is taken, so even a system that has shown nothing holds a number
// no earlier system held.
WindowSystem::WindowSystem(std::unique_ptr<WindowBackend> backend)
    : backend_(std::move(backend)), shownSerial_(++gShownSerials) {}

WindowSystem::~WindowSystem() {
    // Goes to the backend directly instead of through destroyWindow, so no procedure runs while
    // the system is being torn down.
    for (auto& [handle, win] : windows_)
        backend_->destroyWindow(handle);
    windows_.clear();
}

// ---- windows and classes ----------------------------------------------------------------------

WindowSystem::Window* WindowSystem::find(WindowHandle w) {
    // Null doubles as the test for a dead handle. The map owns windows by pointer, so the result
    // stays good while other windows come and go, until destroyWindow erases this one.
    auto it = windows_.find(w);
    return it == windows_.end() ? nullptr : it->second.get();
}

const WindowSystem::Window* WindowSystem::find(WindowHandle w) const {
    auto it = windows_.find(w);
    return it == windows_.end() ? nullptr : it->second.get();
}

bool WindowSystem::registerClass(const WindowClass& windowClass) {
    if (windowClass.name.empty() || !windowClass.procedure)
        return false;
    // emplace leaves an existing entry untouched, so a second registration under the same name
    // fails and the first class stays in force.
    return classes_.emplace(windowClass.name, windowClass).second;
}

// Example: client (0, 0, 640, 480) with ThickFrame and Caption has a frame of 8 and a top of 8 +
// 23 = 31, giving (-8, -31, 648, 488).
Rect WindowSystem::adjustWindowRect(const Rect& client, std::uint32_t s, bool hasMenu) {
    int frame = 0;
    // The thickest frame wins when several of these bits are set; their widths are not added up.
    if (s & style::ThickFrame)
        frame = 8;
    else if (s & style::DialogFrame)
        frame = 3;
    else if (s & style::Border)
        frame = 1;
    int top = frame;
    // The whole mask is compared, so a style holding just some of the Caption bits gets no title
    // bar.
    if ((s & style::Caption) == style::Caption)
        top += TitleBarHeight;
    if (hasMenu)
        top += 20;
    return {client.left - frame, client.top - top, client.right + frame, client.bottom + frame};
}

// The inverse of adjustWindowRect. Framing an empty rectangle gives the insets, negative at left
// and top, and subtracting them moves each edge inwards. With insets (-8, -31, 8, 8) an outer
// (100, 100, 756, 619) gives a client of (108, 131, 748, 611), which is 640 x 480.
Rect WindowSystem::clientOnScreen(const Window& win) const {
    const Rect insets = adjustWindowRect({}, win.style, false);
    Rect c{win.outer.left - insets.left, win.outer.top - insets.top, win.outer.right - insets.right,
           win.outer.bottom - insets.bottom};
    // An outer rectangle smaller than its own frame would give a negative size; it becomes an
    // empty client area at the left and top edge instead.
    c.right = std::max(c.right, c.left);
    c.bottom = std::max(c.bottom, c.top);
    return c;
}

// Whoever kept the previous serial finds it different on the next comparison and knows the picture
// can no longer be relied on.
void WindowSystem::frameLost() {
    shownSerial_ = ++gShownSerials;
}

// The one way geometry reaches the backend after creation. Both marks are set before the call, so
// events the backend reports from inside it already count as coming after the change.
void WindowSystem::applyGeometry(Window& win) {
    pointerStale_ = true;
    frameLost();
    backend_->applyGeometry(win.handle, win.style, clientOnScreen(win), win.visible);
}

WindowHandle WindowSystem::createWindow(std::string_view className, std::string_view titleCp1252,
                                        std::uint32_t s, int x, int y, int width, int height) {
    auto cls = classes_.find(std::string(className));
    if (cls == classes_.end())
        return NoWindow;
    auto win = std::make_unique<Window>();
    // The number is used up even when creation fails later, so a handle is not given out twice by
    // one system.
    win->handle = WindowHandle{nextHandle_++};
    win->className = cls->first;
    win->procedure = cls->second.procedure;
    win->classStyle = cls->second.style;
    win->title = std::string(titleCp1252);
    // Visibility lives in the window's visible flag; windowStyle puts the bit back when asked.
    win->style = s & ~style::Visible;
    win->outer = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    win->systemMenu.assign(std::begin(kInitialSystemMenu), std::end(kInitialSystemMenu));
    const WindowHandle h = win->handle;
    // On failure the window is not in the map yet, so dropping the local pointer is all the
    // cleanup needed.
    if (!backend_->createWindow(h, win->title, win->style, clientOnScreen(*win)))
        return NoWindow;
    frameLost(); // it may be the new primary window
    // An icon with fewer pixels than width x height is skipped and the window is still created.
    // The product is taken in size_t so that large sides do not overflow int.
    if (const WindowIcon* icon = cls->second.icon.get();
        icon && icon->width > 0 && icon->height > 0 &&
        icon->pixels.size() >= std::size_t(icon->width) * std::size_t(icon->height))
        backend_->applyIcon(h, *icon);
    // Must come before msg::Create: call finds the procedure through the map, and the procedure
    // may use its new handle at once.
    windows_.emplace(h, std::move(win));
    if (call(h, msg::Create, 0, 0) == -1) {
        // A refused window goes the normal way, so its procedure also receives msg::Destroy.
        destroyWindow(h);
        return NoWindow;
    }
    // The procedure may have destroyed the window during msg::Create without returning -1, hence
    // the lookup here and in the return below. Showing also activates, because NoActivate is not
    // passed.
    if ((s & style::Visible) && find(h))
        setPlacement(h, 0, 0, 0, 0, placement::NoMove | placement::NoSize | placement::Show);
    return find(h) ? h : NoWindow;
}

bool WindowSystem::destroyWindow(WindowHandle w) {
    Window* win = find(w);
    if (!win)
        return false;
    // A procedure that calls destroyWindow again while handling msg::Destroy ends here, which
    // stops endless recursion and a second native destroy.
    if (win->destroying)
        return true;
    win->destroying = true;
    // Runs while the window is still in the map, so the procedure can query it one last time.
    call(w, msg::Destroy, 0, 0);
    backend_->destroyWindow(w);
    frameLost(); // another window may become the primary one
    // Comes after msg::Destroy so that messages the procedure posted to its own window during that
    // call are dropped too.
    queue_.dropWindow(w);
    // Cleared here because post discards messages for unknown windows: a focus loss reported after
    // the erase would not reach noteFocus.
    if (focused_ == w)
        focused_ = NoWindow;
    windows_.erase(w);
    return true;
}

bool WindowSystem::isWindow(WindowHandle w) const {
    return find(w) != nullptr;
}

WindowHandle WindowSystem::primaryWindow() const {
    // Handles grow with creation, so the map's first entry is the earliest window still alive.
    return windows_.empty() ? NoWindow : windows_.begin()->first;
}

std::uint32_t WindowSystem::windowStyle(WindowHandle w) const {
    const Window* win = find(w);
    if (!win)
        return 0;
    return win->style | (win->visible ? style::Visible : 0u);
}

bool WindowSystem::setWindowStyle(WindowHandle w, std::uint32_t newStyle) {
    Window* win = find(w);
    if (!win)
        return false;
    win->style = newStyle & ~style::Visible;
    // Since the outer rectangle stays, the client area takes up the difference: an outer 656 x 519
    // holds 640 x 480 inside a thick frame with caption, and 656 x 519 once the style has no
    // frame.
    applyGeometry(*win);
    return true;
}

bool WindowSystem::setPlacement(WindowHandle w, int x, int y, int width, int height, std::uint32_t flags) {
    Window* win = find(w);
    if (!win)
        return false;
    // Moving comes first and keeps the old size; sizing then measures from the new corner. Outer
    // (10, 10, 110, 60) moved to 50, 20 becomes (50, 20, 150, 70), and sized to 200 x 80 it ends
    // as (50, 20, 250, 100).
    if (!(flags & placement::NoMove)) {
        const int ww = win->outer.width();
        const int wh = win->outer.height();
        win->outer = {x, y, x + ww, y + wh};
    }
    if (!(flags & placement::NoSize)) {
        win->outer.right = win->outer.left + std::max(width, 0);
        win->outer.bottom = win->outer.top + std::max(height, 0);
    }
    bool activateNow = false;
    // Show wins when both Show and Hide are given.
    if (flags & placement::Show) {
        // A window that was already visible gets no new paint mark, so repeated Show calls do not
        // cause repaints.
        if (!win->visible)
            win->invalid = true;
        win->visible = true;
        activateNow = !(flags & placement::NoActivate);
    } else if (flags & placement::Hide) {
        win->visible = false;
    }
    applyGeometry(*win);
    // Follows applyGeometry so that the native window is already shown when it asks for the focus.
    if (activateNow)
        activate(w);
    return true;
}

Rect WindowSystem::windowRect(WindowHandle w) const {
    const Window* win = find(w);
    return win ? win->outer : Rect{};
}

Rect WindowSystem::clientRect(WindowHandle w) const {
    const Window* win = find(w);
    if (!win)
        return {};
    const Rect c = clientOnScreen(*win);
    return {0, 0, c.width(), c.height()};
}

bool WindowSystem::isVisible(WindowHandle w) const {
    const Window* win = find(w);
    return win && win->visible;
}

bool WindowSystem::setTitle(WindowHandle w, std::string_view titleCp1252) {
    Window* win = find(w);
    if (!win)
        return false;
    win->title = std::string(titleCp1252);
    backend_->applyTitle(w, win->title);
    return true;
}

std::string WindowSystem::title(WindowHandle w) const {
    const Window* win = find(w);
    return win ? win->title : std::string();
}

bool WindowSystem::removeSystemMenuCommand(WindowHandle w, std::uint32_t command) {
    Window* win = find(w);
    // The style bit decides whether the menu exists, but the list outlives it: a command removed
    // earlier stays removed if SystemMenu is taken away and set again.
    if (!win || !(win->style & style::SystemMenu))
        return false;
    auto it = std::find(win->systemMenu.begin(), win->systemMenu.end(), command);
    if (it == win->systemMenu.end())
        return false;
    win->systemMenu.erase(it);
    return true;
}

bool WindowSystem::hasSystemMenuCommand(WindowHandle w, std::uint32_t command) const {
    const Window* win = find(w);
    if (!win || !(win->style & style::SystemMenu))
        return false;
    return std::find(win->systemMenu.begin(), win->systemMenu.end(), command) != win->systemMenu.end();
}

// ---- painting and focus -----------------------------------------------------------------------

bool WindowSystem::setInvalid(WindowHandle w, bool invalid) {
    Window* win = find(w);
    if (!win)
        return false;
    win->invalid = invalid;
    return true;
}

bool WindowSystem::validate(WindowHandle w) {
    return setInvalid(w, false);
}

bool WindowSystem::invalidate(WindowHandle w) {
    return setInvalid(w, true);
}

bool WindowSystem::updateWindow(WindowHandle w) {
    Window* win = find(w);
    if (!win)
        return false;
    // The invalid mark is left for the procedure to clear; if it does not validate, peekMessage
    // still produces a paint message later.
    if (win->invalid && win->visible)
        call(w, msg::Paint, 0, 0);
    return true;
}

bool WindowSystem::redrawWindow(WindowHandle w) {
    if (!invalidate(w))
        return false;
    // Unlike updateWindow this does not ask whether the window is visible, so a hidden one is
    // painted too.
    call(w, msg::Paint, 0, 0);
    return true;
}

bool WindowSystem::activate(WindowHandle w) {
    if (!find(w))
        return false;
    backend_->activate(w);
    // A backend that grants the focus at once reports it now, so the focus message comes before
    // anything posted after this call.
    pumpEvents();
    return true;
}

// ---- messages ---------------------------------------------------------------------------------

std::intptr_t WindowSystem::call(WindowHandle w, std::uint32_t message, std::uintptr_t wParam,
                                 std::intptr_t lParam) {
    // A missing window answers 0, the same as a procedure that ignores the message. After the call
    // returns, a Window pointer the caller took earlier may be dangling.
    Window* win = find(w);
    if (!win)
        return 0;
    // A copy: the procedure may destroy its own window while it runs.
    WindowProcedure procedure = win->procedure;
    return procedure(w, message, wParam, lParam);
}

// Works when the message is queued, not when it is dispatched, so focusedWindow can be ahead of
// the procedure. A loss counts just for the window that holds the focus: if B's gain is reported
// before A's loss, B keeps it.
void WindowSystem::noteFocus(const Message& m) {
    if (m.message == msg::SetFocus)
        focused_ = m.window;
    else if (m.message == msg::KillFocus && focused_ == m.window)
        focused_ = NoWindow;
}

void WindowSystem::post(const Message& m) {
    if (m.window != NoWindow && !find(m.window))
        return;
    Message copy = m;
    if (copy.time == 0)
        copy.time = clock().tickCount();
    noteFocus(copy);
    // Done on arrival, before queueing, because by the time the program takes the message the
    // pointer may be elsewhere.
    takePointerAnew(copy);
    queue_.post(copy);
}

void WindowSystem::takePointerAnew(Message& m) {
    switch (m.message) {
    case msg::LeftButtonDown:
    case msg::LeftButtonUp:
    case msg::LeftButtonDoubleClick:
    case msg::RightButtonDown:
    case msg::RightButtonUp:
    case msg::RightButtonDoubleClick:
    case msg::MiddleButtonDown:
    case msg::MiddleButtonUp:
    case msg::MiddleButtonDoubleClick:
        break;
    default:
        return;
    }
    int x = 0;
    int y = 0;
    // The backend is asked last, when the position is known to be doubtful. Other windows are left
    // alone because the stored frame size belongs to the primary window.
    if (!pointerStale_ || m.window != primaryWindow() || !backend_->pointerPosition(m.window, x, y))
        return;
    int cw = 0;
    int ch = 0;
    PixelPoint p{x, y};
    if (frameWidth_ > 0 && frameHeight_ > 0) {
        // Client pixels become frame pixels through the rectangle fitFrame gives for the current
        // client size. Without a usable size the position is taken 1:1.
        if (shownClientSize(cw, ch))
            p = clientToFrame(x, y, fitFrame(cw, ch, frameWidth_, frameHeight_), frameWidth_, frameHeight_);
        // The pointer can lie outside the frame, so it is held to its pixels: with a width of 640,
        // an x of 700 becomes 639 and -5 becomes 0.
        p.x = std::clamp(p.x, 0, frameWidth_ - 1);
        p.y = std::clamp(p.y, 0, frameHeight_ - 1);
    } else {
        // With no frame presented yet there is no frame edge to hold to, so client pixels are kept
        // within 0 to 0xFFFF.
        p.x = std::clamp(p.x, 0, 0xFFFF);
        p.y = std::clamp(p.y, 0, 0xFFFF);
    }
    // Stays stale until a real move arrives: the release that follows is stamped the same way.
    m.lParam = packPoint(p.x, p.y);
}

void WindowSystem::postPointerMove(const Message& m) {
    if (!find(m.window))
        return;
    // A real move carries a current position, so later button messages can be believed again.
    // Moves over other windows say nothing about the primary one.
    if (m.window == primaryWindow())
        pointerStale_ = false;
    Message copy = m;
    if (copy.time == 0)
        copy.time = clock().tickCount();
    queue_.postPointerMove(copy);
}

bool WindowSystem::isWaiting(WindowHandle w, std::uint32_t message) const {
    return queue_.contains(w, message);
}

PointerView WindowSystem::pointerView(WindowHandle w) const {
    PointerView v;
    const Window* win = find(w);
    if (!win)
        return v;
    v.doubleClicks = (win->classStyle & classStyle::DoubleClicks) != 0;
    // Other windows report a frame of 0, 0, so their pointer positions are passed on unscaled.
    if (w == primaryWindow()) {
        v.frameWidth = frameWidth_;
        v.frameHeight = frameHeight_;
        v.fullscreen = fullscreen_;
    }
    return v;
}

void WindowSystem::pumpEvents() {
    backend_->pump(*this);
}

void WindowSystem::keyChanged(std::uint8_t keyCode, bool down) {
    // Drops the oldest change once 256 wait, so the 257th pushes out the first and the latest
    // state of the keys is what survives.
    if (keyChanges_.size() >= KeyChangeLimit)
        keyChanges_.pop_front();
    keyChanges_.push_back(KeyChange{keyCode, down});
}

void WindowSystem::takeKeyChanges(std::vector<KeyChange>& out) {
    pumpEvents();
    out.insert(out.end(), keyChanges_.begin(), keyChanges_.end());
    keyChanges_.clear();
}

bool WindowSystem::peekMessage(Message& out, WindowHandle filter, std::uint32_t first, std::uint32_t last,
                               std::uint32_t flags) {
    pumpEvents();
    // False here looks the same as an empty queue; getMessage repeats the test to tell the two
    // apart.
    if (filter != NoWindow && !find(filter))
        return false;
    const bool remove = (flags & peek::Remove) != 0;
    if (queue_.take(out, filter, first, last, remove))
        return true;
    // Quit is a flag and not a queue entry, so it comes up once the queue has nothing that
    // matches. The message range is not applied to it, and a call with a window filter leaves it
    // pending.
    if (quitPending_ && filter == NoWindow) {
        // Going through intptr_t extends the sign, so an exit code of -1 can be read back from
        // wParam as -1.
        out = Message{NoWindow, msg::Quit, std::uintptr_t(std::intptr_t(quitCode_)), 0, clock().tickCount()};
        if (remove)
            quitPending_ = false;
        return true;
    }
    if (inMessageRange(msg::Paint, first, last)) {
        // The earliest created window is painted first. A hidden window keeps its mark and is
        // considered again once shown.
        for (auto& [handle, win] : windows_) {
            if (!win->invalid || !win->visible || (filter != NoWindow && filter != handle))
                continue;
            out = Message{handle, msg::Paint, 0, 0, clock().tickCount()};
            // Taking the paint message counts as painting: a procedure that forgets to validate
            // must not receive it forever.
            if (remove)
                win->invalid = false;
            return true;
        }
    }
    return false;
}

int WindowSystem::getMessage(Message& out, WindowHandle filter, std::uint32_t first, std::uint32_t last) {
    if (filter != NoWindow && !find(filter))
        return -1;
    while (true) {
        if (peekMessage(out, filter, first, last, peek::Remove))
            return out.message == msg::Quit ? 0 : 1;
        // peekMessage also returns false for a filter window that is gone, and waiting for that
        // one would not end.
        if (filter != NoWindow && !find(filter))
            return -1;
        // The 100 ms bound a single wait; the loop then pumps and looks again. False means no
        // outside event can come, so the caller gets -1 and an empty message instead of blocking
        // forever.
        if (!backend_->waitForEvent(100)) {
            out = Message{};
            return -1;
        }
    }
}

std::intptr_t WindowSystem::dispatchMessage(const Message& m) {
    if (m.window == NoWindow)
        return 0;
    return call(m.window, m.message, m.wParam, m.lParam);
}

bool WindowSystem::postMessage(WindowHandle w, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) {
    if (w != NoWindow && !find(w))
        return false;
    // Goes straight to the queue and not through post, so a program's own message changes neither
    // focused_ nor the pointer position it carries.
    queue_.post(Message{w, message, wParam, lParam, clock().tickCount()});
    return true;
}

std::intptr_t WindowSystem::defaultProcedure(WindowHandle w, std::uint32_t message, std::uintptr_t,
                                             std::intptr_t) {
    // Closing ends in msg::Destroy but posts no msg::Quit; a program that should end with its
    // window calls postQuitMessage itself.
    if (message == msg::Close)
        destroyWindow(w);
    else if (message == msg::Paint)
        validate(w);
    return 0;
}

// A second call before delivery replaces the exit code and still yields a single msg::Quit.
void WindowSystem::postQuitMessage(int exitCode) {
    quitPending_ = true;
    quitCode_ = exitCode;
}

// ---- system services --------------------------------------------------------------------------

int WindowSystem::showCursor(bool show) {
    const bool wasVisible = cursorCount_ >= 0;
    cursorCount_ += show ? 1 : -1;
    const bool visible = cursorCount_ >= 0;
    // The backend hears just of crossings between -1 and 0. Two hides (0, -1, -2) hide the cursor
    // once, and it takes two shows to bring it back.
    if (visible != wasVisible)
        backend_->setCursorVisible(visible);
    return cursorCount_;
}

int WindowSystem::messageBox(WindowHandle, std::string_view textCp1252, std::string_view captionCp1252,
                             std::uint32_t styleBits, bool echo) {
    // Written and flushed before the box opens, since the box blocks until it is answered. The
    // terminal gets UTF-8 while the backend receives the cp1252 text as it came.
    if (echo) {
        const std::string caption = cp1252ToUtf8(captionCp1252);
        const std::string text = cp1252ToUtf8(textCp1252);
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
    }
    return backend_->showMessageBox(std::string(textCp1252), std::string(captionCp1252), styleBits);
}

int WindowSystem::systemMetric(int index) {
    return backend_->systemMetric(index);
}

bool WindowSystem::displayAvailable(std::string& why) {
    return backend_->displayAvailable(why);
}

void WindowSystem::readKeys(KeyStates& out) {
    pumpEvents();
    // Cleared first so that a key the backend does not write reads as up, whatever the caller's
    // array held before.
    out.fill(0);
    backend_->readKeys(out);
}

bool WindowSystem::isKeyDownNow(std::uint8_t keyCode) {
    KeyStates keys{};
    readKeys(keys);
    return (keys[keyCode] & input::KeyDownBit) != 0;
}

bool WindowSystem::isEscapeDown() {
    return isKeyDownNow(input::key::Escape);
}

bool WindowSystem::openUrl(std::string_view url) {
    // The check belongs here because neither the backend nor launchUrlOpener repeats it. An
    // address with another scheme, or a bare scheme with nothing after it, stops at this point.
    if (!isAcceptableUrl(url))
        return false;
    return backend_->openUrl(std::string(url));
}

// ---- display ----------------------------------------------------------------------------------

bool WindowSystem::shownClientSize(int& width, int& height) {
    const WindowHandle w = primaryWindow();
    if (w == NoWindow)
        return false;
    // Full screen or a window manager can make the real size differ from the requested one, which
    // serves when the backend does not know.
    if (!backend_->nativeClientSize(w, width, height)) {
        const Rect c = clientRect(w);
        width = c.width();
        height = c.height();
    }
    // False for an empty client area as well, though width and height have been written by then.
    return width > 0 && height > 0;
}

void WindowSystem::present(const std::uint32_t* argb, int width, int height, int pitchBytes, const Rect* dest,
                           const FrameAreas* changedAreas) {
    // A row needs four bytes per pixel, so a width of 640 needs a pitch of at least 2560. The
    // 64-bit product keeps a huge width from overflowing and passing the test.
    if (!argb || width <= 0 || height <= 0 || std::int64_t(pitchBytes) < std::int64_t(width) * 4)
        return;
    // A new frame size changes how client pixels map to frame pixels, which makes the last pointer
    // position doubtful, and it leaves no earlier frame the changed areas could refer to.
    if (width != frameWidth_ || height != frameHeight_) {
        pointerStale_ = true;
        changedAreas = nullptr;
    }
    frameWidth_ = width;
    frameHeight_ = height;
    const WindowHandle w = primaryWindow();
    Rect shown{0, 0, width, height};
    int cw = 0;
    int ch = 0;
    // A given rectangle is used as it is; otherwise the frame is fitted to the client area, or
    // placed 1:1 at the origin when no size is known.
    if (dest)
        shown = *dest;
    else if (shownClientSize(cw, ch))
        shown = fitFrame(cw, ch, width, height);
    // Changed rectangles say what differs from the frame shown at the same place.
    if (shown != frameShown_)
        changedAreas = nullptr;
    // Kept for the next call, whose changed areas hold only if its frame lands in this same
    // rectangle.
    frameShown_ = shown;
    // Whatever was shown is replaced; the caller takes the serial after the call as its own.
    frameLost();
    ++framesSent_;
    backend_->present(w, argb, width, height, pitchBytes, shown, changedAreas);
}

void WindowSystem::setFullscreen(bool on) {
    pointerStale_ = true;
    frameLost();
    // Stored before the backend is told, so a pointerView asked for during the switch already
    // gives the new state.
    fullscreen_ = on;
    backend_->setFullscreen(primaryWindow(), on);
}

bool WindowSystem::isMinimized() {
    const WindowHandle w = primaryWindow();
    return w != NoWindow && backend_->isMinimized(w);
}

// ---- the process's instance -------------------------------------------------------------------

namespace {
std::unique_ptr<WindowSystem> gSystem;
/// The backend services the window system was made for.
BackendServices* gSystemBackend = nullptr;
} // namespace

WindowSystem& windowSystem() {
    BackendServices& selected = backendServices();
    // The selected services are compared by address. A change of backend replaces the whole
    // system, so references and window handles obtained before it are no longer valid.
    if (!gSystem || gSystemBackend != &selected) {
        // The old system goes first, so its native windows are gone before the new backend is
        // made.
        gSystem.reset();
        gSystemBackend = &selected;
        gSystem = std::make_unique<WindowSystem>(selected.makeWindowBackend());
    }
    return *gSystem;
}

void resetWindowSystem() {
    // gSystemBackend keeps its value; the empty gSystem alone makes the next windowSystem() call
    // build anew. Handles start over at 1 then, while frame serials go on counting.
    gSystem.reset();
}

} // namespace platform::window
