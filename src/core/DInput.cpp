/*
 * Turns raw keyboard state and window messages into calls on registered MyControl receivers.
 * Keyboard input is polled: update reads the whole key state, compares it with the previous poll
 * and reports releases, presses and holds. Mouse input arrives by message: handleMessage deals
 * with focus and frame messages first, then readMouse updates the shared input state and
 * notifyMouse passes the event on. Both paths hand receivers a pointer to the same input object
 * and walk the active list from its end, so the receiver activated last is called first.
 * initDInput must succeed before keys are reported; without a keyboard a poll reads every key as
 * up.
 */
#include "core/DInput.h"

#include "core/DSound.h"
#include "core/Engine.h"
#include "core/GraphicsService.h"
#include "core/Logger.h"
#include "core/MusicPlayer.h"
#include "core/MyControl.h"
#include "core/PlayerNotices.h"
#include "core/SingleInstances.h"
#include "platform/input/KeyboardDevice.h"
#include "platform/window/WindowSystem.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace win = platform::window;
namespace in = platform::input;

namespace {

// Null while there is no hub or the hub has no graphics service yet, so callers check the result
// at each use.
GraphicsService* graphics() {
    Engine* e = existingHub();
    return e ? e->getD3D() : nullptr;
}

// The high bit marks a key as down in the keyboard state, and the same value is stored in the
// mouse button bytes.
constexpr std::uint8_t kDown = 0x80;
constexpr int kLogChannel = 5;
/// A lost keyboard is acquired again at most this often in one poll; the device reports the loss
/// once, so the bound only guards against a device that keeps reporting it.
constexpr int kReacquireLimit = 64;

} // namespace

// ---- service -------------------------------------------------------------------------------------

DInput* DInput::getInstance() {
    return SingleInstance<DInput>::get("DInput");
}

bool DInput::exists() {
    return SingleInstance<DInput>::exists();
}

DInput::DInput() {
    input.updateScale();
}

// Releasing here also covers a run that never called release itself; a repeated release finds no
// device and only writes its log line.
DInput::~DInput() {
    release();
}

void DInput::log(int level, std::string_view method, std::string_view text) {
    logMethod(kLogChannel, level, method, text);
}

// A keyboard that can't be created or configured ends the set-up with its error code, while
// missing controllers are only logged. The hub's main window should exist by now, because the
// cooperative level is bound to it. On failure swapButtons stays false, and whatever was already
// created is kept until release.
HRESULT DInput::initDInput(void*) {
    constexpr std::string_view kMethod = "DInput::initDInput";
    constexpr std::string_view kFailed = "Input device konnte nicht erstellt werden!";
    input.speed = 1.f;
    swapButtons = false;

    HRESULT hr = in::InputSystem::create(directInput);
    if (FAILED(hr))
        return hr;
    hr = directInput->createKeyboard(keyboard);
    if (FAILED(hr)) {
        log(2, kMethod, kFailed);
        return hr;
    }
    // The keyboard's data format is the fixed 256-byte state; there is nothing to set.

    controllers = directInput->controllerCount();
    // Zero or a negative count both end up as 0, and the set-up goes on with keyboard and mouse.
    if (controllers <= 0) {
        controllers = 0;
        log(2, kMethod, "Input device (Joystick ) konnte nicht erstellt werden!");
    }

    Engine* e = existingHub();
    const win::WindowHandle window = e ? e->getMainWindow() : win::NoWindow;
    // Foreground access means the keyboard can be held only while the window is in front. Polls
    // made in the background therefore fail to read, and update treats them as all keys up.
    hr = keyboard->setCooperativeLevel(window, in::cooperation::NonExclusive | in::cooperation::Foreground);
    if (FAILED(hr)) {
        log(2, kMethod, kFailed);
        return hr;
    }

    swapButtons = win::windowSystem().systemMetric(win::metric::SwapButton) != 0;
    log(0, kMethod, "Input device erstellt!");
    return S_OK;
}

