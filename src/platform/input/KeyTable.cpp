// The fixed tables from SDL scancodes (USB usage positions) to the layer's key codes and to
// virtual keys.
#include "platform/input/KeyCodes.h"

#include <SDL2/SDL_keycode.h>
#include <SDL2/SDL_scancode.h>

#include <array>

namespace platform::input {
namespace {

// One row of the two source tables below, tying a physical key position to the byte reported for
// it. The rows are listed for reading, not for lookup: buildKeyCodes and buildVirtualKeys spread
// them into arrays indexed by scancode, so row order does not matter as long as each scancode
// appears once per table.
struct Pair {
    // Becomes the array index, so it has to be below SDL_NUM_SCANCODES. Several scancodes may
    // share one code, as SDL_SCANCODE_MUTE and SDL_SCANCODE_AUDIOMUTE do.
    SDL_Scancode scancode;
    // A key code in kKeyCodes, a virtual key in kVirtualKeys; the two numberings are unrelated
    // (Escape is 0x01 in one and 0x1B in the other). It must not be 0, which callers read as "no
    // such key".
    std::uint8_t code;
};

// Keys of the main block, the function row, the editing block, the keypad, the modifiers, the
// keys of international layouts and the media keys.
constexpr Pair kKeyCodes[] = {
    {SDL_SCANCODE_ESCAPE, key::Escape},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, key::Digit0},
    {SDL_SCANCODE_MINUS, key::Minus},
    {SDL_SCANCODE_EQUALS, key::Equals},
    {SDL_SCANCODE_BACKSPACE, key::Backspace},
    {SDL_SCANCODE_TAB, key::Tab},
    {SDL_SCANCODE_Q, key::Q},
    {SDL_SCANCODE_W, key::W},
    {SDL_SCANCODE_E, key::E},
    {SDL_SCANCODE_R, key::R},
    {SDL_SCANCODE_T, key::T},
    {SDL_SCANCODE_Y, key::Y},
    {SDL_SCANCODE_U, key::U},
    {SDL_SCANCODE_I, key::I},
    {SDL_SCANCODE_O, key::O},
    {SDL_SCANCODE_P, key::P},
    {SDL_SCANCODE_LEFTBRACKET, key::LeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, key::RightBracket},
    {SDL_SCANCODE_RETURN, key::Return},
    {SDL_SCANCODE_LCTRL, key::LeftControl},
    {SDL_SCANCODE_A, key::A},
    {SDL_SCANCODE_S, key::S},
    {SDL_SCANCODE_D, key::D},
    {SDL_SCANCODE_F, key::F},
    {SDL_SCANCODE_G, key::G},
    {SDL_SCANCODE_H, key::H},
    {SDL_SCANCODE_J, key::J},
    {SDL_SCANCODE_K, key::K},
    {SDL_SCANCODE_L, key::L},
    {SDL_SCANCODE_SEMICOLON, key::Semicolon},
    {SDL_SCANCODE_APOSTROPHE, key::Apostrophe},
    {SDL_SCANCODE_GRAVE, key::Grave},
    {SDL_SCANCODE_LSHIFT, key::LeftShift},
    {SDL_SCANCODE_BACKSLASH, key::Backslash},
    // The ISO key left of Return sits where the US backslash is, and reports the same code.
    {SDL_SCANCODE_NONUSHASH, key::Backslash},
    {SDL_SCANCODE_Z, key::Z},
    {SDL_SCANCODE_X, key::X},
    {SDL_SCANCODE_C, key::C},
    {SDL_SCANCODE_V, key::V},
    {SDL_SCANCODE_B, key::B},
    {SDL_SCANCODE_N, key::N},
    {SDL_SCANCODE_M, key::M},
    {SDL_SCANCODE_COMMA, key::Comma},
    {SDL_SCANCODE_PERIOD, key::Period},
    {SDL_SCANCODE_SLASH, key::Slash},
    {SDL_SCANCODE_RSHIFT, key::RightShift},
    {SDL_SCANCODE_KP_MULTIPLY, key::KeypadMultiply},
    {SDL_SCANCODE_LALT, key::LeftAlt},
    {SDL_SCANCODE_SPACE, key::Space},
    {SDL_SCANCODE_CAPSLOCK, key::CapsLock},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, key::F6},
    {SDL_SCANCODE_F7, key::F7},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, key::F10},
    {SDL_SCANCODE_NUMLOCKCLEAR, key::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, key::ScrollLock},
    {SDL_SCANCODE_KP_7, key::Keypad7},
    {SDL_SCANCODE_KP_8, key::Keypad8},
    {SDL_SCANCODE_KP_9, key::Keypad9},
    {SDL_SCANCODE_KP_MINUS, key::KeypadMinus},
    {SDL_SCANCODE_KP_4, key::Keypad4},
    {SDL_SCANCODE_KP_5, key::Keypad5},
    {SDL_SCANCODE_KP_6, key::Keypad6},
    {SDL_SCANCODE_KP_PLUS, key::KeypadPlus},
    {SDL_SCANCODE_KP_1, key::Keypad1},
    {SDL_SCANCODE_KP_2, key::Keypad2},
    {SDL_SCANCODE_KP_3, key::Keypad3},
    {SDL_SCANCODE_KP_0, key::Keypad0},
    {SDL_SCANCODE_KP_PERIOD, key::KeypadPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, key::IsoExtra},
    {SDL_SCANCODE_F11, key::F11},
    {SDL_SCANCODE_F12, key::F12},
    {SDL_SCANCODE_F13, key::F13},
    {SDL_SCANCODE_F14, key::F14},
    {SDL_SCANCODE_F15, key::F15},
    {SDL_SCANCODE_INTERNATIONAL2, key::Kana},
    {SDL_SCANCODE_INTERNATIONAL1, key::BrazilSlash},
    {SDL_SCANCODE_INTERNATIONAL4, key::Convert},
    {SDL_SCANCODE_INTERNATIONAL5, key::NoConvert},
    {SDL_SCANCODE_INTERNATIONAL3, key::Yen},
    {SDL_SCANCODE_KP_EQUALS, key::KeypadEquals},
    {SDL_SCANCODE_AUDIOPREV, key::PreviousTrack},
    {SDL_SCANCODE_AUDIONEXT, key::NextTrack},
    {SDL_SCANCODE_KP_ENTER, key::KeypadEnter},
    {SDL_SCANCODE_RCTRL, key::RightControl},
    {SDL_SCANCODE_MUTE, key::Mute},
    {SDL_SCANCODE_AUDIOMUTE, key::Mute},
    {SDL_SCANCODE_CALCULATOR, key::Calculator},
    {SDL_SCANCODE_AUDIOPLAY, key::PlayPause},
    {SDL_SCANCODE_AUDIOSTOP, key::MediaStop},
    {SDL_SCANCODE_VOLUMEDOWN, key::VolumeDown},
    {SDL_SCANCODE_VOLUMEUP, key::VolumeUp},
    {SDL_SCANCODE_WWW, key::WebHome},
    {SDL_SCANCODE_AC_HOME, key::WebHome},
    {SDL_SCANCODE_KP_COMMA, key::KeypadComma},
    {SDL_SCANCODE_KP_DIVIDE, key::KeypadDivide},
    {SDL_SCANCODE_PRINTSCREEN, key::PrintScreen},
    {SDL_SCANCODE_SYSREQ, key::PrintScreen},
    {SDL_SCANCODE_RALT, key::RightAlt},
    {SDL_SCANCODE_PAUSE, key::Pause},
    {SDL_SCANCODE_HOME, key::Home},
    {SDL_SCANCODE_UP, key::Up},
    {SDL_SCANCODE_PAGEUP, key::PageUp},
    {SDL_SCANCODE_LEFT, key::Left},
    {SDL_SCANCODE_RIGHT, key::Right},
    {SDL_SCANCODE_END, key::End},
    {SDL_SCANCODE_DOWN, key::Down},
    {SDL_SCANCODE_PAGEDOWN, key::PageDown},
    {SDL_SCANCODE_INSERT, key::Insert},
    {SDL_SCANCODE_DELETE, key::Delete},
    {SDL_SCANCODE_LGUI, key::LeftSystem},
    {SDL_SCANCODE_RGUI, key::RightSystem},
    {SDL_SCANCODE_APPLICATION, key::Menu},
    {SDL_SCANCODE_POWER, key::Power},
    {SDL_SCANCODE_SLEEP, key::Sleep},
    {SDL_SCANCODE_AC_SEARCH, key::WebSearch},
    {SDL_SCANCODE_AC_BOOKMARKS, key::WebFavorites},
    {SDL_SCANCODE_AC_REFRESH, key::WebRefresh},
    {SDL_SCANCODE_AC_STOP, key::WebStop},
    {SDL_SCANCODE_AC_FORWARD, key::WebForward},
    {SDL_SCANCODE_AC_BACK, key::WebBack},
    {SDL_SCANCODE_COMPUTER, key::MyComputer},
    {SDL_SCANCODE_MAIL, key::Mail},
    {SDL_SCANCODE_MEDIASELECT, key::MediaSelect},
};

