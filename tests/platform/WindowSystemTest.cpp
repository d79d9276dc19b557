/*
 * Checks the window system's message, window and desktop rules without a real screen. A test puts
 * input in by posting, injecting or setting values on the headless backend, then reads the outcome
 * from return values, from the messages the fixture's procedure logged, or from what the backend
 * recorded. The procedure asks the onMessage hook first and falls back to the default handling, so
 * a test overrides just the messages it cares about. Posted messages reach the procedure when they
 * are dispatched, while creation, destruction and redraw call it directly, which is why some tests
 * pump a loop and others do not.
 */
#include "WindowTestSupport.h"

#include "platform/input/KeyCodes.h"

#include <gmock/gmock.h>

using namespace windowtest;
using ::testing::ElementsAre;

namespace {

// The game's loop: one message per pass, peeked without removal first, then taken with get.
// Returns the exit code once the quit message arrives; -1 when the queue runs dry first.
int runLoop(WindowSystem& ws, int maxPasses = 50) {
    // The bound keeps a message that comes back on every pass from hanging the test. Running out
    // of passes gives -1 too, the same answer as a dry queue.
    for (int i = 0; i < maxPasses; ++i) {
        Message m;
        if (!ws.peekMessage(m, NoWindow, 0, 0, peek::NoRemove))
            return -1;
        // The peek above left the message in place, so this call has something to take. It returns
        // 0 for the quit message alone, whose wParam is the exit code.
        if (ws.getMessage(m, NoWindow, 0, 0) == 0)
            return int(m.wParam);
        ws.translateMessage(m);
        ws.dispatchMessage(m);
    }
    return -1;
}

} // namespace

TEST_F(HeadlessWindowTest, CloseButtonDestroysTheWindowWhichPostsQuit) {
    // Only the destroy message is answered here; for the others the hook returns false and the
    // default handling runs. That is how the close leads to the destroy, and the destroy to a quit
    // with code 3.
    onMessage = [this](WindowHandle, std::uint32_t m, std::intptr_t& r) {
        if (m == msg::Destroy)
            ws().postQuitMessage(3);
        r = 0;
        return m == msg::Destroy;
    };
    const WindowHandle w = makeShownWindow();
    headless().injectMessage(w, msg::Close, 0, 0);

    EXPECT_EQ(runLoop(ws()), 3);
    EXPECT_FALSE(ws().isWindow(w));
    // Create comes during creation, the focus with showing; the close button's message goes to
    // the default handling, which destroys the window before its paint was due.
    EXPECT_THAT(seenNumbers(), ElementsAre(msg::Create, msg::SetFocus, msg::Close, msg::Destroy));
}

TEST_F(HeadlessWindowTest, DestroyDropsWhatWaitsForTheWindow) {
    const WindowHandle w = makeShownWindow();
    ws().postMessage(w, msg::MouseMove, 0, packPoint(1, 1));
    // Addressed to no window, so it has to outlive the destruction, while the move above and the
    // focus and paint left from showing the window go with it.
    ws().postMessage(NoWindow, 0x0400, 7, 0);
    // No hook is set, and the default handling of the destroy message posts no quit; otherwise the
    // second peek below would find one.
    ASSERT_TRUE(ws().destroyWindow(w));
    Message m;
    ASSERT_TRUE(ws().peekMessage(m, NoWindow, 0, 0, peek::Remove));
    EXPECT_EQ(m.message, 0x0400u);
    EXPECT_FALSE(ws().peekMessage(m, NoWindow, 0, 0, peek::Remove));
    // A stale handle names nothing.
    EXPECT_FALSE(ws().destroyWindow(w));
    // Posting to a destroyed window is refused, and dispatching a message that still names it
    // yields 0.
    EXPECT_FALSE(ws().postMessage(w, msg::Close, 0, 0));
    EXPECT_EQ(ws().dispatchMessage(Message{w, msg::Close, 0, 0, 0}), 0);
}