void DInput::release() {
    if (directInput) {
        // The keyboard is given up and destroyed before the input system that created it.
        if (keyboard) {
            keyboard->unacquire();
            keyboard.reset();
        }
        directInput.reset();
    }
    log(0, "DInput::release", "Input device freigegeben!");
}

// ---- keyboard poll -------------------------------------------------------------------------------

void DInput::update() {
    // Starting from all zeros matters: with no keyboard the poll still runs, and any key that was
    // down before is reported as released.
    std::uint8_t now[in::KeyboardStateSize] = {};
    if (keyboard) {
        // The result is ignored because getState decides: if the keyboard could not be acquired,
        // the read fails and the recovery below takes over.
        keyboard->acquire();
        if (FAILED(keyboard->getState(now, sizeof now))) {
            int tries = 0;
            while (keyboard->acquire() == in::InputLost && ++tries < kReacquireLimit) {
            }
            // A failed read may have left part of the buffer filled, so it is cleared before the
            // second try and again if that fails too. Keys held when the keyboard was lost then
            // come out as released once instead of staying stuck down.
            std::memset(now, 0, sizeof now);
            if (FAILED(keyboard->getState(now, sizeof now)))
                std::memset(now, 0, sizeof now);
        }
    }

    input.resetMark = false;

    KeyState& ks = input.keyState;
    ks.pressed.clear();
    ks.released.clear();
    ks.down.clear();
    bool anyPressed = false;
    bool anyReleased = false;
    bool anyHeld = false;
    // Each code is sorted by its state now and in the last poll. A fresh press goes into both
    // pressed and down, but does not count as held until the next poll. Example: A was down and
    // still is, B has just gone down; pressed is {B}, down is {A, B}, and both anyPressed and
    // anyHeld are set.
    for (int code = 0; code < 256; ++code) {
        const bool isDown = (now[code] & kDown) != 0;
        const bool wasDown = (previousKeys[std::size_t(code)] & kDown) != 0;
        const auto c = std::uint8_t(code);
        if (isDown && !wasDown) {
            ks.pressed.push_back(c);
            ks.down.push_back(c);
            anyPressed = true;
        } else if (!isDown && wasDown) {
            ks.released.push_back(c);
            anyReleased = true;
        } else if (isDown) {
            ks.down.push_back(c);
            anyHeld = true;
        }
    }
    std::memcpy(ks.keys.data(), now, sizeof now);

    // The key lists are complete before the first call, so every handler sees the same state. Each
    // receiver gets release, press and hold in that order before the next receiver has its turn.
    // The calls carry no key code; a handler looks up the keys in the input state.
    if (anyReleased || anyPressed || anyHeld) {
        const std::vector<MyControl*> snapshot = activeReceivers;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            MyControl* r = *it;
            // Each call may change the lists, so the receiver is checked before each one.
            if (anyReleased && isActive(r))
                r->keyUp(&input);
            if (anyPressed && isActive(r))
                r->keyDown(&input);
            if (anyHeld && isActive(r))
                r->keyHold(&input);
        }
    }

    // Handled after the receivers, which therefore also see these keys. Return must have gone down
    // in this very poll, so holding the combination switches the display mode once and not on
    // every poll.
    if (ks.isKeyDown(in::key::LeftAlt) && ks.wasPressed(in::key::Return)) {
        if (GraphicsService* d3d = graphics(); d3d && d3d->canToggleFullscreen(d3d->isFullscreen())) {
            d3d->setFullscreenFlag(!d3d->isFullscreen());
            d3d->changeResolution(false);
        }
    }

    // Becomes the comparison base of the next poll; it must not be overwritten before the sorting
    // loop above has used it.
    std::memcpy(previousKeys.data(), now, sizeof now);
}

// ---- key tables ----------------------------------------------------------------------------------