// Virtual keys of the keys that are not letters or digits. Modifiers report their common code
// (Shift, Control, Alt), as key messages do.
constexpr Pair kVirtualKeys[] = {
    {SDL_SCANCODE_BACKSPACE, virtualKey::Backspace},
    {SDL_SCANCODE_TAB, virtualKey::Tab},
    {SDL_SCANCODE_RETURN, virtualKey::Return},
    {SDL_SCANCODE_KP_ENTER, virtualKey::Return},
    {SDL_SCANCODE_LSHIFT, virtualKey::Shift},
    {SDL_SCANCODE_RSHIFT, virtualKey::Shift},
    {SDL_SCANCODE_LCTRL, virtualKey::Control},
    {SDL_SCANCODE_RCTRL, virtualKey::Control},
    {SDL_SCANCODE_LALT, virtualKey::Alt},
    {SDL_SCANCODE_RALT, virtualKey::Alt},
    {SDL_SCANCODE_PAUSE, virtualKey::Pause},
    {SDL_SCANCODE_CAPSLOCK, virtualKey::CapsLock},
    {SDL_SCANCODE_ESCAPE, virtualKey::Escape},
    {SDL_SCANCODE_SPACE, virtualKey::Space},
    {SDL_SCANCODE_PAGEUP, virtualKey::PageUp},
    {SDL_SCANCODE_PAGEDOWN, virtualKey::PageDown},
    {SDL_SCANCODE_END, virtualKey::End},
    {SDL_SCANCODE_HOME, virtualKey::Home},
    {SDL_SCANCODE_LEFT, virtualKey::Left},
    {SDL_SCANCODE_UP, virtualKey::Up},
    {SDL_SCANCODE_RIGHT, virtualKey::Right},
    {SDL_SCANCODE_DOWN, virtualKey::Down},
    {SDL_SCANCODE_PRINTSCREEN, virtualKey::PrintScreen},
    {SDL_SCANCODE_INSERT, virtualKey::Insert},
    {SDL_SCANCODE_DELETE, virtualKey::Delete},
    {SDL_SCANCODE_LGUI, virtualKey::LeftSystem},
    {SDL_SCANCODE_RGUI, virtualKey::RightSystem},
    {SDL_SCANCODE_APPLICATION, virtualKey::Menu},
    {SDL_SCANCODE_KP_MULTIPLY, virtualKey::KeypadMultiply},
    {SDL_SCANCODE_KP_PLUS, virtualKey::KeypadPlus},
    {SDL_SCANCODE_KP_MINUS, virtualKey::KeypadMinus},
    {SDL_SCANCODE_KP_PERIOD, virtualKey::KeypadPeriod},
    {SDL_SCANCODE_KP_DIVIDE, virtualKey::KeypadDivide},
    {SDL_SCANCODE_NUMLOCKCLEAR, virtualKey::NumLock},
    {SDL_SCANCODE_SCROLLLOCK, virtualKey::ScrollLock},
    // Punctuation of the US layout's positions.
    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},
    {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_MUTE, 0xAD},
    {SDL_SCANCODE_AUDIOMUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xAF},
    {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1},
    {SDL_SCANCODE_AUDIOSTOP, 0xB2},
    {SDL_SCANCODE_AUDIOPLAY, 0xB3},
};

