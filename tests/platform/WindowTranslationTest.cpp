// SDL events into window messages, with hand-made events and a queue of our own.
#include "platform/backend/sdl/SdlEventTranslator.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/MessageQueue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

using namespace platform::window;
using platform::sdl::NativeWindowInfo;
using platform::sdl::SdlEventTranslator;

namespace {

// The handle and the SDL id differ on purpose, so a translator that mixed up the two would fail
// the tests.
constexpr WindowHandle kWindow{1};
constexpr std::uint32_t kSdlId = 7;

// Stands in for the window system: messages go into a real MessageQueue, so merging and order are
// those of the queue itself, while repaint requests and key changes are kept in lists of their
// own. Tests set view to choose the frame size, full screen and double-click wishes that the
// translator is told about.
class QueueSink final : public WindowEventSink {
public:
    void post(const Message& m) override { queue.post(m); }
    void postPointerMove(const Message& m) override { queue.postPointerMove(m); }
    void markInvalid(WindowHandle w) override { invalid.push_back(w); }
    // Looks into the same queue that drain empties, so a message counts as waiting until the test
    // has taken it.
    bool isWaiting(WindowHandle w, std::uint32_t message) const override {
        return queue.contains(w, message);
    }
    // An SDL quit event names no window, so its close message needs this one as its target.
    WindowHandle primaryWindow() const override { return kWindow; }
    PointerView pointerView(WindowHandle) const override { return view; }
    void keyChanged(std::uint8_t code, bool down) override { keyChanges.push_back({code, down}); }

    // The last argument asks for removal; without it the loop would find the same message again
    // and not end.
    std::vector<Message> drain() {
        std::vector<Message> out;
        Message m;
        while (queue.take(m, NoWindow, 0, 0, true))
            out.push_back(m);
        return out;
    }

    MessageQueue queue;
    PointerView view;
    std::vector<WindowHandle> invalid;
    std::vector<KeyChange> keyChanges;
};

// Each test gets a new translator, but within a test it remembers the held buttons and the last
// pointer position from one event to the next. The order in which a test feeds its events
// therefore matters.
class Translation : public ::testing::Test {
protected:
    void feed(const SDL_Event& e) {
        // The translator asks for the window by its SDL id. Only kSdlId is known; another id gets
        // an empty description. As info is read at that moment, a test can change the window's
        // size between events.
        translator.translate(
            e, [this](std::uint32_t id) { return id == kSdlId ? info : NativeWindowInfo{}; }, sink);
    }
    void motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = kSdlId;
        e.motion.x = x;
        e.motion.y = y;
        feed(e);
    }
    // The clicks value is SDL's count of presses in a quick series: 1 for a single press, 2 for
    // the second of a pair.
    void button(bool down, std::uint8_t which, int x, int y, std::uint8_t clicks = 1) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = kSdlId;
        e.button.button = which;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        feed(e);
    }
    void windowEvent(std::uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = kSdlId;
        e.window.event = what;
        feed(e);
    }
    // Empties the queue as it reads, so a second call sees only what was fed since the first.
    std::vector<std::uint32_t> numbers() {
        std::vector<std::uint32_t> out;
        for (const Message& m : sink.drain())
            out.push_back(m.message);
        return out;
    }

    SdlEventTranslator translator;
    QueueSink sink;
    NativeWindowInfo info{kWindow, 1024, 768};
};

} // namespace

using ::testing::ElementsAre;

TEST_F(Translation, WaitingMovesMergeIntoOneAtTheLatestPosition) {
    motion(10, 10);
    motion(20, 30);
    motion(300, 400);
    auto got = sink.drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, msg::MouseMove);
    EXPECT_EQ(got[0].lParam, packPoint(300, 400));

    // A press between moves keeps its place: the move before it is where the press happened.
    motion(1, 2);
    button(true, SDL_BUTTON_LEFT, 5, 6);
    // Moves merge only with a move that is last in the queue, so these two join each other and not
    // the one before the press. Four events give three messages.
    motion(7, 8);
    motion(9, 10);
    got = sink.drain();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].lParam, packPoint(1, 2));
    EXPECT_EQ(got[1].message, msg::LeftButtonDown);
    EXPECT_EQ(got[1].wParam, mouseKey::Left);
    EXPECT_EQ(got[2].lParam, packPoint(9, 10));
    EXPECT_EQ(got[2].wParam, mouseKey::Left); // the button is still held
}

