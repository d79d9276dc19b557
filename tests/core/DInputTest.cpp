// The input service on the headless backend, started by the shell with a scripted graphics
// service: keyboard polls and their key lists and receiver calls, left Alt + Return, the key
// tables, the receiver lists, mouse messages with swapped buttons, clamping, focus and the window
// frame, the confirmation box taking presses, and receivers that change the lists mid-dispatch.
#include "core/DInput.h"
#include "core/Application.h"
#include "core/Engine.h"
#include "core/MyControl.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/input/KeyCodes.h"
#include "platform/window/WindowSystem.h"
#include "support/GlobalStateTest.h"
#include "support/StubGraphics.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace win = platform::window;
namespace key = platform::input::key;
using Codes = std::vector<std::uint8_t>;

// One list for the graphics service and the receivers, so a test can compare the order of calls
// across both. It outlives the single test, which is why SetUp and start() clear it.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

// A graphics service that records the full-screen toggle and answers as scripted.
class ToggleGraphics final : public testsupport::StubGraphics {
public:
    bool isFullscreen() const override { return fullscreen; }
    bool hasConfirmationBox() const override { return boxOpen; }
    void confirmResolution() override {
        events().push_back("confirm");
        boxOpen = false;
    }
    // The question is logged before it is answered, so a refused toggle still leaves exactly one
    // event behind.
    bool canToggleFullscreen(bool leaving) override {
        events().push_back(std::string("canToggle ") + (leaving ? "leaving" : "entering"));
        return allowToggle;
    }
    void setFullscreenFlag(bool fs) override {
        events().push_back(std::string("fullscreen ") + (fs ? "on" : "off"));
        fullscreen = fs;
    }
    // Only a new mode opens the box; a restore leaves it as it was.
    void changeResolution(bool restore) override {
        events().push_back(std::string("changeResolution ") + (restore ? "restore" : "new"));
        if (!restore)
            boxOpen = true;
    }
    void drawSplash() override { platform::manualClock().advanceMillis(1000); }

    bool fullscreen = false;
    bool allowToggle = true;
    bool boxOpen = false;
};

// The factory lambda in SetUp captures nothing and finds the running fixture's service through
// this pointer.
ToggleGraphics* gGraphics = nullptr;

// A receiver that logs every call as "<name>.<operation>" and can run an action inside one.
class Receiver final : public MyControl {
public:
    explicit Receiver(std::string n) : name(std::move(n)) {}
    void mouseMove(InputState*) override { note("mouseMove"); }
    void mouseLUp(InputState*) override { note("mouseLUp"); }
    // The button state is recorded before note, because an action run by note may free this
    // receiver.
    void mouseLDown(InputState* s) override {
        leftDownDuringLDown = s->isLeftDown();
        note("mouseLDown");
    }
    void mouseRUp(InputState*) override { note("mouseRUp"); }
    void mouseRDown(InputState* s) override {
        leftDownDuringRDown = s->isLeftDown();
        note("mouseRDown");
    }
    void mouseMUp(InputState*) override { note("mouseMUp"); }
    void mouseMDown(InputState*) override { note("mouseMDown"); }
    void mouseWheel(InputState*) override { note("mouseWheel"); }
    void keyDown(InputState* s) override {
        pressedSeen = s->keyState.pressed;
        note("keyDown");
    }
    void keyUp(InputState*) override { note("keyUp"); }
    void keyHold(InputState*) override { note("keyHold"); }
    void focusLost() override { note("focusLost"); }

    // The event is logged before the action runs, so the call shows up even when the action frees
    // the receiver, as the game does in the last test. Nothing may touch a member after the
    // action.
    void note(const std::string& op) {
        events().push_back(name + "." + op);
        if (auto it = actions.find(op); it != actions.end())
            it->second();
    }

    std::string name;
    // Keyed by the operation name handed to note, such as "mouseLDown"; an operation without an
    // entry is only logged.
    std::map<std::string, std::function<void()>> actions;
    Codes pressedSeen;
    bool leftDownDuringLDown = false;
    bool leftDownDuringRDown = true;
};