using Table = std::array<std::uint8_t, SDL_NUM_SCANCODES>;

// Inverts nothing and computes nothing beyond the rows: each scancode's slot receives the code of
// its row, e.g. slot SDL_SCANCODE_RCTRL gets 0x9D.
Table buildKeyCodes() {
    // The braces zero the whole array, and that is what makes a scancode without a row come out as
    // 0.
    Table t{};
    // If a scancode were listed twice, the later row would silently replace the earlier one.
    for (const Pair& p : kKeyCodes)
        t[p.scancode] = p.code;
    return t;
}

// Combines the listed rows with runs that are filled by arithmetic. The runs work because SDL
// numbers these keys consecutively, as the virtual keys do. No run touches a scancode that has a
// row in kVirtualKeys, so nothing set by the first loop is overwritten.
Table buildVirtualKeys() {
    // Zeroed first, so positions that neither the rows nor the runs cover report no virtual key.
    Table t{};
    for (const Pair& p : kVirtualKeys)
        t[p.scancode] = p.code;
    // Letters by position on a US layout: i = 0 gives 0x41 for A and i = 25 gives 0x5A for Z. This
    // is the fallback for when the layout's keycode is not a Latin letter or a digit.
    for (int i = 0; i < 26; ++i)
        t[SDL_SCANCODE_A + i] = std::uint8_t(virtualKey::A + i);
    // Digit virtual keys equal the ASCII digits, so 1 to 9 become 0x31 to 0x39.
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_1 + i] = std::uint8_t('1' + i);
    // Set apart from the loop because SDL places 0 after 9, while its virtual key comes before
    // that of 1.
    t[SDL_SCANCODE_0] = '0';
    // The keypad has the same ordering, hence the + 1: i = 0 is keypad 1 with 0x61, and i = 8 is
    // keypad 9 with 0x69.
    for (int i = 0; i < 9; ++i)
        t[SDL_SCANCODE_KP_1 + i] = std::uint8_t(virtualKey::Keypad0 + 1 + i);
    t[SDL_SCANCODE_KP_0] = virtualKey::Keypad0;
    // F1 to F12 become 0x70 to 0x7B.
    for (int i = 0; i < 12; ++i)
        t[SDL_SCANCODE_F1 + i] = std::uint8_t(virtualKey::F1 + i);
    // SDL's scancodes for F13 to F24 do not follow on from F12, whereas the virtual keys do, so a
    // second run is needed. It yields 0x7C to 0x87.
    for (int i = 0; i < 12; ++i)
        t[SDL_SCANCODE_F13 + i] = std::uint8_t(virtualKey::F1 + 12 + i);
    return t;
}

