#pragma once
// What every input receiver reads: the mouse record (position in back-buffer pixels, buttons) and
// the keyboard record (the 256 key states of the last poll and the keys pressed, released and down
// in it). The input service (DInput) owns the one InputState and updates it from window messages
// and keyboard polls; receivers get a pointer to it with every call. Main thread only.
#include "platform/base/Types.h"

#include <array>
#include <cstdint>
#include <vector>

/// The mouse: position, last change, button bytes (0x80 down; 0 left, 1 right, 2 middle).
struct Mouse {
    /// Reset mark cleared and the scale factors computed.
    Mouse();

    /// (x * scaleX, y * scaleY).
    platform::Vec2 getPosition() const;
    bool isLeftDown() const { return (buttons[0] & 0x80) != 0; }
    bool isRightDown() const { return (buttons[1] & 0x80) != 0; }
    bool isMiddleDown() const { return (buttons[2] & 0x80) != 0; }
    /// Sets the reset mark (the next keyboard poll clears it); the button bytes stay as they are.
    void resetButtons() { resetMark = true; }
    /// Recomputes the scale factors from the back buffer: its width over its width and its height
    /// over its height, so positions stay in back-buffer pixels.
    void updateScale();

    float x = 0.f;
    float y = 0.f;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    /// The wheel amount is not recorded: always 0.
    std::int32_t dz = 0;
    std::array<std::uint8_t, 8> buttons{};
    float speed = 1.f;
    bool resetMark = false;
    float scaleX = 1.f;
    float scaleY = 1.f;
};

/// The keyboard as the last poll saw it. The lists hold only that poll's result, ascending.
struct KeyState {
    bool isKeyDown(std::uint8_t code) const { return (keys[code] & 0x80) != 0; }
    int pressedCount() const { return int(pressed.size()); }
    int releasedCount() const { return int(released.size()); }
    int downCount() const { return int(down.size()); }
    /// The i-th code of a list; 0 for an index outside it.
    std::uint8_t getPressed(int i) const { return at(pressed, i); }
    std::uint8_t getReleased(int i) const { return at(released, i); }
    std::uint8_t getDown(int i) const { return at(down, i); }
    bool wasPressed(std::uint8_t code) const;

    std::array<std::uint8_t, 256> keys{};
    std::vector<std::uint8_t> pressed;
    std::vector<std::uint8_t> released;
    /// Every key down at the poll: newly pressed and held.
    std::vector<std::uint8_t> down;

private:
    static std::uint8_t at(const std::vector<std::uint8_t>& list, int i) {
        return i >= 0 && std::size_t(i) < list.size() ? list[std::size_t(i)] : std::uint8_t(0);
    }
};

/// The mouse followed by the keyboard. It begins with the Mouse, so a pointer to it serves as the
/// mouse (DInput::getMouse).
struct InputState : Mouse {
    KeyState keyState;
};