TEST_F(HeadlessWindowTest, PeekLeavesOrTakesAndFiltersByWindowAndRange) {
    const WindowHandle a = makeShownWindow();
    // This window is not shown, so it adds no focus or paint message of its own to the queue.
    const WindowHandle b = ws().createWindow("TESTCLASS", "B", style::OverlappedWindow, 0, 0, 100, 100);
    Message m;
    while (ws().peekMessage(m, NoWindow, 0, 0, peek::Remove)) { // focus and paint of showing a
    }
    ws().postMessage(a, msg::KeyDown, 0x41, 0);
    ws().postMessage(b, msg::MouseMove, 0, packPoint(5, 6));
    ws().postMessage(a, msg::LeftButtonDown, 0, packPoint(7, 8));

    // The rows share one queue and run in order, so each depends on what the earlier ones removed.
    // It starts as key (a), move (b), press (a). The fifth row takes the press out of the middle,
    // the seventh the key and the eighth the move, which leaves nothing for the ninth. A range of
    // 0, 0 means no range filter, and both ends of a range are included.
    struct Case {
        const char* what;
        WindowHandle filter;
        std::uint32_t first, last;
        std::uint32_t flags;
        std::uint32_t want; // 0: nothing
    } cases[] = {
        {"no removal leaves the head", NoWindow, 0, 0, peek::NoRemove, msg::KeyDown},
        {"still there", NoWindow, 0, 0, peek::NoRemove, msg::KeyDown},
        {"window filter skips others", b, 0, 0, peek::NoRemove, msg::MouseMove},
        {"range filter", NoWindow, msg::MouseMove, 0x020E, peek::NoRemove, msg::MouseMove},
        {"range and window", a, msg::MouseMove, 0x020E, peek::Remove, msg::LeftButtonDown},
        {"taken", a, msg::MouseMove, 0x020E, peek::NoRemove, 0},
        {"remove the head", NoWindow, 0, 0, peek::Remove, msg::KeyDown},
        {"then the next", NoWindow, 0, 0, peek::Remove, msg::MouseMove},
        {"empty", NoWindow, 0, 0, peek::Remove, 0},
    };
    for (const Case& c : cases) {
        Message got;
        const bool found = ws().peekMessage(got, c.filter, c.first, c.last, c.flags);
        EXPECT_EQ(found, c.want != 0) << c.what;
        // When nothing was found, got holds no message to compare.
        if (found) {
            EXPECT_EQ(got.message, c.want) << c.what;
        }
    }
}

TEST_F(HeadlessWindowTest, QuitComesAfterWaitingMessagesAndOnlyWithoutWindowFilter) {
    const WindowHandle w = makeShownWindow();
    Message m;
    while (ws().peekMessage(m, NoWindow, 0, 0, peek::Remove)) {
    }
    // Posted before the key, yet delivered after it: the quit waits for the other messages
    // whatever the order of posting.
    ws().postQuitMessage(0);
    ws().postMessage(w, msg::KeyDown, 0x1B, 0);

    // A loop that pumps only its own window (the intro's) never swallows the quit.
    EXPECT_TRUE(ws().peekMessage(m, w, 0, 0, peek::Remove));
    EXPECT_EQ(m.message, msg::KeyDown);
    // The quit is pending at this point, but a peek limited to one window reports nothing instead
    // of handing it out.
    EXPECT_FALSE(ws().peekMessage(m, w, 0, 0, peek::Remove));

    // Any range filter still gets it.
    EXPECT_TRUE(ws().peekMessage(m, NoWindow, msg::MouseMove, msg::MouseMove, peek::NoRemove));
    EXPECT_EQ(m.message, msg::Quit);
    // The peek above did not remove the quit, so it is still here to be taken, and getMessage
    // marks it by returning 0.
    EXPECT_EQ(ws().getMessage(m, NoWindow, 0, 0), 0);
    EXPECT_EQ(m.wParam, 0u);
    // Taken once; with nothing left the headless get reports that nothing can come.
    EXPECT_EQ(ws().getMessage(m, NoWindow, 0, 0), -1);
}