// Prepares the log folder, the scripted graphics service and an empty event list, but leaves the
// start-up to start(). A test can therefore script the service or the headless backend first.
// Tests with a table of start-up conditions call TearDown and SetUp themselves to get a fresh
// shell for each row.
class DInputTest : public testsupport::GlobalStateTest, protected testsupport::ScratchFolders {
protected:
    void SetUp() override {
        GlobalStateTest::SetUp();
        events().clear();
        testsupport::writeFile(work.file("Logs/.keep"), "");
        gGraphics = &graphics;
        factories.d3d = [] { return static_cast<GraphicsService*>(gGraphics); };
    }
    // The pointer is cleared last, so it stays set throughout the base's tear-down.
    void TearDown() override {
        GlobalStateTest::TearDown();
        gGraphics = nullptr;
    }

    /// Start-up as the shell does it, with the main window focused.
    DInput* start() {
        // EXPECT instead of ASSERT, because ASSERT can only be used in functions that return void.
        // A failed start-up is reported, but the lines below still run.
        EXPECT_TRUE(startUp(factories));
        window = Engine::getInstance()->getMainWindow();
        // The real device service shows the window, which gives it the focus.
        win::windowSystem().activate(window);
        // Drops whatever start-up and activation logged, so a test compares only the calls it
        // causes itself.
        events().clear();
        return DInput::getInstance();
    }
    static platform::headless::HeadlessWindowBackend& headless() {
        return platform::headless::headlessWindow();
    }
    /// Sets exactly these keys down and polls: the others go up first, then these go down in
    /// ascending order, each key changed at most once.
    void pollWith(const Codes& down) {
        // The first pass releases the keys missing from the list and the second presses the listed
        // ones. The counter is an int because a std::uint8_t would wrap at 255 and never end the
        // loop.
        for (bool pressing : {false, true})
            for (int c = 0; c < 256; ++c)
                if ((std::find(down.begin(), down.end(), c) != down.end()) == pressing)
                    headless().setKeyDown(std::uint8_t(c), pressing);
        DInput::getInstance()->update();
    }
    // The third argument is 0 for each message, so only the message number and the packed point
    // differ between calls.
    void message(std::uint32_t msg, int x = 0, int y = 0) {
        DInput::getInstance()->handleMessage(window, msg, 0, win::packPoint(x, y));
    }
    // The file is read anew on each call, so lines written since the last call are included.
    std::string log() const { return testsupport::readFile(work.file("Logs/DInput_Log.txt")); }

    ToggleGraphics graphics;
    ShellFactories factories;
    win::WindowHandle window = win::NoWindow;
};

using Events = std::vector<std::string>;

// ---- keyboard poll -------------------------------------------------------------------------------