char DInput::rowCharacter(std::uint8_t code) {
    namespace k = in::key;
    // The digit row runs 1 to 9 and then 0, so 0 can't be reached by the same offset and has its
    // own test.
    if (code >= k::Digit1 && code <= k::Digit1 + 8)
        return char('1' + (code - k::Digit1));
    if (code == k::Digit0)
        return '0';
    // The letter rows by position, named as on a US layout.
    static constexpr char kRowQ[] = "qwertyuiop"; // 0x10 ... 0x19
    static constexpr char kRowA[] = "asdfghjkl";  // 0x1E ... 0x26
    static constexpr char kRowZ[] = "zxcvbnm";    // 0x2C ... 0x32
    if (code >= k::Q && code <= k::P)
        return kRowQ[code - k::Q];
    if (code >= k::A && code <= k::L)
        return kRowA[code - k::A];
    if (code >= k::Z && code <= k::M)
        return kRowZ[code - k::Z];
    // Zero means the key is in none of these rows; scanCodeToChar relies on that to go on to its
    // own table.
    return 0;
}

// Rows of letters and digits come first, with letters in lower case. The other keys give either a
// Latin-1 character as on a German keyboard, such as 0xFC for ü, or a Windows virtual-key number,
// such as 13 for Return and 36 for Home. Zero means the key has no entry.
std::uint8_t DInput::scanCodeToChar(std::uint8_t code) {
    namespace k = in::key;
    if (const char c = rowCharacter(code))
        return std::uint8_t(c);
    switch (code) {
    case k::Minus:
        return 0xDF; // ß
    case k::Equals:
        return 0xB4; // acute accent
    case k::LeftBracket:
        return 0xFC; // ü
    case k::RightBracket:
        return '+';
    case k::Semicolon:
        return 0xF6; // ö
    case k::Apostrophe:
        return 0xE4; // ä
    case k::Backslash:
        return '#';
    case k::Comma:
        return ',';
    case k::Period:
        return '.';
    case k::Slash:
        return '-';
    case k::Space:
        return ' ';
    case k::Backspace:
        return 8;
    case k::Return:
    case k::KeypadEnter:
        return 13;
    case k::LeftShift:
    case k::RightShift:
        return 16;
    case k::Keypad0:
        return 96;
    case k::Keypad1:
        return 97;
    case k::Keypad2:
        return 98;
    case k::Keypad3:
        return 99;
    case k::Keypad4:
        return 100;
    case k::Keypad5:
        return 101;
    case k::Keypad6:
        return 102;
    case k::Keypad7:
        return 103;
    case k::Keypad8:
        return 104;
    case k::Keypad9:
        return 105;
    case k::KeypadPlus:
        return 107;
    case k::KeypadMinus:
        return 109;
    case k::Home:
        return 36;
    case k::End:
        return 35;
    case k::Left:
        return 37;
    case k::Up:
        return 38;
    case k::Right:
        return 39;
    case k::Down:
        return 40;
    default:
        return 0;
    }
}

// Gives the scan code of the matching key in the digit row, not a character; other codes pass
// through unchanged. Example: Keypad5 becomes 0x06, which rowCharacter turns into '5'.
std::uint8_t DInput::numpadToDigit(std::uint8_t code) {
    namespace k = in::key;
    switch (code) {
    case k::Keypad7:
        return 0x08;
    case k::Keypad8:
        return 0x09;
    case k::Keypad9:
        return 0x0A;
    case k::Keypad4:
        return 0x05;
    case k::Keypad5:
        return 0x06;
    case k::Keypad6:
        return 0x07;
    case k::Keypad1:
        return 0x02;
    case k::Keypad2:
        return 0x03;
    case k::Keypad3:
        return 0x04;
    case k::Keypad0:
        return 0x0B;
    default:
        return code;
    }
}

// ---- receivers -----------------------------------------------------------------------------------

