/*
 * Checks the table that maps SDL scancodes to one-byte key codes, and the keyboard device that
 * reports those codes through a 256-byte state buffer. The table tests call keyCodeForScancode
 * directly. The device tests share a fixture that shows a headless window and creates the input
 * system, then the keyboard from it. They feed key and focus changes in through headless() and
 * compare what acquire and getState give back. Call order matters: a read needs an acquired
 * device, while the cooperative level can only be set on one that is not acquired.
 */
#include "WindowTestSupport.h"

#include "platform/input/KeyCodes.h"
#include "platform/input/KeyboardDevice.h"

#include <SDL2/SDL_keyboard.h>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

using namespace windowtest;
using namespace platform::input;

// The expected codes are literals, so an edit to the table shows up here instead of being
// followed. Several pairs of keys differ only in the top bit: Return is 0x1C and keypad Enter 0x1C
// + 0x80 = 0x9C, keypad 7 is 0x47 and Home 0xC7.
TEST(KeyTable, FixedCodesOfTheKeysTheGameNames) {
    struct Case {
        SDL_Scancode scancode;
        std::uint8_t code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_9, 0x0A},
        {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_MINUS, 0x0C},
        {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_Q, 0x10},
        {SDL_SCANCODE_Y, 0x15},
        {SDL_SCANCODE_P, 0x19},
        {SDL_SCANCODE_LEFTBRACKET, 0x1A},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_SEMICOLON, 0x27},
        {SDL_SCANCODE_APOSTROPHE, 0x28},
        {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_BACKSLASH, 0x2B},
        {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_COMMA, 0x33},
        {SDL_SCANCODE_PERIOD, 0x34},
        {SDL_SCANCODE_SLASH, 0x35},
        {SDL_SCANCODE_RSHIFT, 0x36},
        {SDL_SCANCODE_KP_MULTIPLY, 0x37},
        {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_CAPSLOCK, 0x3A},
        {SDL_SCANCODE_F1, 0x3B},
        {SDL_SCANCODE_F6, 0x40},
        {SDL_SCANCODE_F7, 0x41},
        {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_KP_7, 0x47},
        {SDL_SCANCODE_KP_MINUS, 0x4A},
        {SDL_SCANCODE_KP_5, 0x4C},
        {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_KP_1, 0x4F},
        {SDL_SCANCODE_KP_0, 0x52},
        {SDL_SCANCODE_KP_PERIOD, 0x53},
        {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_RCTRL, 0x9D},
        {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},
        {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_HOME, 0xC7},
        {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},
        {SDL_SCANCODE_RIGHT, 0xCD},
        {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_DOWN, 0xD0},
        {SDL_SCANCODE_PAGEDOWN, 0xD1},
        {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3},
        {SDL_SCANCODE_LGUI, 0xDB},
        {SDL_SCANCODE_APPLICATION, 0xDD},
        {SDL_SCANCODE_UNKNOWN, 0x00},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyCodeForScancode(c.scancode), c.code) << SDL_GetScancodeName(c.scancode);
    // One below the first scancode and one past the last must give 0, the same answer as a key
    // without a code.
    EXPECT_EQ(keyCodeForScancode(-1), 0);
    EXPECT_EQ(keyCodeForScancode(SDL_NUM_SCANCODES), 0);
}

TEST(KeyTable, EachCodeBelongsToOneKeyAndEveryLetterIsMapped) {
    // Two keys reporting one code would make one of them unreadable; only true twins may share.
    const std::map<int, int> twins = {{SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_BACKSLASH},
                                      {SDL_SCANCODE_AUDIOMUTE, SDL_SCANCODE_MUTE},
                                      {SDL_SCANCODE_AC_HOME, SDL_SCANCODE_WWW},
                                      {SDL_SCANCODE_SYSREQ, SDL_SCANCODE_PRINTSCREEN}};
    // Maps each code to the first scancode that gave it. Scancodes are walked upwards, so on a
    // clash the owner is the lower-numbered key, which is why twins is keyed by the higher one of
    // each pair.
    std::map<int, int> owner;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const int code = keyCodeForScancode(sc);
        // Zero means no code, so scancodes sharing it do not clash.
        if (code == 0)
            continue;
        // emplace leaves an existing entry alone, so after a clash the iterator still names the
        // earlier key.
        auto [it, fresh] = owner.emplace(code, sc);
        if (!fresh) {
            auto twin = twins.find(sc);
            EXPECT_TRUE(twin != twins.end() && twin->second == it->second)
                << std::hex << code << " from " << SDL_GetScancodeName(SDL_Scancode(sc)) << " and "
                << SDL_GetScancodeName(SDL_Scancode(it->second));
        }
    }
    // The loop above skips unmapped keys, so a letter without a code would pass it unnoticed. SDL
    // numbers A to Z without gaps.
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_Z; ++sc)
        EXPECT_NE(keyCodeForScancode(sc), 0) << SDL_GetScancodeName(SDL_Scancode(sc));
}