TEST_F(DInputTest, PollListsKeysAscendingAndNotifiesOncePerKindInOrder) {
    DInput* input = start();
    Receiver r("r");
    input->addReceiver(&r, true);
    struct Step {
        const char* name;
        Codes down;
        Codes pressed, released, held;
        Events calls;
    };
    // The rows build on each other, because a poll is judged against the keys the poll before left
    // down, so they cannot be reordered. In the last row A and B were down and now A and Q are: Q
    // is pressed, B is released, A and Q are down. The receiver gets one call per kind and not per
    // key, as the row with two new keys shows, and a key that has just been pressed does not yet
    // cause keyHold.
    const Step steps[] = {
        {"first poll with A down", {key::A}, {key::A}, {}, {key::A}, {"r.keyDown"}},
        {"A held", {key::A}, {}, {}, {key::A}, {"r.keyHold"}},
        {"A still held", {key::A}, {}, {}, {key::A}, {"r.keyHold"}},
        {"A released", {}, {}, {key::A}, {}, {"r.keyUp"}},
        {"nothing down", {}, {}, {}, {}, {}},
        {"two keys in one poll", {key::B, key::A}, {key::A, key::B}, {}, {key::A, key::B}, {"r.keyDown"}},
        {"one up, one new, one held",
         {key::A, key::Q},
         {key::Q},
         {key::B},
         {key::Q, key::A},
         {"r.keyUp", "r.keyDown", "r.keyHold"}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        events().clear();
        pollWith(s.down);
        const KeyState& ks = input->getMouse()->keyState;
        EXPECT_EQ(ks.pressed, s.pressed);
        EXPECT_EQ(ks.released, s.released);
        // The table lists the held keys in the order they were typed there; the service is
        // expected to list them ascending, so they are sorted before the comparison.
        Codes held = s.held;
        std::sort(held.begin(), held.end());
        EXPECT_EQ(ks.down, held);
        EXPECT_EQ(events(), s.calls);
        for (std::uint8_t c : s.down)
            EXPECT_TRUE(ks.isKeyDown(c));
    }
    // The receiver is a local object and the service keeps a plain pointer to it, so it has to
    // leave the lists before it goes out of scope. The other tests do the same.
    input->removeReceiver(&r);
}

TEST_F(DInputTest, KeyboardWithoutFocusReadsEveryKeyUp) {
    DInput* input = start();
    pollWith({key::Space});
    ASSERT_TRUE(input->getMouse()->keyState.isKeyDown(key::Space));

    // The backend still has Space set as down in the next poll; only the lost focus makes it read
    // as up, and the poll reports that as a release. When the focus returns, the key held all
    // along counts as a new press.
    headless().injectFocus(window, false);
    pollWith({key::Space});
    EXPECT_FALSE(input->getMouse()->keyState.isKeyDown(key::Space));
    EXPECT_EQ(input->getMouse()->keyState.released, Codes{key::Space});

    headless().injectFocus(window, true);
    pollWith({key::Space});
    EXPECT_EQ(input->getMouse()->keyState.pressed, Codes{key::Space});
}

TEST_F(DInputTest, LeftAltReturnTogglesFullScreenAfterTheReceiversSawTheKey) {
    struct Case {
        const char* name;
        std::vector<Codes> polls;
        bool fullscreenBefore;
        bool allowed;
        Events toggle; // what the graphics service is asked after the receivers' calls
    };
    // An allowed toggle applies the mode and leaves the display-mode box open for the player.
    const Events enter = {"canToggle entering", "fullscreen on", "changeResolution new"};
    // Return has to be newly pressed in a poll in which left Alt is down. Pressing Alt while
    // Return is already held asks the service nothing, and neither does right Alt. A refused
    // toggle stops after the question, without changing the flag or the mode.
    const Case cases[] = {
        {"left Alt held, then Return", {{key::LeftAlt}, {key::LeftAlt, key::Return}}, false, true, enter},
        {"both in one poll", {{key::LeftAlt, key::Return}}, false, true, enter},
        {"leaving full screen",
         {{key::LeftAlt, key::Return}},
         true,
         true,
         {"canToggle leaving", "fullscreen off", "changeResolution new"}},
        {"refused", {{key::LeftAlt, key::Return}}, true, false, {"canToggle leaving"}},
        {"right Alt does not toggle", {{key::RightAlt}, {key::RightAlt, key::Return}}, false, true, {}},
        {"Return held, Alt pressed after", {{key::Return}, {key::Return, key::LeftAlt}}, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restarting the fixture inside the loop gives each row its own shell and log. The
        // graphics object is a member that survives this, so its three script values are set again
        // by hand below.
        TearDown();
        SetUp();
        graphics.fullscreen = c.fullscreenBefore;
        graphics.allowToggle = c.allowed;
        graphics.boxOpen = false;
        DInput* input = start();
        Receiver r("r");
        input->addReceiver(&r, true);
        for (const Codes& p : c.polls) {
            // Cleared before each poll, so what is compared is the last poll alone; the earlier
            // ones only bring the keys into position.
            events().clear();
            pollWith(p);
        }
        Events got = events();
        // The receivers come first; drop their calls to compare what the service was asked.
        const bool receiverFirst = !got.empty() && got.front().rfind("r.", 0) == 0;
        EXPECT_TRUE(receiverFirst);
        std::erase_if(got, [](const std::string& e) { return e.rfind("r.", 0) == 0; });
        EXPECT_EQ(got, c.toggle);
        // An allowed toggle lists three calls, a refused one a single question and an ignored key
        // none, so more than one entry means that the mode changed and the box opened.
        EXPECT_EQ(graphics.boxOpen, c.toggle.size() > 1) << "the box waits for the player's answer";
        input->removeReceiver(&r);
    }
}

TEST(DInputKeyTables, CharactersAndKeypadDigits) {
    struct Case {
        std::uint8_t code;
        std::uint8_t ch;
    };
    // Different keys may share a result: both Shift keys give 16, Return and KeypadEnter both give
    // 13. Keypad digits give 96 plus the digit, so Keypad9 gives 105. The result is not always a
    // printable character: Left gives 37, the ASCII code of '%'. Keys without an entry give 0,
    // even the highest code 0xFF.
    const Case chars[] = {
        {key::Digit1, '1'},
        {0x0A, '9'},
        {key::Digit0, '0'},
        {key::A, 'a'},
        {key::Y, 'y'},
        {key::Z, 'z'},
        {key::Q, 'q'},
        {key::P, 'p'},
        {key::L, 'l'},
        {key::M, 'm'},
        {key::Minus, 0xDF},
        {key::Equals, 0xB4},
        {key::LeftBracket, 0xFC},
        {key::RightBracket, '+'},
        {key::Semicolon, 0xF6},
        {key::Apostrophe, 0xE4},
        {key::Backslash, '#'},
        {key::Comma, ','},
        {key::Period, '.'},
        {key::Slash, '-'},
        {key::Space, ' '},
        {key::Backspace, 8},
        {key::Return, 13},
        {key::KeypadEnter, 13},
        {key::LeftShift, 16},
        {key::RightShift, 16},
        {key::Keypad1, 97},
        {key::Keypad0, 96},
        {key::Keypad9, 105},
        {key::KeypadPlus, 107},
        {key::KeypadMinus, 109},
        {key::Home, 36},
        {key::End, 35},
        {key::Left, 37},
        {key::Up, 38},
        {key::Right, 39},
        {key::Down, 40},
        {key::Grave, 0},
        {key::Escape, 0},
        {key::F7, 0},
        {key::Tab, 0},
        {key::RightAlt, 0},
        {0xFF, 0},
    };
    for (const Case& c : chars)
        EXPECT_EQ(DInput::scanCodeToChar(c.code), c.ch) << "code " << int(c.code);

    // Here ch holds a key code and not a character. The digits 1 to 9 map to their value plus 1,
    // so Keypad4 becomes 0x05, while 0 comes after the 9 at 0x0B. Codes that are not keypad digits
    // come back unchanged.
    const Case digits[] = {
        {key::Keypad7, key::Digit1 + 6},
        {key::Keypad8, 0x09},
        {key::Keypad9, 0x0A},
        {key::Keypad4, 0x05},
        {key::Keypad5, 0x06},
        {key::Keypad6, 0x07},
        {key::Keypad1, 0x02},
        {key::Keypad2, 0x03},
        {key::Keypad3, 0x04},
        {key::Keypad0, 0x0B},
        {key::KeypadPlus, key::KeypadPlus},
        {key::KeypadMinus, key::KeypadMinus},
        {key::A, key::A},
    };
    for (const Case& c : digits)
        EXPECT_EQ(DInput::numpadToDigit(c.code), c.ch) << "code " << int(c.code);
}

TEST_F(DInputTest, StartUpAndReleaseAreLogged) {
    struct Case {
        int controllers;
        bool joystickLine;
    };
    // The joystick line reports a failed creation, so it is expected with no controller and has to
    // be missing with two.
    for (const Case c : {Case{0, true}, Case{2, false}}) {
        SCOPED_TRACE(c.controllers);
        TearDown();
        SetUp();
        // Set before start(), because the devices are created and logged during start-up.
        headless().setControllerCount(c.controllers);
        start();
        const std::string text = log();
        EXPECT_NE(text.find("DInput::initDInput   Input device erstellt!"), std::string::npos);
        EXPECT_EQ(text.find("DInput::initDInput   Input device (Joystick ) konnte nicht erstellt werden!") !=
                      std::string::npos,
                  c.joystickLine);
        // Releasing gives up the keyboard but not the service object: getInstance is still used
        // afterwards to ask for it.
        DInput::getInstance()->release();
        EXPECT_NE(log().find("DInput::release   Input device freigegeben!"), std::string::npos);
        EXPECT_FALSE(DInput::getInstance()->hasKeyboard());
    }
    // The last row left two controllers in the backend, so the count goes back to 0.
    headless().setControllerCount(0);
}

// ---- receiver lists ------------------------------------------------------------------------------

TEST_F(DInputTest, ReceiverListsMoveAsTold) {
    DInput* input = start();
    Receiver a("A"), b("B"), c("C"), m("M");
    using List = std::vector<MyControl*>;

    input->addReceiver(&m, true);
    for (Receiver* r : {&a, &b, &c})
        input->addReceiver(r, false);
    input->addReceiver(&a, true); // already inactive: stays so
    EXPECT_EQ(input->getActiveReceivers(), (List{&m}));
    EXPECT_EQ(input->getInactiveReceivers(), (List{&a, &b, &c}));

    // The inactive list is taken from its end: A, B, C are appended as C, B, A behind M, which was
    // active already and keeps its place at the front.
    input->activateAllBut(nullptr);
    EXPECT_EQ(input->getActiveReceivers(), (List{&m, &c, &b, &a}));
    EXPECT_TRUE(input->getInactiveReceivers().empty());
    EXPECT_EQ(input->getFirstReceiver(), &m);

    // The active list is emptied from its end too, passing over B: from M, C, B, A the inactive
    // list becomes A, C, M.
    input->deactivateAllBut(&b);
    EXPECT_EQ(input->getActiveReceivers(), (List{&b}));
    EXPECT_EQ(input->getInactiveReceivers(), (List{&a, &c, &m}));

    // C joins behind B and then B leaves, so C is alone in the active list. The inactive list
    // loses C from its middle and gets B at its end: A, M, B.
    input->activateReceiver(&c);
    input->deactivateReceiver(&b);
    input->deactivateReceiver(&b); // absent from the active list: nothing
    EXPECT_EQ(input->getActiveReceivers(), (List{&c}));
    EXPECT_EQ(input->getInactiveReceivers(), (List{&a, &m, &b}));

    // M is inactive at this point, so removing has to work on that list as well. Of the remaining
    // A and B only B is activated, behind C.
    input->removeReceiver(&m);
    input->activateAllBut(&a);
    EXPECT_EQ(input->getActiveReceivers(), (List{&c, &b}));
    EXPECT_EQ(input->getInactiveReceivers(), (List{&a}));
    for (Receiver* r : {&a, &b, &c})
        input->removeReceiver(r);
    // With both lists empty there is no first receiver, and the answer is null instead of a stale
    // pointer.
    EXPECT_EQ(input->getFirstReceiver(), nullptr);
}

// ---- mouse messages ------------------------------------------------------------------------------

TEST_F(DInputTest, MouseMessagesReachTheNewestReceiverFirstAndFocusLossTheOldestOnly) {
    DInput* input = start();
    Receiver a("A"), b("B");
    input->addReceiver(&a, true);
    input->addReceiver(&b, true);
    struct Case {
        std::uint32_t msg;
        Events calls;
    };
    // B was added last and is called first. A double click arrives as another press. Only the
    // horizontal wheel message reaches mouseWheel; the ordinary wheel, the extra button, gaining
    // focus and painting call nobody. Losing the focus goes to A alone, the oldest active
    // receiver.
    const Case cases[] = {
        {win::msg::LeftButtonDown, {"B.mouseLDown", "A.mouseLDown"}},
        {win::msg::LeftButtonUp, {"B.mouseLUp", "A.mouseLUp"}},
        {win::msg::LeftButtonDoubleClick, {"B.mouseLDown", "A.mouseLDown"}},
        {win::msg::RightButtonDown, {"B.mouseRDown", "A.mouseRDown"}},
        {win::msg::RightButtonDoubleClick, {"B.mouseRDown", "A.mouseRDown"}},
        {win::msg::RightButtonUp, {"B.mouseRUp", "A.mouseRUp"}},
        {win::msg::MiddleButtonDown, {"B.mouseMDown", "A.mouseMDown"}},
        {win::msg::MiddleButtonDoubleClick, {"B.mouseMDown", "A.mouseMDown"}},
        {win::msg::MiddleButtonUp, {"B.mouseMUp", "A.mouseMUp"}},
        {win::msg::MouseMove, {"B.mouseMove", "A.mouseMove"}},
        {win::msg::MouseHorizontalWheel, {"B.mouseWheel", "A.mouseWheel"}},
        {win::msg::MouseWheel, {}},
        {win::msg::ExtraButtonDown, {}},
        {win::msg::KillFocus, {"A.focusLost"}},
        {win::msg::SetFocus, {}},
        {win::msg::Paint, {}},
    };
    message(win::msg::MouseMove, 10, 20); // the presses below come where the pointer is
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        events().clear();
        message(c.msg, 10, 20);
        EXPECT_EQ(events(), c.calls);
    }
    // The wheel messages above carried 0 as their third argument, so no wheel movement may be left
    // in the state.
    EXPECT_EQ(input->getMouse()->dz, 0);
    input->removeReceiver(&a);
    input->removeReceiver(&b);
}

TEST_F(DInputTest, APressWhereThePointerHasNotMovedToMovesItThereFirst) {
    DInput* input = start();
    Receiver a("A");
    input->addReceiver(&a, true);
    struct Case {
        std::uint32_t msg;
        int x, y;
        Events calls;
    };
    // The rows follow one another, since each is judged against the position the one before left.
    // The release at 300, 200 repeats the press position and causes no move, while going from x =
    // 40 to 41 is enough for one. Releases are treated like presses here, and the move comes
    // before the button call.
    const Case cases[] = {
        {win::msg::LeftButtonDown, 300, 200, {"A.mouseMove", "A.mouseLDown"}},
        {win::msg::LeftButtonUp, 300, 200, {"A.mouseLUp"}},
        {win::msg::RightButtonDown, 40, 50, {"A.mouseMove", "A.mouseRDown"}},
        {win::msg::MiddleButtonUp, 41, 50, {"A.mouseMove", "A.mouseMUp"}},
        {win::msg::LeftButtonDoubleClick, 41, 50, {"A.mouseLDown"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.msg);
        events().clear();
        message(c.msg, c.x, c.y);
        EXPECT_EQ(events(), c.calls);
        EXPECT_EQ(input->getMouse()->getPosition().x, float(c.x));
        EXPECT_EQ(input->getMouse()->getPosition().y, float(c.y));
    }
    input->removeReceiver(&a);
}

TEST_F(DInputTest, SwappedButtonsExchangeTheCallsButNotTheButtonBytes) {
    // The swap is set before start-up, and the ASSERT below confirms that the service took it over
    // before any button is tested.
    headless().setSwapButtons(true);
    DInput* input = start();
    ASSERT_TRUE(input->swapsButtons());
    Receiver r("r");
    input->addReceiver(&r, true);
    struct Case {
        std::uint32_t msg;
        const char* call;
        std::array<std::uint8_t, 3> buttons;
    };
    // The buttons stay down from row to row. The left press sets byte 0 but calls mouseRDown; the
    // right press adds byte 1 and calls mouseLDown. The left release then clears byte 0 alone, so
    // the bytes follow the physical buttons while the calls follow the swapped roles. The middle
    // button is not affected.
    const Case cases[] = {
        {win::msg::LeftButtonDown, "r.mouseRDown", {0x80, 0, 0}},
        {win::msg::RightButtonDown, "r.mouseLDown", {0x80, 0x80, 0}},
        {win::msg::LeftButtonUp, "r.mouseRUp", {0, 0x80, 0}},
        {win::msg::RightButtonUp, "r.mouseLUp", {0, 0, 0}},
        {win::msg::MiddleButtonDown, "r.mouseMDown", {0, 0, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        events().clear();
        message(c.msg);
        EXPECT_EQ(events(), Events{c.call});
        const auto& b = input->getMouse()->buttons;
        EXPECT_EQ((std::array<std::uint8_t, 3>{b[0], b[1], b[2]}), c.buttons);
    }
    // The left button's byte is set while the swapped call runs.
    events().clear();
    message(win::msg::LeftButtonDown);
    EXPECT_TRUE(r.leftDownDuringRDown);
    input->removeReceiver(&r);
}

TEST_F(DInputTest, PointerMovesAreClampedToTheBackBuffer) {
    DInput* input = start();
    struct Case {
        int x, y;
        float wantX, wantY;
        int dx, dy;
    };
    // The position is limited to 1024 by 768, both ends included, but the movement is measured
    // from the last limited position to the raw new one. From 100, 50 to 2000, 900 it is 1900, 850
    // although the pointer stops at 1024, 768. The third row then starts from the limited point
    // and gives 0, 0.
    const Case cases[] = {
        {100, 50, 100, 50, 100, 50},
        {2000, 900, 1024, 768, 1900, 850},
        {1024, 768, 1024, 768, 0, 0},
        {0, 0, 0, 0, -1024, -768},
    };
    for (const Case& c : cases) {
        message(win::msg::MouseMove, c.x, c.y);
        const InputState* s = input->getMouse();
        EXPECT_EQ(s->getPosition(), (platform::Vec2{c.wantX, c.wantY})) << c.x << "," << c.y;
        EXPECT_EQ(s->dx, c.dx);
        EXPECT_EQ(s->dy, c.dy);
    }
}

TEST_F(DInputTest, CursorShowsOnTheFrameInAWindowAndGrabbingTheFrameLosesFocus) {
    struct Case {
        bool fullscreen;
        bool cursorOnFrame;
        Events onFrameClick;
    };
    for (const Case& c : {Case{false, true, {"A.focusLost"}}, Case{true, false, {}}}) {
        SCOPED_TRACE(c.fullscreen ? "full screen" : "window");
        TearDown();
        SetUp();
        graphics.fullscreen = c.fullscreen;
        DInput* input = start();
        Receiver a("A"), b("B");
        input->addReceiver(&a, true);
        input->addReceiver(&b, true);
        // The cursor has to be hidden to begin with, or the check after the frame move would prove
        // nothing.
        ASSERT_FALSE(headless().cursorVisible());

        message(win::msg::NcMouseMove);
        EXPECT_EQ(headless().cursorVisible(), c.cursorOnFrame);
        EXPECT_EQ(!input->isCursorHidden(), c.cursorOnFrame);
        events().clear();
        message(win::msg::NcLeftButtonDown);
        message(win::msg::NcRightButtonDown);
        // The left and the right press on the frame are each expected to cause the same calls, so
        // the list is doubled: two focusLost calls for A in a window, none in full screen. B,
        // though newer, hears nothing.
        Events both = c.onFrameClick;
        both.insert(both.end(), c.onFrameClick.begin(), c.onFrameClick.end());
        EXPECT_EQ(events(), both);

        // Moving back into the client area hides the cursor again, whatever the frame move did.
        // The middle button on the frame causes no focus loss in either mode.
        message(win::msg::MouseMove, 5, 5);
        EXPECT_FALSE(headless().cursorVisible());
        events().clear();
        message(win::msg::NcMiddleButtonDown);
        EXPECT_TRUE(events().empty());
        input->removeReceiver(&a);
        input->removeReceiver(&b);
    }
}

TEST_F(DInputTest, OpenConfirmationBoxTakesTheLeftPressInsteadOfTheReceivers) {
    struct Case {
        bool swapped;
        std::uint32_t press;
    };
    // With swapped buttons the right press plays the left role, so the box has to follow the role
    // and not the physical button.
    for (const Case c : {Case{false, win::msg::LeftButtonDown}, Case{true, win::msg::RightButtonDown}}) {
        SCOPED_TRACE(c.swapped ? "swapped" : "plain");
        TearDown();
        SetUp();
        headless().setSwapButtons(c.swapped);
        DInput* input = start();
        int tests = 0;
        input->setConfirmationClick([&tests](InputState*) { ++tests; });
        Receiver r("r");
        input->addReceiver(&r, true);

        // The open box takes the press completely: its callback runs once and the receiver sees
        // nothing, not even the call for the button.
        graphics.boxOpen = true;
        message(c.press);
        EXPECT_EQ(tests, 1);
        EXPECT_TRUE(events().empty());

        // With the box closed the same press goes to the receiver as usual, and the callback's
        // count stays at 1.
        graphics.boxOpen = false;
        message(c.press);
        EXPECT_EQ(tests, 1);
        EXPECT_EQ(events(), Events{"r.mouseLDown"});

        // With no active receiver the box gets no click.
        input->removeReceiver(&r);
        // The box is open again but nobody is listening, so the count has to stay at 1.
        graphics.boxOpen = true;
        message(c.press);
        EXPECT_EQ(tests, 1);
    }
}

// ---- receivers that change the lists while a dispatch runs ---------------------------------------

TEST_F(DInputTest, ReceiversAddedOrRemovedDuringADispatchAreNeitherCalledNorSkippedWrongly) {
    DInput* input = start();
    Receiver menu("M");
    input->addReceiver(&menu, true);

    // The front end's start: the menu creates the game, which registers itself, and the menu
    // deactivates itself, all inside the click.
    auto game = std::make_unique<Receiver>("G");
    menu.actions["mouseLDown"] = [&] {
        input->addReceiver(game.get(), true);
        input->deactivateReceiver(&menu);
    };
    // The game joined the active list during this click, yet only M may be called: a receiver
    // added while a dispatch runs waits for the next message.
    message(win::msg::LeftButtonDown);
    EXPECT_EQ(events(), Events{"M.mouseLDown"});

    // The game ends inside its own click: it removes itself, brings the menu back and is freed.
    events().clear();
    game->actions["mouseLDown"] = [&] {
        input->removeReceiver(game.get());
        input->activateAllBut(nullptr);
        game.reset();
    };
    // The freed game must not be touched again after its action, and the menu, active once more,
    // does not get the click that brought it back.
    message(win::msg::LeftButtonDown);
    EXPECT_EQ(events(), Events{"G.mouseLDown"});
    // The menu's action refers to game, which is empty by now; another click would register a null
    // receiver.
    menu.actions.clear();

    // A newer receiver removes an older one before its turn: the older one is not called.
    Receiver a("A"), b("B");
    // The active list is now M, A, B, and calls go from the newest to the oldest. B removes M in
    // its own mouseMove, before M's turn, so A is still called and M is not.
    input->addReceiver(&a, true);
    input->addReceiver(&b, true);
    b.actions["mouseMove"] = [&] { input->removeReceiver(&menu); };
    events().clear();
    message(win::msg::MouseMove, 1, 1);
    EXPECT_EQ(events(), (Events{"B.mouseMove", "A.mouseMove"}));

    // The same for the keyboard's three calls: a receiver that leaves in keyUp gets no keyDown.
    pollWith({key::A});
    // A was down and is now replaced by B, so the poll holds one release and one press. Each
    // receiver gets all of its calls before the next one starts: the newer B gets keyUp and
    // keyDown, then A gets keyUp, leaves the lists and misses its keyDown.
    a.actions["keyUp"] = [&] { input->removeReceiver(&a); };
    events().clear();
    pollWith({key::B});
    EXPECT_EQ(events(), (Events{"B.keyUp", "B.keyDown", "A.keyUp"}));
    // Only B is still registered: A and the menu were removed by the actions above, and the game
    // removed itself before it was freed.
    input->removeReceiver(&b);
}

} // namespace