TEST_F(Translation, PositionsAreMappedToTheBackBufferAndClamped) {
    // In the letterboxed rows the height decides the scale: 1080 / 768 = 1.40625, so the image is
    // 1440 wide with a bar of 240 on each side. The middle, 960, 540, gives (960 - 240) / 1.40625
    // = 512 and 540 / 1.40625 = 384. On the left bar x comes out negative and is held at 0, while
    // y = 500 gives 355 with the fraction dropped. The last row has a scale of 0.5, so 511, 1
    // becomes 1022, 2.
    struct Case {
        const char* what;
        int clientW, clientH, frameW, frameH;
        int x, y;
        int wantX, wantY;
    } cases[] = {
        {"1:1 inside", 1024, 768, 1024, 768, 512, 384, 512, 384},
        {"left of the window while a button is held", 1024, 768, 1024, 768, -5, 10, 0, 10},
        {"beyond the bottom right", 1024, 768, 1024, 768, 2000, 900, 1023, 767},
        {"no frame yet: the client size", 800, 600, 0, 0, 900, -1, 799, 0},
        {"letterboxed: first pixel of the image", 1920, 1080, 1024, 768, 240, 0, 0, 0},
        {"letterboxed: last pixel of the image", 1920, 1080, 1024, 768, 1679, 1079, 1023, 767},
        {"letterboxed: the middle", 1920, 1080, 1024, 768, 960, 540, 512, 384},
        {"on the left bar", 1920, 1080, 1024, 768, 100, 500, 0, 355},
        {"on the right bar", 1920, 1080, 1024, 768, 1800, 500, 1023, 355},
        {"scaled down", 512, 384, 1024, 768, 511, 1, 1022, 2},
    };
    for (const Case& c : cases) {
        info = NativeWindowInfo{kWindow, c.clientW, c.clientH};
        // A frame size of 0 x 0 means nothing has been shown yet; positions are then only clamped
        // to the client area.
        sink.view.frameWidth = c.frameW;
        sink.view.frameHeight = c.frameH;
        motion(c.x, c.y);
        // Draining in each row keeps its move from merging with the next row's.
        const auto got = sink.drain();
        ASSERT_EQ(got.size(), 1u) << c.what;
        EXPECT_EQ(lowWord(std::uintptr_t(got[0].lParam)), unsigned(c.wantX)) << c.what;
        EXPECT_EQ(highWord(std::uintptr_t(got[0].lParam)), unsigned(c.wantY)) << c.what;
    }
}

TEST_F(Translation, SecondPressOfAQuickSeriesIsADoubleClickWhenTheClassAsks) {
    for (bool classWants : {true, false}) {
        // The wish belongs to the window class and is looked up through the sink, so the same
        // translator must follow a change of it.
        sink.view.doubleClicks = classWants;
        button(true, SDL_BUTTON_LEFT, 1, 1, 1);
        button(false, SDL_BUTTON_LEFT, 1, 1, 1);
        button(true, SDL_BUTTON_LEFT, 1, 1, 2);
        button(false, SDL_BUTTON_LEFT, 1, 1, 2);
        // A count of 3 gives a plain press even when the class wants double clicks. The right
        // button is not released afterwards; only message numbers are compared here, so that does
        // not show.
        button(true, SDL_BUTTON_RIGHT, 1, 1, 3);
        const std::uint32_t second = classWants ? msg::LeftButtonDoubleClick : msg::LeftButtonDown;
        EXPECT_THAT(numbers(), ElementsAre(msg::LeftButtonDown, msg::LeftButtonUp, second, msg::LeftButtonUp,
                                           msg::RightButtonDown));
    }
    button(true, SDL_BUTTON_MIDDLE, 1, 1);
    button(false, SDL_BUTTON_MIDDLE, 1, 1);
    EXPECT_THAT(numbers(), ElementsAre(msg::MiddleButtonDown, msg::MiddleButtonUp));
}

TEST_F(Translation, WheelCarriesNotchesInTheHighWord) {
    // The wheel event below carries no position. Its message takes the one from this move, which
    // is drained so that only wheel messages remain.
    motion(30, 40);
    sink.drain();
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = kSdlId;
    // The whole and the precise amounts agree, so the expected result is the same whichever of
    // them is read.
    e.wheel.y = -1;
    e.wheel.preciseY = -1.f;
    e.wheel.preciseX = 2.f;
    e.wheel.x = 2;
    feed(e);
    const auto got = sink.drain();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, msg::MouseWheel);
    // One notch down is the negative of WheelNotch, so the high word has to be read as a signed
    // value. The vertical message comes before the horizontal one when a single event carries
    // both.
    EXPECT_EQ(wheelDelta(got[0].wParam), -WheelNotch);
    EXPECT_EQ(got[0].lParam, packPoint(30, 40));
    EXPECT_EQ(got[1].message, msg::MouseHorizontalWheel);
    EXPECT_EQ(wheelDelta(got[1].wParam), 2 * WheelNotch);
}

