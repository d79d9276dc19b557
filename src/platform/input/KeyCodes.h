#pragma once
// Keyboard codes of the layer.
//
// Key codes index the keyboard device's 256-byte state. They are the positional set-1 scan codes
// of a PC keyboard, with 0x80 added for the keys sent with the 0xE0 prefix, and are named after the
// key at that position on a US layout (so the key code Y is the key right of T, whatever the
// player's layout prints on it). Virtual keys are what key messages carry in wParam.
#include <cstdint>

namespace platform::input {

namespace key {
inline constexpr std::uint8_t Escape = 0x01;
inline constexpr std::uint8_t Digit1 = 0x02; // 0x02 ... 0x0A: 1 ... 9
inline constexpr std::uint8_t Digit0 = 0x0B;
inline constexpr std::uint8_t Minus = 0x0C;
inline constexpr std::uint8_t Equals = 0x0D;
inline constexpr std::uint8_t Backspace = 0x0E;
inline constexpr std::uint8_t Tab = 0x0F;
inline constexpr std::uint8_t Q = 0x10;
inline constexpr std::uint8_t W = 0x11;
inline constexpr std::uint8_t E = 0x12;
inline constexpr std::uint8_t R = 0x13;
inline constexpr std::uint8_t T = 0x14;
inline constexpr std::uint8_t Y = 0x15;
inline constexpr std::uint8_t U = 0x16;
inline constexpr std::uint8_t I = 0x17;
inline constexpr std::uint8_t O = 0x18;
inline constexpr std::uint8_t P = 0x19;
inline constexpr std::uint8_t LeftBracket = 0x1A;
inline constexpr std::uint8_t RightBracket = 0x1B;
inline constexpr std::uint8_t Return = 0x1C;
inline constexpr std::uint8_t LeftControl = 0x1D;
inline constexpr std::uint8_t A = 0x1E;
inline constexpr std::uint8_t S = 0x1F;
inline constexpr std::uint8_t D = 0x20;
inline constexpr std::uint8_t F = 0x21;
inline constexpr std::uint8_t G = 0x22;
inline constexpr std::uint8_t H = 0x23;
inline constexpr std::uint8_t J = 0x24;
inline constexpr std::uint8_t K = 0x25;
inline constexpr std::uint8_t L = 0x26;
inline constexpr std::uint8_t Semicolon = 0x27;
inline constexpr std::uint8_t Apostrophe = 0x28;
inline constexpr std::uint8_t Grave = 0x29; // the key left of 1
inline constexpr std::uint8_t LeftShift = 0x2A;
inline constexpr std::uint8_t Backslash = 0x2B;
inline constexpr std::uint8_t Z = 0x2C;
inline constexpr std::uint8_t X = 0x2D;
inline constexpr std::uint8_t C = 0x2E;
inline constexpr std::uint8_t V = 0x2F;
inline constexpr std::uint8_t B = 0x30;
inline constexpr std::uint8_t N = 0x31;
inline constexpr std::uint8_t M = 0x32;
inline constexpr std::uint8_t Comma = 0x33;
inline constexpr std::uint8_t Period = 0x34;
inline constexpr std::uint8_t Slash = 0x35;
inline constexpr std::uint8_t RightShift = 0x36;
inline constexpr std::uint8_t KeypadMultiply = 0x37;
inline constexpr std::uint8_t LeftAlt = 0x38;
inline constexpr std::uint8_t Space = 0x39;
inline constexpr std::uint8_t CapsLock = 0x3A;
inline constexpr std::uint8_t F1 = 0x3B; // 0x3B ... 0x44: F1 ... F10
inline constexpr std::uint8_t F6 = 0x40;
inline constexpr std::uint8_t F7 = 0x41;
inline constexpr std::uint8_t F10 = 0x44;
inline constexpr std::uint8_t NumLock = 0x45;
inline constexpr std::uint8_t ScrollLock = 0x46;
inline constexpr std::uint8_t Keypad7 = 0x47;
inline constexpr std::uint8_t Keypad8 = 0x48;
inline constexpr std::uint8_t Keypad9 = 0x49;
inline constexpr std::uint8_t KeypadMinus = 0x4A;
inline constexpr std::uint8_t Keypad4 = 0x4B;
inline constexpr std::uint8_t Keypad5 = 0x4C;
inline constexpr std::uint8_t Keypad6 = 0x4D;
inline constexpr std::uint8_t KeypadPlus = 0x4E;
inline constexpr std::uint8_t Keypad1 = 0x4F;
inline constexpr std::uint8_t Keypad2 = 0x50;
inline constexpr std::uint8_t Keypad3 = 0x51;
inline constexpr std::uint8_t Keypad0 = 0x52;
inline constexpr std::uint8_t KeypadPeriod = 0x53;
inline constexpr std::uint8_t IsoExtra = 0x56; // the extra key beside left Shift on ISO keyboards
inline constexpr std::uint8_t F11 = 0x57;
inline constexpr std::uint8_t F12 = 0x58;
inline constexpr std::uint8_t F13 = 0x64;
inline constexpr std::uint8_t F14 = 0x65;
inline constexpr std::uint8_t F15 = 0x66;
inline constexpr std::uint8_t Kana = 0x70;
inline constexpr std::uint8_t BrazilSlash = 0x73;
inline constexpr std::uint8_t Convert = 0x79;
inline constexpr std::uint8_t NoConvert = 0x7B;
inline constexpr std::uint8_t Yen = 0x7D;
inline constexpr std::uint8_t KeypadEquals = 0x8D;
inline constexpr std::uint8_t PreviousTrack = 0x90;
inline constexpr std::uint8_t NextTrack = 0x99;
inline constexpr std::uint8_t KeypadEnter = 0x9C;
inline constexpr std::uint8_t RightControl = 0x9D;
inline constexpr std::uint8_t Mute = 0xA0;
inline constexpr std::uint8_t Calculator = 0xA1;
inline constexpr std::uint8_t PlayPause = 0xA2;
inline constexpr std::uint8_t MediaStop = 0xA4;
inline constexpr std::uint8_t VolumeDown = 0xAE;
inline constexpr std::uint8_t VolumeUp = 0xB0;
inline constexpr std::uint8_t WebHome = 0xB2;
inline constexpr std::uint8_t KeypadComma = 0xB3;
inline constexpr std::uint8_t KeypadDivide = 0xB5;
inline constexpr std::uint8_t PrintScreen = 0xB7;
inline constexpr std::uint8_t RightAlt = 0xB8;
inline constexpr std::uint8_t Pause = 0xC5;
inline constexpr std::uint8_t Home = 0xC7;
inline constexpr std::uint8_t Up = 0xC8;
inline constexpr std::uint8_t PageUp = 0xC9;
inline constexpr std::uint8_t Left = 0xCB;
inline constexpr std::uint8_t Right = 0xCD;
inline constexpr std::uint8_t End = 0xCF;
inline constexpr std::uint8_t Down = 0xD0;
inline constexpr std::uint8_t PageDown = 0xD1;
inline constexpr std::uint8_t Insert = 0xD2;
inline constexpr std::uint8_t Delete = 0xD3;
inline constexpr std::uint8_t LeftSystem = 0xDB;
inline constexpr std::uint8_t RightSystem = 0xDC;
inline constexpr std::uint8_t Menu = 0xDD;
inline constexpr std::uint8_t Power = 0xDE;
inline constexpr std::uint8_t Sleep = 0xDF;
inline constexpr std::uint8_t WebSearch = 0xE5;
inline constexpr std::uint8_t WebFavorites = 0xE6;
inline constexpr std::uint8_t WebRefresh = 0xE7;
inline constexpr std::uint8_t WebStop = 0xE8;
inline constexpr std::uint8_t WebForward = 0xE9;
inline constexpr std::uint8_t WebBack = 0xEA;
inline constexpr std::uint8_t MyComputer = 0xEB;
inline constexpr std::uint8_t Mail = 0xEC;
inline constexpr std::uint8_t MediaSelect = 0xED;
} // namespace key

/// Bit of a key-state byte that means "down".
inline constexpr std::uint8_t KeyDownBit = 0x80;

namespace virtualKey {
inline constexpr std::uint8_t Backspace = 0x08;
inline constexpr std::uint8_t Tab = 0x09;
inline constexpr std::uint8_t Return = 0x0D;
inline constexpr std::uint8_t Shift = 0x10;
inline constexpr std::uint8_t Control = 0x11;
inline constexpr std::uint8_t Alt = 0x12;
inline constexpr std::uint8_t Pause = 0x13;
inline constexpr std::uint8_t CapsLock = 0x14;
inline constexpr std::uint8_t Escape = 0x1B;
inline constexpr std::uint8_t Space = 0x20;
inline constexpr std::uint8_t PageUp = 0x21;
inline constexpr std::uint8_t PageDown = 0x22;
inline constexpr std::uint8_t End = 0x23;
inline constexpr std::uint8_t Home = 0x24;
inline constexpr std::uint8_t Left = 0x25;
inline constexpr std::uint8_t Up = 0x26;
inline constexpr std::uint8_t Right = 0x27;
inline constexpr std::uint8_t Down = 0x28;
inline constexpr std::uint8_t PrintScreen = 0x2C;
inline constexpr std::uint8_t Insert = 0x2D;
inline constexpr std::uint8_t Delete = 0x2E;
inline constexpr std::uint8_t Digit0 = 0x30; // 0x30 ... 0x39: the digits
inline constexpr std::uint8_t A = 0x41;      // 0x41 ... 0x5A: the letters
inline constexpr std::uint8_t LeftSystem = 0x5B;
inline constexpr std::uint8_t RightSystem = 0x5C;
inline constexpr std::uint8_t Menu = 0x5D;
inline constexpr std::uint8_t Keypad0 = 0x60; // 0x60 ... 0x69: keypad digits
inline constexpr std::uint8_t KeypadMultiply = 0x6A;
inline constexpr std::uint8_t KeypadPlus = 0x6B;
inline constexpr std::uint8_t KeypadMinus = 0x6D;
inline constexpr std::uint8_t KeypadPeriod = 0x6E;
inline constexpr std::uint8_t KeypadDivide = 0x6F;
inline constexpr std::uint8_t F1 = 0x70; // 0x70 ... 0x87: F1 ... F24
inline constexpr std::uint8_t NumLock = 0x90;
inline constexpr std::uint8_t ScrollLock = 0x91;
} // namespace virtualKey

/// The key code of an SDL scancode (an SDL_Scancode value), 0 for a key the device does not
/// report. The mapping is positional and fixed; any thread.
std::uint8_t keyCodeForScancode(int scancode);

/// The virtual key of an SDL scancode for key messages, 0 when none. Letters and digits follow the
/// player's layout when keycode (an SDL_Keycode value) names one; other keys go by position.
std::uint8_t virtualKeyForScancode(int scancode, int keycode = 0);

} // namespace platform::input