TEST_F(HeadlessWindowTest, PaintWaitsForAnEmptyQueueAndIsGivenOnce) {
    const WindowHandle w = makeShownWindow();
    ws().postMessage(w, msg::KeyDown, 0x20, 0);
    std::vector<std::uint32_t> order;
    Message m;
    // Nothing is dispatched or validated in this loop, so it ends only because taking the paint
    // message also settles it. The key was posted after the window became due for painting and
    // still comes first.
    while (ws().peekMessage(m, NoWindow, 0, 0, peek::Remove))
        order.push_back(m.message);
    EXPECT_THAT(order, ElementsAre(msg::SetFocus, msg::KeyDown, msg::Paint));

    // A procedure that validates on paint (or the default handling) ends the paint as well.
    ws().invalidate(w);
    // Peeking without removal leaves the paint due, so it is the validate below that withdraws it.
    ASSERT_TRUE(ws().peekMessage(m, NoWindow, 0, 0, peek::NoRemove));
    EXPECT_EQ(m.message, msg::Paint);
    ws().validate(w);
    EXPECT_FALSE(ws().peekMessage(m, NoWindow, 0, 0, peek::NoRemove));

    // A redraw sends the paint at once.
    seen.clear();
    // The log is cleared first because it still holds the create message. No loop runs after the
    // redraw, so the paint found there was sent straight to the procedure.
    ws().redrawWindow(w);
    EXPECT_THAT(seenNumbers(), ElementsAre(msg::Paint));
}

TEST_F(HeadlessWindowTest, CreateRefusedByTheProcedureGivesNoWindow) {
    // The result is set to -1 for whatever message comes, but it counts only where the hook
    // returns true, which is for the create message.
    onMessage = [](WindowHandle, std::uint32_t m, std::intptr_t& r) {
        r = -1;
        return m == msg::Create;
    };
    EXPECT_EQ(ws().createWindow("TESTCLASS", "x", style::Border, 0, 0, 10, 10), NoWindow);
    // A refused creation still sends the destroy message, so a procedure must cope with it after
    // having refused.
    EXPECT_THAT(seenNumbers(), ElementsAre(msg::Create, msg::Destroy));
    EXPECT_EQ(ws().createWindow("NOSUCHCLASS", "x", style::Border, 0, 0, 10, 10), NoWindow);
    WindowClass again{
        "TESTCLASS", 0,
        [](WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return std::intptr_t(0); }, nullptr};
    // A class name can be registered once; SetUp has already taken this one.
    EXPECT_FALSE(ws().registerClass(again));
}

TEST_F(HeadlessWindowTest, CursorIsShownWhileTheCounterIsNotNegative) {
    // The steps add up from a counter of 0. Two hides bring it to -2, so the first show reaches
    // only -1 and the cursor stays hidden; the second reaches 0 and brings it back. A further show
    // to 1 must be undone as well before a hide takes effect.
    struct Step {
        bool show;
        int count;
        bool visible;
    } steps[] = {{false, -1, false}, {false, -2, false}, {true, -1, false}, {true, 0, true},
                 {true, 1, true},    {false, 0, true},   {false, -1, false}};
    EXPECT_TRUE(headless().cursorVisible());
    for (const Step& s : steps) {
        EXPECT_EQ(ws().showCursor(s.show), s.count);
        EXPECT_EQ(headless().cursorVisible(), s.visible) << "count " << s.count;
    }
}