namespace {
bool contains(const std::vector<MyControl*>& list, const MyControl* r) {
    return std::find(list.begin(), list.end(), r) != list.end();
}
// Appends at the end of the target list, so a receiver that is activated again moves to the front
// of the calling order. Returns false and changes nothing when the receiver is not in the source
// list.
bool moveFirst(std::vector<MyControl*>& from, std::vector<MyControl*>& to, MyControl* r) {
    auto it = std::find(from.begin(), from.end(), r);
    if (it == from.end())
        return false;
    from.erase(it);
    to.push_back(r);
    return true;
}
// Walks backwards so that erasing an entry does not shift those still to be visited. The moved
// receivers therefore arrive in reverse order: from {A, B, C} with B kept, the source is left with
// {B} and the target gains C, then A. A null keep moves everything, since null is never
// registered.
void moveAllBut(std::vector<MyControl*>& from, std::vector<MyControl*>& to, MyControl* keep) {
    for (std::size_t i = from.size(); i-- > 0;) {
        MyControl* r = from[i];
        if (r == keep)
            continue;
        from.erase(from.begin() + std::ptrdiff_t(i));
        to.push_back(r);
    }
}
} // namespace

// A receiver is in at most one of the two lists. Adding it a second time is ignored, even with a
// different active flag; activateReceiver and deactivateReceiver change its state.
void DInput::addReceiver(MyControl* receiver, bool active) {
    if (!receiver || contains(activeReceivers, receiver) || contains(inactiveReceivers, receiver))
        return;
    (active ? activeReceivers : inactiveReceivers).push_back(receiver);
}

// The lists hold plain pointers and don't own the receivers, so a receiver has to be removed
// before it is destroyed.
void DInput::removeReceiver(MyControl* receiver) {
    std::erase(activeReceivers, receiver);
    std::erase(inactiveReceivers, receiver);
}

void DInput::deactivateReceiver(MyControl* receiver) {
    moveFirst(activeReceivers, inactiveReceivers, receiver);
}

void DInput::activateReceiver(MyControl* receiver) {
    moveFirst(inactiveReceivers, activeReceivers, receiver);
}

void DInput::activateAllBut(MyControl* keep) {
    moveAllBut(inactiveReceivers, activeReceivers, keep);
}

void DInput::deactivateAllBut(MyControl* keep) {
    moveAllBut(activeReceivers, inactiveReceivers, keep);
}

// The front of the list is the receiver that has been active longest, which dispatch calls last.
MyControl* DInput::getFirstReceiver() const {
    return activeReceivers.empty() ? nullptr : activeReceivers.front();
}

// Compares addresses only and does not touch the receiver, so it can be asked about one that was
// removed and destroyed during a dispatch.
bool DInput::isActive(const MyControl* receiver) const {
    return contains(activeReceivers, receiver);
}

// Works on a copy because a handler may add, remove or deactivate receivers. One that is no longer
// active when its turn comes is skipped; one added meanwhile is first called at the next dispatch.
void DInput::dispatch(const std::function<void(MyControl*)>& call) {
    const std::vector<MyControl*> snapshot = activeReceivers;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (isActive(*it))
            call(*it);
}

void DInput::focusLostToFirst() {
    if (MyControl* first = getFirstReceiver())
        first->focusLost();
}

// ---- messages ------------------------------------------------------------------------------------

void DInput::handleMessage(win::WindowHandle, std::uint32_t message, std::uintptr_t, std::intptr_t lParam) {
    if (handleFocusMessage(message))
        return;
    // A press or release carries its position too. When the pointer got there without a move
    // message (a touch, a pointer that jumped, a press right after the window opened), the
    // receivers first see it move there, so the press acts on what lies under it.
    if (isButtonMessage(message) && movesPointer(lParam))
        notifyMouse(readMouse(win::msg::MouseMove, lParam));
    MouseNote note = readMouse(message, lParam);
    // The system's button swap changes which operation is called, not the button bytes.
    if (swapButtons)
        note = swapped(note);
    notifyMouse(note);
}