TEST_F(Translation, WindowEventsBecomeFocusFrameAndCloseMessages) {
    windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    windowEvent(SDL_WINDOWEVENT_LEAVE);
    windowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    windowEvent(SDL_WINDOWEVENT_CLOSE);
    windowEvent(SDL_WINDOWEVENT_CLOSE); // a second click while the first waits adds nothing
    SDL_Event quit{};
    quit.type = SDL_QUIT; // nor does the system's request to end
    feed(quit);
    // Seven events would be too many: the six fed here leave four messages, since the second close
    // and the quit find a close already waiting.
    EXPECT_THAT(numbers(), ElementsAre(msg::SetFocus, msg::NcMouseMove, msg::KillFocus, msg::Close));

    // In full screen there is no frame to move onto; a quit request alone closes the window.
    sink.view.fullscreen = true;
    windowEvent(SDL_WINDOWEVENT_LEAVE);
    // The queue was drained above, so no close is waiting any more and the same quit event now
    // produces one.
    feed(quit);
    EXPECT_THAT(numbers(), ElementsAre(msg::Close));

    // Each event after which the window may have lost what it showed asks for a repaint; moving
    // the window or the pointer does not.
    for (const Uint8 event : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_SIZE_CHANGED,
                              SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MAXIMIZED}) {
        // Cleared for each event, so the check sees exactly one request, made by that event alone.
        sink.invalid.clear();
        windowEvent(event);
        EXPECT_THAT(sink.invalid, ElementsAre(kWindow)) << int(event);
    }
    sink.invalid.clear();
    windowEvent(SDL_WINDOWEVENT_MOVED);
    windowEvent(SDL_WINDOWEVENT_ENTER);
    EXPECT_TRUE(sink.invalid.empty());
    // Also covers the repaint events of the loop above: they mark the window through the sink and
    // post no message.
    EXPECT_TRUE(sink.queue.empty());

    // Events of windows that are not ours produce nothing.
    SDL_Event other{};
    other.type = SDL_MOUSEMOTION;
    // The lookup gives an empty description for this id, so the move is dropped instead of going
    // to the primary window.
    other.motion.windowID = 99;
    feed(other);
    EXPECT_TRUE(sink.queue.empty());
}

TEST_F(Translation, KeysCarryTheVirtualKeyAndTheScanCode) {
    struct Case {
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        bool down;
        bool repeat;
        std::uint32_t wantMessage;
        std::uintptr_t wantVirtualKey;
        // The low word is a repeat count of 1 and the scan code starts at bit 16. Bit 24 marks an
        // extended key, such as the right arrow, bit 30 a key that was already down, and bit 31 a
        // release. The last is shifted as intptr_t because an int would turn negative and fill the
        // upper half when widened.
        std::intptr_t wantParam;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, true, false, msg::KeyDown, 'A', 1 | (0x1E << 16)},
        {SDL_SCANCODE_A, SDLK_a, true, true, msg::KeyDown, 'A', 1 | (0x1E << 16) | (1 << 30)},
        {SDL_SCANCODE_A, SDLK_a, false, false, msg::KeyUp, 'A',
         1 | (0x1E << 16) | (1 << 30) | (std::intptr_t(1) << 31)},
        // A German layout prints Y where a US one has Z: the virtual key follows the print, the
        // scan code the position.
        {SDL_SCANCODE_Z, SDLK_y, true, false, msg::KeyDown, 'Y', 1 | (0x2C << 16)},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, msg::KeyDown, 0x0D, 1 | (0x1C << 16)},
        {SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, false, msg::KeyDown, 0x27, 1 | (0x4D << 16) | (1 << 24)},
        {SDL_SCANCODE_F7, SDLK_F7, true, false, msg::KeyDown, 0x76, 1 | (0x41 << 16)},
    };
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = c.down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = kSdlId;
        // SDL marks a repeat in the event itself, and this flag is the only difference between the
        // first two rows.
        e.key.repeat = c.repeat;
        e.key.keysym.scancode = c.scancode;
        e.key.keysym.sym = c.keycode;
        feed(e);
        const auto got = sink.drain();
        ASSERT_EQ(got.size(), 1u) << c.scancode;
        EXPECT_EQ(got[0].message, c.wantMessage) << c.scancode;
        EXPECT_EQ(got[0].wParam, c.wantVirtualKey) << c.scancode;
        EXPECT_EQ(got[0].lParam, c.wantParam) << c.scancode;
        // What the keyboard device replays: each press and release by its key code (the scan code
        // with the extended bit), a repeat of a held key is none.
        const auto code = std::uint8_t(((c.wantParam >> 16) & 0x7F) | ((c.wantParam >> 24) & 1 ? 0x80 : 0));
        // The right arrow has scan code 0x4D and the extended bit, so its code is 0x4D + 0x80 =
        // 0xCD; the letter A stays 0x1E. A repeat still posts its key message, but the list of
        // changes must remain empty.
        const std::vector<KeyChange> wantChanges =
            c.repeat ? std::vector<KeyChange>{} : std::vector<KeyChange>{{code, c.down}};
        EXPECT_EQ(sink.keyChanges, wantChanges) << c.scancode;
        // Draining the queue does not touch this list, so it is emptied here for the next row.
        sink.keyChanges.clear();
    }
}