class Keyboard : public HeadlessWindowTest {
protected:
    // The ASSERT lines stop a test before its body runs, so the bodies may use input and keyboard
    // without null checks.
    void SetUp() override {
        HeadlessWindowTest::SetUp();
        window = makeShownWindow();
        ASSERT_EQ(InputSystem::create(input), S_OK);
        ASSERT_EQ(input->createKeyboard(keyboard), S_OK);
    }

    // The game's poll: acquire, read; on failure acquire again while the input is reported lost
    // and read once more into the same cleared buffer.
    std::array<std::uint8_t, 256> poll() {
        // Zeroed so that every key reads up if neither read fills the buffer.
        std::array<std::uint8_t, 256> buf{};
        // The result is ignored: a device already acquired answers S_FALSE, and a refusal shows in
        // the read that follows.
        keyboard->acquire();
        if (FAILED(keyboard->getState(buf.data(), buf.size()))) {
            int guard = 0;
            // Only InputLost repeats the loop, and at most 100 acquires are made; OtherHasPriority
            // ends it after one.
            while (keyboard->acquire() == InputLost && ++guard < 100) {
            }
            keyboard->getState(buf.data(), buf.size());
        }
        return buf;
    }

    WindowHandle window{};
    // Declared before keyboard, so it is destroyed after the device made from it.
    std::unique_ptr<InputSystem> input;
    std::unique_ptr<KeyboardDevice> keyboard;
};

TEST_F(Keyboard, ForegroundLevelReadsEveryKeyUpWithoutFocus) {
    ASSERT_EQ(keyboard->setCooperativeLevel(window, cooperation::NonExclusive | cooperation::Foreground),
              S_OK);
    headless().setKeyDown(key::Space, true);
    EXPECT_EQ(poll()[key::Space], KeyDownBit);

    // Focus goes: the read reports the loss, acquiring is refused, and the keys read up.
    headless().injectFocus(window, false);
    std::uint8_t buf[256] = {};
    // The first read after the loss reports InputLost and leaves the device unacquired; later
    // reads then say NotAcquired.
    EXPECT_EQ(keyboard->getState(buf, sizeof buf), InputLost);
    EXPECT_FALSE(keyboard->isAcquired());
    EXPECT_EQ(keyboard->acquire(), OtherHasPriority);
    EXPECT_EQ(keyboard->getState(buf, sizeof buf), NotAcquired);
    // Both reads inside poll fail here, so the 0 comes from its cleared buffer.
    EXPECT_EQ(poll()[key::Space], 0);

    // Focus comes back: the next poll acquires and sees the key again.
    headless().injectFocus(window, true);
    EXPECT_EQ(poll()[key::Space], KeyDownBit);
}

TEST_F(Keyboard, BackgroundLevelReadsWhateverHasTheFocus) {
    // The default level, and the explicit one.
    headless().injectFocus(window, false);
    headless().setKeyDown(key::Return, true);
    EXPECT_EQ(poll()[key::Return], KeyDownBit);
    // Without this, setting the level would return AlreadyAcquired.
    keyboard->unacquire();
    ASSERT_EQ(keyboard->setCooperativeLevel(window, cooperation::NonExclusive | cooperation::Background),
              S_OK);
    EXPECT_EQ(poll()[key::Return], KeyDownBit);
}