// True means the message is used up and handleMessage must not read it as mouse input.
bool DInput::handleFocusMessage(std::uint32_t message) {
    switch (message) {
    case win::msg::SetFocus: {
        Engine* e = existingHub();
        MusicPlayer* music = e ? e->getMusicPlayer() : nullptr;
        DSound* sound = e ? e->getDSound() : nullptr;
        // Music resumes only with the volume above zero, whereas losing the focus pauses it
        // whatever the volume.
        if (music && sound && sound->getMusicVolume() > 0.f)
            music->play();
        return true;
    }
    case win::msg::KillFocus: {
        focusLostToFirst();
        if (Engine* e = existingHub())
            if (MusicPlayer* music = e->getMusicPlayer())
                music->pause();
        return true;
    }
    case win::msg::NcMouseMove: {
        GraphicsService* d3d = graphics();
        // Over the frame of a window the pointer has to be visible again. The flag pairs each hide
        // in readMouse with one show, and in fullscreen the cursor stays hidden.
        if (cursorHidden && !(d3d && d3d->isFullscreen())) {
            win::windowSystem().showCursor(true);
            cursorHidden = false;
        }
        return true;
    }
    case win::msg::NcLeftButtonDown:
    case win::msg::NcRightButtonDown:
    case win::msg::NcMiddleButtonDown:
        // The cursor shows only while the pointer is on the frame in a window: grabbing the frame
        // counts as losing the focus.
        if (!cursorHidden)
            focusLostToFirst();
        return true;
    default:
        return false;
    }
}

bool DInput::isButtonMessage(std::uint32_t message) {
    switch (message) {
    case win::msg::LeftButtonDown:
    case win::msg::LeftButtonDoubleClick:
    case win::msg::LeftButtonUp:
    case win::msg::RightButtonDown:
    case win::msg::RightButtonDoubleClick:
    case win::msg::RightButtonUp:
    case win::msg::MiddleButtonDown:
    case win::msg::MiddleButtonDoubleClick:
    case win::msg::MiddleButtonUp:
        return true;
    default:
        return false;
    }
}

// Limits the position to the screen size just as readMouse does before comparing. With a width of
// 800 and the pointer already at 800, a message at 805 counts as no movement; without the limit,
// each press there would cause an extra move.
bool DInput::movesPointer(std::intptr_t lParam) const {
    const auto packed = std::uint32_t(lParam);
    float x = float(packed & 0xFFFFu);
    float y = float((packed >> 16) & 0xFFFFu);
    if (GraphicsService* d3d = graphics()) {
        x = std::min(x, float(d3d->getWidth()));
        y = std::min(y, float(d3d->getHeight()));
    }
    return x != input.x || y != input.y;
}