// Builds the table on the first call and returns the same one afterwards. Initialisation of a
// local static is thread-safe in C++ and the table is const from then on, so lookups need no lock.
const Table& keyCodes() {
    static const Table t = buildKeyCodes();
    return t;
}

// Built once on first use in the same way as keyCodes, and independent of it.
const Table& virtualKeys() {
    static const Table t = buildVirtualKeys();
    return t;
}

} // namespace

// A plain lookup by position that ignores the layout: the key right of T gives key::Y even where
// the player's layout prints Z on it.
std::uint8_t keyCodeForScancode(int scancode) {
    // Both ends are checked before the cast below, since a negative value turned into size_t would
    // index far outside the array.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return keyCodes()[std::size_t(scancode)];
}

// The keycode is tried first and the position second. On a German layout the key right of T
// arrives with SDLK_z and gives 0x5A, although its position alone would give 0x59.
std::uint8_t virtualKeyForScancode(int scancode, int keycode) {
    // SDL names letter keys by their lower-case character, while virtual keys use the upper-case
    // range, so the offset from a is carried over to A.
    if (keycode >= SDLK_a && keycode <= SDLK_z)
        return std::uint8_t(virtualKey::A + (keycode - SDLK_a));
    // Only the main digits match here; keypad keycodes lie outside this range and go by position,
    // so keypad 1 stays 0x61. A French top-row key whose keycode is & also falls through, and its
    // position still gives 0x31.
    if (keycode >= SDLK_0 && keycode <= SDLK_9)
        return std::uint8_t(virtualKey::Digit0 + (keycode - SDLK_0));
    // Reached only when the keycode named no letter or digit, so an out-of-range scancode together
    // with a letter keycode still returns that letter. The default keycode of 0 always ends up
    // here.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES)
        return 0;
    return virtualKeys()[std::size_t(scancode)];
}

} // namespace platform::input