TEST_F(HeadlessWindowTest, FrameArithmeticForEachStyle) {
    // The client area grows outwards by the frame. The overlapped window has 8 pixels at the sides
    // and bottom and 31 on top, the plain caption 3 and 26; in both the title adds 23 to the
    // border. A menu adds another 20 on top, from 31 to 51, and a popup has no frame at all.
    struct Case {
        std::uint32_t style;
        bool menu;
        platform::Rect want;
    } cases[] = {
        {style::OverlappedWindow, false, {-8, -31, 1032, 776}},
        {style::Border, false, {-1, -1, 1025, 769}},
        {style::Caption | style::SystemMenu, false, {-3, -26, 1027, 771}},
        {style::Popup, false, {0, 0, 1024, 768}},
        {style::OverlappedWindow, true, {-8, -51, 1032, 776}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowSystem::adjustWindowRect({0, 0, 1024, 768}, c.style, c.menu), c.want)
            << std::hex << c.style;
}

TEST_F(HeadlessWindowTest, TheGamesWindowSetUpReachesTheNativeWindow) {
    // Created hidden for full screen, then switched to a centred window of 1024 x 768 client
    // pixels, with maximise and resize taken away.
    const WindowHandle w = ws().createWindow("TESTCLASS", "Demo", style::Border, 0, 0, 1024, 768);
    ASSERT_NE(w, NoWindow);
    EXPECT_FALSE(ws().isVisible(w));
    EXPECT_EQ(ws().primaryWindow(), w);

    // The style is changed before the placement, because the client area is what remains of the
    // outer size after the frame of the current style.
    ASSERT_TRUE(ws().setWindowStyle(w, style::OverlappedWindow));
    // The result runs from -8, -31 to 1032, 776, an outer size of 1040 x 807.
    const platform::Rect outer =
        WindowSystem::adjustWindowRect({0, 0, 1024, 768}, style::OverlappedWindow, false);
    ASSERT_TRUE(ws().setPlacement(w, 440, 120, outer.width(), outer.height(), placement::Show));
    EXPECT_TRUE(ws().removeSystemMenuCommand(w, systemCommand::Maximize));
    EXPECT_TRUE(ws().removeSystemMenuCommand(w, systemCommand::Size));
    // The size command is already gone, so removing it a second time reports false.
    EXPECT_FALSE(ws().removeSystemMenuCommand(w, systemCommand::Size));
    // The current style is read back and one bit cleared, which keeps the visible bit that the
    // placement has set.
    ws().setWindowStyle(w, ws().windowStyle(w) & ~style::MaximizeBox);
    ws().setTitle(w, "Demo  1024 x 768");

    EXPECT_EQ(ws().clientRect(w), (platform::Rect{0, 0, 1024, 768}));
    EXPECT_EQ(ws().windowStyle(w), (style::OverlappedWindow & ~style::MaximizeBox) | style::Visible);
    EXPECT_TRUE(ws().hasSystemMenuCommand(w, systemCommand::Close));
    EXPECT_FALSE(ws().hasSystemMenuCommand(w, systemCommand::Maximize));
    const auto& g = headless().geometry().back();
    EXPECT_TRUE(g.visible);
    // The outer corner 440, 120 plus the frame's 8 and 31 gives 448, 151; adding 1024 x 768 gives
    // 1472, 919.
    EXPECT_EQ(g.client, (platform::Rect{448, 151, 1472, 919}));
    EXPECT_THAT(headless().titles(), ElementsAre("Demo", "Demo  1024 x 768"));
    EXPECT_EQ(ws().title(w), "Demo  1024 x 768");

    // A window without a system menu has nothing to remove.
    ws().setWindowStyle(w, style::Border);
    EXPECT_FALSE(ws().removeSystemMenuCommand(w, systemCommand::Close));
}

TEST_F(HeadlessWindowTest, MessageBoxIsRecordedAnsweredAndWrittenToStderr) {
    testing::internal::CaptureStderr();
    const int got = ws().messageBox(NoWindow, "Could not start the renderer!", "Failure!", box::IconError);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, answer::Ok);
    ASSERT_EQ(headless().messageBoxes().size(), 1u);
    EXPECT_EQ(headless().messageBoxes()[0].caption, "Failure!");
    EXPECT_EQ(headless().messageBoxes()[0].style, box::IconError);
    EXPECT_NE(err.find("Failure!: Could not start the renderer!"), std::string::npos);

    // cp1252 texts reach stderr as UTF-8.
    testing::internal::CaptureStderr();
    // The text is split before its last letter because a hex escape takes every hex digit that
    // follows, and the e would be read as part of \xDF.
    EXPECT_EQ(ws().messageBox(NoWindow,
                              "Gr\xF6\xDF"
                              "e",
                              "x", box::YesNo | box::IconQuestion),
              answer::Yes);
    // One cp1252 byte becomes two in UTF-8: F6 turns into C3 B6 and DF into C3 9F.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Gr\xC3\xB6\xC3\x9F"
                                                          "e"),
              std::string::npos);
    // Without a set answer a yes/no box is answered with yes, as above; the setting replaces that.
    headless().setMessageBoxAnswer(answer::No);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ws().messageBox(NoWindow, "?", "x", box::YesNo), answer::No);
    // The text is not needed, but the capture must be ended, as the test library allows only one
    // at a time.
    testing::internal::GetCapturedStderr();
}

