#pragma once
// The input service: the keyboard polled through the layer's keyboard device, the mouse read from
// window messages, and the receivers (MyControl) that get both. A single instance (getInstance),
// created on first use and destroyed with the other single instances; main thread only.
//
// Receivers stand in one of two lists, active and inactive. Every notification goes to the active
// receivers, the most recently appended first; focus loss goes to the first (oldest) only. A
// dispatch walks a copy of the active list taken when it starts and calls a receiver only while it
// is still active, so a receiver may add, move or remove receivers (itself included) from inside a
// call: a removed receiver is never called, an added one waits for the next event.
//
// Sections: service | keyboard poll | key tables | receivers | messages.
#include "core/InputState.h"
#include "core/SingleInstances.h"
#include "platform/base/Result.h"
#include "platform/window/Messages.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class Engine;
class MyControl;

namespace platform::input {
class InputSystem;
class KeyboardDevice;
} // namespace platform::input

class DInput {
public:
    // ---- service
    /// The service, created on the first call and registered as a single instance.
    static DInput* getInstance();
    /// Whether the single instance has been created (and not yet destroyed).
    static bool exists();
    /// Releases the devices (DInput::release).
    ~DInput();
    DInput(const DInput&) = delete;
    DInput& operator=(const DInput&) = delete;

    /// Creates the input system and the keyboard, counts the game controllers and sets the
    /// keyboard non-exclusive and foreground on the hub's main window. instance: unused. S_OK, or
    /// the failing call's code (logged on channel 5 except for the input system's own).
    HRESULT initDInput(void* instance);
    /// Unacquires and frees the keyboard and the input system; logs "Input device freigegeben!".
    void release();

    // ---- keyboard poll
    /// One keyboard poll: reads the 256 key states (all up when the keyboard cannot be read),
    /// fills the pressed, released and down lists, calls keyUp, keyDown and keyHold of the active
    /// receivers, and toggles full screen on left Alt + Return.
    void update();
    /// The input state; it begins with the Mouse, so callers may use it as one.
    InputState* getMouse() { return &input; }

    // ---- key tables
    /// The character (or key value) of a key code: digits, lower-case letters, the German
    /// layout's signs, blank, Backspace 8, Return 13, Shift 16; the keypad digits and the arrow,
    /// Home and End keys give their virtual-key values (96..105, 107, 109, 35..40), which the
    /// result does not tell apart from characters. 0 for every other code.
    static std::uint8_t scanCodeToChar(std::uint8_t code);
    /// The character of a key of the digit row or of the three letter rows (lower case, the
    /// letters named by position as on a US layout); 0 for every other code.
    static char rowCharacter(std::uint8_t code);
    /// The main-row digit code of a keypad digit code; every other code unchanged.
    static std::uint8_t numpadToDigit(std::uint8_t code);

    // ---- receivers
    /// Appends receiver to the active (or inactive) list; nothing when it is in either already.
    void addReceiver(MyControl* receiver, bool active);
    /// Removes every occurrence from both lists.
    void removeReceiver(MyControl* receiver);
    /// Moves the first occurrence in the active list to the end of the inactive list.
    void deactivateReceiver(MyControl* receiver);
    /// Moves the first occurrence in the inactive list to the end of the active list.
    void activateReceiver(MyControl* receiver);
    /// Moves every inactive receiver except keep (null: none kept) to the active list, taking
    /// them from the end of the inactive list, so they arrive in reverse order.
    void activateAllBut(MyControl* keep);
    /// The same from the active list to the inactive one.
    void deactivateAllBut(MyControl* keep);
    /// The first active receiver, or null.
    MyControl* getFirstReceiver() const;
    const std::vector<MyControl*>& getActiveReceivers() const { return activeReceivers; }
    const std::vector<MyControl*>& getInactiveReceivers() const { return inactiveReceivers; }

    // ---- messages
    /// Mouse, focus and window-frame messages: updates the mouse, calls the receivers, shows or
    /// hides the system cursor, pauses or resumes the music. Other messages are ignored.
    void handleMessage(platform::window::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                       std::intptr_t lParam);

    /// The click test of the open display-mode confirmation box. While the graphics service has a
    /// box open, a press that would reach mouseLDown calls this instead (once per active receiver).
    using ConfirmationClick = std::function<void(InputState*)>;
    void setConfirmationClick(ConfirmationClick test) { confirmationClick = std::move(test); }

    bool isCursorHidden() const { return cursorHidden; }
    bool swapsButtons() const { return swapButtons; }
    bool hasKeyboard() const { return keyboard != nullptr; }

private:
    friend class SingleInstance<DInput>;
    DInput();
    /// Calls call(receiver) for every receiver of the snapshot, last first, that is still active.
    void dispatch(const std::function<void(MyControl*)>& call);
    bool isActive(const MyControl* receiver) const;
    void focusLostToFirst();
    /// What a mouse message tells the receivers.
    enum class MouseNote { None, Move, LeftUp, RightUp, MiddleUp, LeftDown, RightDown, MiddleDown, Wheel };
    /// Focus and window-frame messages (music, cursor, focus loss); false for any other message.
    bool handleFocusMessage(std::uint32_t message);
    /// Updates the buttons or the position for a mouse message; None for any other message.
    MouseNote readMouse(std::uint32_t message, std::intptr_t lParam);
    /// A press, double click or release of the left, right or middle button.
    static bool isButtonMessage(std::uint32_t message);
    /// Whether a message's position (second parameter, as a move packs it) differs from the
    /// stored one once clamped to the back buffer.
    bool movesPointer(std::intptr_t lParam) const;
    /// The note with the left and right buttons exchanged.
    static MouseNote swapped(MouseNote note);
    /// Calls the receivers' operation for the note.
    void notifyMouse(MouseNote note);
    void log(int level, std::string_view method, std::string_view text);

    std::unique_ptr<platform::input::InputSystem> directInput;
    std::unique_ptr<platform::input::KeyboardDevice> keyboard;
    /// The game controllers found at start-up; none is opened or read.
    int controllers = 0;
    InputState input;
    bool swapButtons = false;
    std::array<std::uint8_t, 256> previousKeys{};
    std::vector<MyControl*> activeReceivers;
    std::vector<MyControl*> inactiveReceivers;
    /// The shell hides the system cursor at start-up.
    bool cursorHidden = true;
    ConfirmationClick confirmationClick;
};