// Changes the shared state as well as classifying the message: a button message sets its button
// byte, a move updates position, deltas and cursor. Messages it does not know give None, for which
// notifyMouse calls nobody.
DInput::MouseNote DInput::readMouse(std::uint32_t message, std::intptr_t lParam) {
    struct ButtonMessage {
        std::uint32_t message;
        int button;
        bool down;
        MouseNote note;
    };
    // A double click stands in for the second press, so it is entered as an ordinary down;
    // otherwise every second quick click would be lost.
    static constexpr ButtonMessage kButtons[] = {
        {win::msg::LeftButtonDown, 0, true, MouseNote::LeftDown},
        {win::msg::LeftButtonDoubleClick, 0, true, MouseNote::LeftDown},
        {win::msg::LeftButtonUp, 0, false, MouseNote::LeftUp},
        {win::msg::RightButtonDown, 1, true, MouseNote::RightDown},
        {win::msg::RightButtonDoubleClick, 1, true, MouseNote::RightDown},
        {win::msg::RightButtonUp, 1, false, MouseNote::RightUp},
        {win::msg::MiddleButtonDown, 2, true, MouseNote::MiddleDown},
        {win::msg::MiddleButtonDoubleClick, 2, true, MouseNote::MiddleDown},
        {win::msg::MiddleButtonUp, 2, false, MouseNote::MiddleUp},
    };
    for (const ButtonMessage& b : kButtons) {
        if (b.message == message) {
            input.buttons[b.button] = b.down ? kDown : 0;
            return b.note;
        }
    }
    if (message == win::msg::MouseHorizontalWheel)
        return MouseNote::Wheel;
    if (message != win::msg::MouseMove)
        return MouseNote::None;
    const auto packed = std::uint32_t(lParam);
    const float newX = float(packed & 0xFFFFu);
    const float newY = float((packed >> 16) & 0xFFFFu);
    // The deltas are whole pixels, truncated toward zero, and are scaled by speed only when added
    // to the position. They are not corrected by the limits below: at speed 1, going from 790 to
    // 805 on a width of 800 gives dx 15 while x stops at 800.
    input.dx = std::int32_t(newX - input.x);
    input.dy = std::int32_t(newY - input.y);
    input.x += float(input.dx) * input.speed;
    input.y += float(input.dy) * input.speed;
    if (GraphicsService* d3d = graphics()) {
        input.x = std::clamp(input.x, 0.f, float(d3d->getWidth()));
        input.y = std::clamp(input.y, 0.f, float(d3d->getHeight()));
    } else {
        input.x = std::max(input.x, 0.f);
        input.y = std::max(input.y, 0.f);
    }
    if (!cursorHidden) {
        win::windowSystem().showCursor(false);
        cursorHidden = true;
    }
    return MouseNote::Move;
}

// Exchanges left and right only; moves, the wheel and the middle button keep their note.
DInput::MouseNote DInput::swapped(MouseNote note) {
    switch (note) {
    case MouseNote::LeftUp:
        return MouseNote::RightUp;
    case MouseNote::RightUp:
        return MouseNote::LeftUp;
    case MouseNote::LeftDown:
        return MouseNote::RightDown;
    case MouseNote::RightDown:
        return MouseNote::LeftDown;
    default:
        return note;
    }
}

void DInput::notifyMouse(MouseNote note) {
    InputState* s = &input;
    if (note == MouseNote::LeftDown) {
        // A notice to the player takes the press (its OK button dismisses it); no screen gets it.
        GraphicsService* d3d = graphics();
        if (!(d3d && d3d->hasConfirmationBox()) && PlayerNotices::exists() &&
            PlayerNotices::getInstance()->press(s->x, s->y))
            return;
        dispatch([this, s](MyControl* r) {
            // While the display-mode confirmation box is open its click test takes the press.
            GraphicsService* d3d = graphics();
            // Asked anew for each receiver, because a handler may open or close the box while the
            // press is being passed along.
            if (d3d && d3d->hasConfirmationBox()) {
                if (confirmationClick)
                    confirmationClick(s);
            } else {
                r->mouseLDown(s);
            }
        });
        return;
    }
    using Operation = void (MyControl::*)(InputState*);
    // LeftDown is absent because it has been dealt with above. A note without an entry, such as
    // None, falls through the loop without a call.
    static constexpr std::pair<MouseNote, Operation> kOperations[] = {
        {MouseNote::Move, &MyControl::mouseMove},       {MouseNote::LeftUp, &MyControl::mouseLUp},
        {MouseNote::RightUp, &MyControl::mouseRUp},     {MouseNote::MiddleUp, &MyControl::mouseMUp},
        {MouseNote::RightDown, &MyControl::mouseRDown}, {MouseNote::MiddleDown, &MyControl::mouseMDown},
        {MouseNote::Wheel, &MyControl::mouseWheel},
    };
    for (const auto& entry : kOperations)
        if (entry.first == note) {
            const Operation operation = entry.second;
            dispatch([s, operation](MyControl* r) { (r->*operation)(s); });
        }
}