TEST_F(HeadlessWindowTest, SystemMetrics) {
    headless().setDesktopSize(1280, 1024);
    // The work area is 30 pixels lower than the screen, so the client height below shows which of
    // the two it was derived from.
    headless().setWorkArea(1280, 994);
    EXPECT_EQ(ws().systemMetric(metric::ScreenWidth), 1280);
    EXPECT_EQ(ws().systemMetric(metric::ScreenHeight), 1024);
    EXPECT_EQ(ws().systemMetric(metric::FullScreenClientWidth), 1280);
    EXPECT_EQ(ws().systemMetric(metric::FullScreenClientHeight), 994 - TitleBarHeight);
    EXPECT_EQ(ws().systemMetric(metric::SwapButton), 0);
    headless().setSwapButtons(true);
    EXPECT_EQ(ws().systemMetric(metric::SwapButton), 1);
    // An unknown metric number gives 0 and no error.
    EXPECT_EQ(ws().systemMetric(999), 0);
}

TEST_F(HeadlessWindowTest, OnlyPlainWebAddressesReachTheBrowser) {
    // The scheme is matched without regard to case and must stand at the very start with something
    // after it. Query characters such as & and ; are accepted, while a space or a line break
    // anywhere refuses the whole address.
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/update", true},
        {"HTTP://example.org/?a=1&b=2;c", true},
        {"http://", false},
        {"ftp://example.org", false},
        {"-n http://example.org", false},
        {"http://example.org/a b", false},
        {"http://example.org/\n--x", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    std::vector<std::string> want;
    for (const Case& c : cases) {
        EXPECT_EQ(ws().openUrl(c.url), c.opened) << c.url;
        if (c.opened)
            want.push_back(c.url);
    }
    // Compares texts and order, so an accepted address must arrive unchanged and a refused one
    // must not have reached the backend at all.
    EXPECT_EQ(headless().openedUrls(), want);
    // With a failing opener even a well-formed address gives false: the result tells whether it
    // was opened, not just whether it was accepted.
    headless().setUrlOpenerWorks(false);
    EXPECT_FALSE(ws().openUrl("https://example.org/"));
}

TEST_F(HeadlessWindowTest, EscapeIsAnsweredFromTheCurrentKeyState) {
    const WindowHandle w = makeShownWindow();
    EXPECT_FALSE(ws().isEscapeDown());
    // No message is taken between this and the next check, so the key state changes with the
    // injection and does not wait for the loop.
    headless().injectKey(w, platform::input::key::Escape, true);
    EXPECT_TRUE(ws().isEscapeDown());
    // The key message carries the virtual key and the scan code.
    Message m;
    while (ws().peekMessage(m, w, msg::KeyDown, msg::KeyDown, peek::Remove))
        if (m.message == msg::KeyDown)
            break;
    EXPECT_EQ(m.wParam, platform::input::virtualKey::Escape);
    // The scan code sits in bits 16 to 23 of lParam.
    EXPECT_EQ((m.lParam >> 16) & 0xFF, platform::input::key::Escape);
    headless().injectKey(w, platform::input::key::Escape, false);
    EXPECT_FALSE(ws().isEscapeDown());
}

// A class's icon reaches each of its windows; a class without one, or with fewer pixels than its
// size, gives none.
TEST_F(HeadlessWindowTest, AWindowGetsItsClassIcon) {
    // Answers the create message with 0 as well, which lets the creation go on; -1 would refuse
    // it.
    auto procedure = [](WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) {
        return std::intptr_t(0);
    };
    // The pixel count is given apart from the size so that an incomplete icon can be made: 2 x 2
    // needs 4 pixels, and the SHORT row supplies 3.
    auto icon = [](int w, int h, std::size_t n) {
        auto i = std::make_shared<WindowIcon>();
        i->width = w;
        i->height = h;
        i->pixels.assign(n, 0xFF336699u);
        return i;
    };
    struct Case {
        const char* name;
        std::shared_ptr<const WindowIcon> icon;
        int shownWidth; // of the icon the backend holds afterwards
    } cases[] = {
        {"PLAIN", nullptr, 0},
        {"SHORT", icon(2, 2, 3), 0},
        {"ICONIC", icon(2, 2, 4), 2},
    };
    // The complete icon comes last because the check after the loop reads the pixels that the
    // final row leaves in the backend.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ws().registerClass({c.name, 0, procedure, c.icon}));
        ASSERT_NE(ws().createWindow(c.name, "x", style::Border, 0, 0, 10, 10), NoWindow);
        EXPECT_EQ(headless().icon().width, c.shownWidth);
    }
    EXPECT_EQ(headless().icon().pixels, std::vector<std::uint32_t>(4, 0xFF336699u));
}