// A read replays pending changes only as far as a reader scanning codes from 0 to 255 can still
// see each press in typing order. A release that would hide a fresh press waits for the next read,
// and so does a press whose code is lower than one just shown. For T, E, S the second read
// therefore applies T up and E down, then stops before E up.
TEST_F(Keyboard, EveryPressBetweenTwoReadsIsShownInTheOrderTyped) {
    using Codes = std::vector<std::uint8_t>;
    struct Change {
        std::uint8_t code;
        bool down;
    };
    struct Case {
        const char* name;
        std::vector<Change> changes; // all before the first read
        std::vector<Codes> reads;    // the keys each read then shows down, read after read
    };
    const Case cases[] = {
        {"a press and release between two reads shows the key down in one read",
         {{key::A, true}, {key::A, false}},
         {{key::A}, {}}},
        {"letters typed between two reads come one a read, in the order typed",
         {{key::T, true}, {key::T, false}, {key::E, true}, {key::E, false}, {key::S, true}, {key::S, false}},
         {{key::T}, {key::E}, {key::S}, {}}},
        {"Shift stays down for the capital typed under it",
         {{key::LeftShift, true}, {key::T, true}, {key::T, false}, {key::LeftShift, false}},
         {{key::LeftShift}, {key::T, key::LeftShift}, {}}},
        {"Shift let go before the capital's key still counts for it",
         {{key::LeftShift, true}, {key::T, true}, {key::LeftShift, false}, {key::T, false}},
         {{key::LeftShift}, {key::T, key::LeftShift}, {}}},
        {"keys pressed in ascending code order show in one read",
         {{key::LeftAlt, true}, {key::RightAlt, true}},
         {{key::LeftAlt, key::RightAlt}}},
        {"a lower code pressed after a higher one waits a read",
         {{key::B, true}, {key::A, true}},
         {{key::B}, {key::A, key::B}}},
        {"a key pressed twice shows down, up and down again",
         {{key::A, true}, {key::A, false}, {key::A, true}},
         {{key::A}, {}, {key::A}}},
        {"a held key stays down", {{key::Space, true}}, {{key::Space}, {key::Space}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left. The device is unacquired first so that acquire
        // starts afresh and returns S_OK rather than S_FALSE.
        headless().releaseAllKeys();
        keyboard->unacquire();
        ASSERT_EQ(keyboard->acquire(), S_OK);
        for (const Change& ch : c.changes)
            headless().setKeyDown(ch.code, ch.down);
        for (std::size_t r = 0; r < c.reads.size(); ++r) {
            std::array<std::uint8_t, 256> buf{};
            ASSERT_EQ(keyboard->getState(buf.data(), buf.size()), S_OK);
            Codes down;
            // Collects codes in ascending order, so the expected list is sorted before comparing;
            // within one read only the set of keys counts.
            for (int code = 0; code < 256; ++code)
                if (buf[std::size_t(code)] == KeyDownBit)
                    down.push_back(std::uint8_t(code));
            Codes want = c.reads[r];
            std::sort(want.begin(), want.end());
            EXPECT_EQ(down, want) << "read " << r;
        }
    }
}

// The same press and release of A, made while acquired, would show A down for one read.
TEST_F(Keyboard, ChangesBeforeAcquiringAreNoInput) {
    // Typed while the device was not acquired: the first read shows the keyboard as it is.
    headless().setKeyDown(key::A, true);
    headless().setKeyDown(key::A, false);
    headless().setKeyDown(key::Return, true);
    EXPECT_EQ(poll()[key::A], 0);
    EXPECT_EQ(poll()[key::Return], KeyDownBit);
}

TEST_F(Keyboard, RefusesWhatItCannotDo) {
    // All cases run on an unacquired device. The last one succeeds, so the acquire further down
    // works at the exclusive foreground level.
    struct Case {
        const char* what;
        WindowHandle w;
        std::uint32_t flags;
        HRESULT want;
    } cases[] = {
        {"both exclusive and not", window,
         cooperation::Exclusive | cooperation::NonExclusive | cooperation::Foreground, E_INVALIDARG},
        {"neither foreground nor background", window, cooperation::NonExclusive, E_INVALIDARG},
        {"no such window", WindowHandle{999}, cooperation::NonExclusive | cooperation::Foreground,
         E_INVALIDARG},
        {"the whole system's keyboard", window, cooperation::Exclusive | cooperation::Background, E_NOTIMPL},
        {"exclusive in the foreground", window, cooperation::Exclusive | cooperation::Foreground, S_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyboard->setCooperativeLevel(c.w, c.flags), c.want) << c.what;

    std::uint8_t small[16];
    std::uint8_t buf[256];
    // The buffer is valid, so the missing acquire alone causes the failure.
    EXPECT_EQ(keyboard->getState(buf, sizeof buf), NotAcquired);
    EXPECT_EQ(keyboard->acquire(), S_OK);
    // S_FALSE still counts as success under FAILED: nothing changed because the device was already
    // acquired.
    EXPECT_EQ(keyboard->acquire(), S_FALSE);
    EXPECT_EQ(keyboard->setCooperativeLevel(window, cooperation::NonExclusive | cooperation::Foreground),
              AlreadyAcquired);
    // Read while acquired, so the errors come from the arguments: 16 bytes cannot hold 256 keys.
    EXPECT_EQ(keyboard->getState(small, sizeof small), E_INVALIDARG);
    EXPECT_EQ(keyboard->getState(nullptr, 256), E_POINTER);
}

TEST_F(Keyboard, CreationFailureAndControllers) {
    // The fixture's own input was created before this result was set, so it still works below.
    headless().setInputCreateResult(E_FAIL);
    std::unique_ptr<InputSystem> failed;
    EXPECT_EQ(InputSystem::create(failed), E_FAIL);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(input->controllerCount(), 0);
    // The same input object answers 0 and then 2, so the count is not fixed at creation.
    headless().setControllerCount(2);
    EXPECT_EQ(input->controllerCount(), 2);
}
