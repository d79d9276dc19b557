// The application shell on the headless backend with a scripted graphics service: start-up
// order, failures at start-up, the splash timing, the main loop's decisions, the frame pause and
// the keyboard-poll accumulator.
#include "core/Application.h"
#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/Node.h"
#include "core/PlayerNotices.h"
#include "core/SingleInstances.h"
#include "platform/backend/Backend.h"
#include "platform/backend/headless/HeadlessWindowBackend.h"
#include "platform/base/Files.h"
#include "platform/window/WindowSystem.h"
#include "support/GlobalStateTest.h"
#include "support/StubGraphics.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace win = platform::window;
using testsupport::TempDir;

// Direct3D's codes for a device that is lost and for one that can now be reset. Both have the top
// bit set, so FAILED() holds for them, and the literals need the cast because they do not fit a
// signed 32-bit value.
constexpr HRESULT kLost = static_cast<HRESULT>(0x88760868u);
constexpr HRESULT kNotReset = static_cast<HRESULT>(0x88760869u);

// One list shared by the fakes, so the order of calls across different objects can be compared. It
// outlives a single test, which is why SetUp() empties it.
std::vector<std::string>& events() {
    static std::vector<std::string> e;
    return e;
}

// A graphics service that records what the shell asks of it and answers as scripted.
class FakeGraphics final : public testsupport::StubGraphics {
public:
    HRESULT initDevice() override {
        events().push_back("initDevice");
        return initResult;
    }
    // Takes one scripted result per call from the front; with none left the reset succeeds.
    // Success also sets state to S_OK, so the loop's next testCooperativeLevel() call finds a
    // usable device and can draw.
    HRESULT resetDevice() override {
        events().push_back("resetDevice");
        HRESULT r = resetResults.empty() ? S_OK : resetResults.front();
        if (!resetResults.empty())
            resetResults.erase(resetResults.begin());
        if (SUCCEEDED(r))
            state = S_OK;
        return r;
    }
    void setWindowStyle() override {
        events().push_back("setWindowStyle");
        // The player closes the window before the device exists (as during the intro).
        if (closeWindow)
            win::windowSystem().destroyWindow(Engine::getInstance()->getMainWindow());
    }
    HRESULT testCooperativeLevel() override { return state; }
    void saveConfig(Node* root) override { root->addChild(std::make_unique<Node>("Display")); }
    bool hasConfirmationBox() const override { return answer != -2; }
    int confirmationAnswer() const override { return answer; }
    void confirmResolution() override {
        events().push_back("confirm");
        answer = -2;
    }
    void revertResolution() override {
        events().push_back("revert");
        answer = -2;
    }
    void loadSplash(std::string_view file) override {
        events().push_back("loadSplash " + std::string(file));
        platform::manualClock().advanceMillis(loadMillis);
    }
    void drawSplash() override {
        ++splashFrames;
        platform::manualClock().advanceMillis(drawMillis);
    }

    HRESULT initResult = S_OK;
    bool closeWindow = false;
    HRESULT state = S_OK;
    std::vector<HRESULT> resetResults;
    // -1: a box is open without an answer, 0: revert the resolution, 1: confirm it. Applying
    // either answer sets -2 again, so the box counts as closed.
    int answer = -2; // -2: no box
    double loadMillis = 0;
    double drawMillis = 100;
    int splashFrames = 0;
};

FakeGraphics* gFake = nullptr;

class FakeGlobals final : public APIGlobals {
public:
    FakeGlobals() { events().push_back("globals"); }
    void loadSettings() override { events().push_back("globals.loadSettings"); }
    void saveSettings(Node* root) override { root->addChild(std::make_unique<Node>("ANWENDUNG")); }
    void loadResources() override {}
    bool wantsIntro() const override { return false; }
};

class FakeFrontEnd final : public FrontEnd {
public:
    FakeFrontEnd() { events().push_back("frontEnd"); }
    ~FakeFrontEnd() override { events().push_back("~frontEnd"); }
    void update() override { ++updates; }
    void render() override { ++renders; }
    void buildMenu(int window) override { events().push_back("buildMenu " + std::to_string(window)); }
    int updates = 0;
    int renders = 0;
};

class ShellTest : public testsupport::GlobalStateTest, protected testsupport::ScratchFolders {
protected:
    void SetUp() override {
        GlobalStateTest::SetUp();
        events().clear();
        testsupport::writeFile(work.file("Logs/.keep"), "");
        fake = std::make_unique<FakeGraphics>();
        gFake = fake.get();
        factories.globals = [] { return std::make_unique<FakeGlobals>(); };
        factories.d3d = [] {
            events().push_back("d3d");
            return static_cast<GraphicsService*>(gFake);
        };
        factories.frontEnd = [this] {
            auto f = std::make_unique<FakeFrontEnd>();
            // Keeps a plain pointer for the counters while ownership passes to the caller. It
            // stays null until this factory runs, which the failure tests use as proof that no
            // front end was built.
            front = f.get();
            return f;
        };
    }
    void TearDown() override {
        // The base tear-down runs while gFake and the fake it points to are still alive; the fake
        // goes when the next SetUp() replaces it or the fixture is destroyed.
        GlobalStateTest::TearDown();
        gFake = nullptr;
    }
    static platform::headless::HeadlessWindowBackend& headless() {
        return platform::headless::headlessWindow();
    }
    std::string configText() const { return testsupport::readFile(appData.file("Dunewick/config.cfg")); }

    std::unique_ptr<FakeGraphics> fake;
    FakeFrontEnd* front = nullptr;
    ShellFactories factories;
};

TEST_F(ShellTest, StartUpRunsInItsOrderAndTheWindowProcedureWaitsForTheEngine) {
    ASSERT_TRUE(startUp(factories));
    // Compared as a whole list, so a missing, repeated or extra recorded call fails too. Settings
    // are loaded before the device is made, and the splash and the front end come after it.
    const std::vector<std::string> expected = {
        "globals",        "d3d",        "globals.loadSettings",
        "setWindowStyle", "initDevice", "loadSplash Menu\\splash_1024x768.jpg",
        "frontEnd"};
    EXPECT_EQ(events(), expected);
    EXPECT_EQ(singleInstances::names(), (std::vector<std::string>{"Engine", "DSound", "DInput"}));
    EXPECT_TRUE(shellState().engineUp);
    const win::WindowHandle w = Engine::getInstance()->getMainWindow();
    EXPECT_EQ(win::windowSystem().title(w), "Dunewick");
    EXPECT_FALSE(headless().cursorVisible());
    EXPECT_EQ(win::windowSystem().windowStyle(w) & win::style::OverlappedWindow,
              win::style::OverlappedWindow);
}

// The window carries the icon built into the program: a 64 x 64 tile with rounded, see-through
// corners.
TEST_F(ShellTest, TheMainWindowHasTheProgramsIcon) {
    ASSERT_TRUE(startUp(factories));
    const win::WindowIcon& icon = headless().icon();
    ASSERT_EQ(icon.width, 64);
    ASSERT_EQ(icon.height, 64);
    ASSERT_EQ(icon.pixels.size(), 64u * 64u);
    // Pixels lie row by row with alpha in the top byte: index 0 is a corner, and 32 * 64 + 32 =
    // 2080 is row 32, column 32.
    EXPECT_EQ(icon.pixels[0] >> 24, 0u) << "a rounded corner";
    EXPECT_EQ(icon.pixels[32 * 64 + 32] >> 24, 0xFFu) << "an opaque middle";
    ASSERT_NE(shellState().applicationIcon, nullptr);
}

// The three seconds count from before loadSplash(), and the time is checked before a frame is
// drawn. With 2950 ms of loading, 50 ms are left, so one 100 ms frame is still drawn in full; with
// 3000 ms none is. Frames of 1 ms are stretched to 20 ms, giving 3000 / 20 = 150.
TEST_F(ShellTest, SplashRunsUntilThreeSecondsSinceBeforeItsLoad) {
    struct Case {
        double loadMillis;
        double drawMillis;
        int frames;
    };
    // A frame drawn quicker than the splash's frame interval waits for the rest of it.
    for (const Case c : {Case{0, 100, 30}, Case{2950, 100, 1}, Case{3000, 100, 0}, Case{5000, 100, 0},
                         Case{0, 1, 150}, Case{2990, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << c.loadMillis << " ms load, " << c.drawMillis << " ms a frame");
        // Rebuilds the fixture for each case, as start-up leaves global state behind. The
        // framework's own SetUp() and TearDown() pair up with the first and last calls made here.
        TearDown();
        SetUp();
        fake->loadMillis = c.loadMillis;
        fake->drawMillis = c.drawMillis;
        ASSERT_TRUE(startUp(factories));
        EXPECT_EQ(fake->splashFrames, c.frames);
    }
}

TEST_F(ShellTest, FailedStartUpShowsOneBoxWritesTheSettingsAndFails) {
    struct Case {
        const char* name;
        bool failDevice;
        bool failInput;
        const char* text;
        const char* cause;
    };
    for (const Case c :
         {Case{"device", true, false, "Failed to initialize Direct 3D!", "the graphics device"},
          Case{"input", false, true, "Failed to initialize Direct Input!", "the keyboard"}}) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.failDevice)
            fake->initResult = E_FAIL;
        if (c.failInput)
            headless().setInputCreateResult(E_FAIL);
        const int code = runApplication(factories);
        EXPECT_NE(code, 0);
        ASSERT_EQ(headless().messageBoxes().size(), 1u);
        EXPECT_EQ(headless().messageBoxes()[0].text, c.text);
        EXPECT_EQ(headless().messageBoxes()[0].caption, "Failure!");
        EXPECT_EQ(headless().messageBoxes()[0].style, 0x10u);
        EXPECT_EQ(front, nullptr);
        // The Display node comes from FakeGraphics::saveConfig(), so finding it shows that the
        // settings were written although start-up failed.
        EXPECT_NE(configText().find("<Display>"), std::string::npos);
        EXPECT_TRUE(singleInstances::names().empty());
        // The log names what failed, not only the box's words.
        const std::string log = testsupport::readFile(work.file("Logs/Logger_Log.txt"));
        EXPECT_NE(log.find(std::string("WinMain   ") + c.text + "  (" + c.cause), std::string::npos) << log;
        headless().setInputCreateResult(S_OK);
    }
}

TEST_F(ShellTest, FailedStartUpLeavesAReadSettingsFileAsItWas) {
    // The layout and the Hand node are ones the fakes would not write, so a byte-for-byte match
    // shows that the failed run did not put its own settings over the file.
    const std::string file = "<>\r\n \t</>\r\n<Config>\r\n\t<Display>\r\n\t\t<Fullscreen> \"0\" "
                             "</Fullscreen>\r\n\t</Display>\r\n\t<Hand> \"made\" </Hand>\r\n</Config>";
    testsupport::writeFile(appData.file("Dunewick/config.cfg"), file);
    fake->initResult = E_FAIL;
    EXPECT_NE(runApplication(factories), 0);
    EXPECT_EQ(configText(), file);
}

TEST_F(ShellTest, ClosingTheWindowBeforeTheGameStartsEndsCleanly) {
    fake->closeWindow = true;
    EXPECT_EQ(runApplication(factories), 0);
    EXPECT_TRUE(headless().messageBoxes().empty());
    EXPECT_EQ(front, nullptr);
    // The fake destroys the window in setWindowStyle(), which comes before initDevice(). Zero
    // calls show that start-up notices the closed window there and does not go on to the device.
    EXPECT_EQ(std::count(events().begin(), events().end(), "initDevice"), 0);
}

TEST_F(ShellTest, FilesNotSavedAsTheProgramEndsAreToldInOneBoxOneLineEachAndTheExitCode) {
    // The profiles' last write failed during the run; one that worked since no longer counts.
    PlayerNotices* notices = PlayerNotices::getInstance();
    notices->writeFailed("profiles", "/games/profil.prf", "No space left on device");
    notices->writeFailed("profiles", "/games/other.prf", "No space left on device");
    // A later success drops the failure for the same path, not for the whole kind: profil.prf is
    // still reported although other.prf was also filed under "profiles".
    notices->written("/games/other.prf");
    // The settings folder refuses the settings written at the end.
    const std::string folder = appData.file("Dunewick");
    std::filesystem::create_directories(folder);
    platform::simulateAccessDenied(folder, true);
    // Closing early gives exit code 0 when nothing fails to save, as the test above shows, so the
    // 1 expected below comes from the failed writes.
    fake->closeWindow = true;
    testing::internal::CaptureStderr();
    const int code = runApplication(factories);
    const std::string err = testing::internal::GetCapturedStderr();
    platform::simulateAccessDenied(folder, false);

    EXPECT_EQ(code, 1);
    const std::string settings = platform::resolvePath(folder + "/config.cfg");
    // Matches all of standard error: one line per file still unsaved, the earlier profile failure
    // first and the settings, written at the end, last.
    EXPECT_EQ(err, "dunewick: the profiles could not be saved to /games/profil.prf: No space left on device\n"
                   "dunewick: the settings could not be saved to " +
                       settings + ": cannot create a file in " + platform::resolvePath(folder) +
                       ": Permission denied\n");
    ASSERT_EQ(headless().messageBoxes().size(), 1u);
    const auto& box = headless().messageBoxes()[0];
    EXPECT_EQ(box.caption, "Not saved!");
    EXPECT_EQ(box.style, 0x10u);
    for (const std::string& named : {std::string("/games/profil.prf"), settings})
        EXPECT_NE(box.text.find(named), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find("other.prf"), std::string::npos) << box.text;
    EXPECT_FALSE(std::filesystem::exists(folder + "/config.cfg"));
}

TEST_F(ShellTest, OneMessagePerPassAndNoFrameInThatPass) {
    ASSERT_TRUE(startUp(factories));
    const win::WindowHandle w = Engine::getInstance()->getMainWindow();
    // Two equal moves are queued and two passes report Message, so the queue is taken one entry
    // per pass. The frame comes in the third pass, once nothing waits.
    headless().injectMessage(w, win::msg::MouseMove, 0, 0);
    headless().injectMessage(w, win::msg::MouseMove, 0, 0);
    EXPECT_EQ(mainLoopPass(), LoopPass::Message);
    EXPECT_EQ(mainLoopPass(), LoopPass::Message);
    EXPECT_EQ(front->renders, 0);
    EXPECT_EQ(mainLoopPass(), LoopPass::Frame);
    EXPECT_EQ(front->renders, 1);
    EXPECT_EQ(front->updates, 1);

    // Closing the window posts the quit message, which ends the loop with its code.
    win::windowSystem().destroyWindow(w);
    EXPECT_EQ(mainLoopPass(), LoopPass::Quit);
    EXPECT_EQ(shellState().exitCode, 0);
}

TEST_F(ShellTest, LostDeviceWaitsWithoutDrawingThenResetsOnce) {
    ASSERT_TRUE(startUp(factories));
    fake->state = kLost;
    const std::int64_t before = platform::manualClock().micros();
    EXPECT_EQ(mainLoopPass(), LoopPass::DeviceLost);
    EXPECT_EQ(mainLoopPass(), LoopPass::DeviceLost);
    EXPECT_EQ(front->renders, 0);
    // The lost loop pauses instead of spinning at full load.
    EXPECT_EQ(platform::manualClock().micros() - before, 2 * 10000);

    fake->state = kNotReset;
    // Two passes use up the two failures, one reset each. The third finds the list empty and
    // succeeds, which sets state to S_OK; that pass still draws nothing, and the frame follows in
    // the fourth.
    fake->resetResults = {E_FAIL, E_FAIL};
    EXPECT_EQ(mainLoopPass(), LoopPass::ResetFailed);
    EXPECT_EQ(front->renders, 0);
    EXPECT_EQ(mainLoopPass(), LoopPass::ResetFailed);
    EXPECT_EQ(mainLoopPass(), LoopPass::DeviceReset);
    EXPECT_EQ(mainLoopPass(), LoopPass::Frame);
    EXPECT_EQ(front->renders, 1);
    const std::string gameLog = testsupport::readFile(work.file("Logs/Game_Log.txt"));
    EXPECT_NE(gameLog.find("WinMain   device not reset error: -> resetparams!"), std::string::npos);
}

TEST_F(ShellTest, AnyOtherDeviceAnswerRunsAFrame) {
    ASSERT_TRUE(startUp(factories));
    // E_FAIL is a failure code and still gets a frame, so the loop has to compare with the two
    // device codes instead of testing FAILED().
    for (HRESULT hr : {S_OK, S_FALSE, E_FAIL}) {
        fake->state = hr;
        EXPECT_EQ(mainLoopPass(), LoopPass::Frame);
    }
    EXPECT_EQ(front->renders, 3);
}

TEST_F(ShellTest, ConfirmationAnswerIsAppliedAfterTheFrame) {
    ASSERT_TRUE(startUp(factories));
    struct Case {
        int answer;
        std::vector<std::string> expected;
    };
    // Answer -1 leaves the box open and calls nothing. Answer 0 reverts and then rebuilds menu
    // window 2, in that order; answer 1 confirms without a rebuild.
    for (const Case& c : {Case{-1, {}}, Case{0, {"revert", "buildMenu 2"}}, Case{1, {"confirm"}}}) {
        SCOPED_TRACE(c.answer);
        events().clear();
        fake->answer = c.answer;
        EXPECT_EQ(mainLoopPass(), LoopPass::Frame);
        EXPECT_EQ(events(), c.expected);
    }
}

TEST_F(ShellTest, FramePauseFollowsTheChangeOfFrameTime) {
    struct Case {
        double d;
        double lastDelta;
        int pause;
    };
    // The values fit 10 + d - lastDelta, cut to a whole number and not below 0, with times in
    // seconds and negative times taken as 0. So 0.020 after 0.021 gives 9.999, hence 9; 0.010
    // after 3.2 gives 6.81, hence 6; 0 after 12 would be -2 and gives 0.
    const Case cases[] = {
        {0.020, 0.021, 9}, {0.020, 0.019, 10}, {0.020, 0.020, 10}, {3.2, 0.0, 13},
        {0.010, 3.2, 6},   {0.0, 12.0, 0},     {-0.5, 0.0, 10},    {0.0, -4.0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " after " << c.lastDelta);
        EXPECT_EQ(framePauseMillis(c.d, c.lastDelta), c.pause);
    }
}

TEST_F(ShellTest, PollAccumulatorPollsPer25MsOfFrameTimeAndCarriesTheRest) {
    struct Case {
        const char* name;
        double frame;
        int frames;
        int polls;
        double rest;
    };
    // The sum must exceed 25 ms, so a frame of exactly 25 ms leaves 0.025 and no poll. One add()
    // polls at most once and takes off 25 ms: five 40 ms frames leave 15, 30, 45, 60 and 75 ms in
    // turn.
    const Case cases[] = {
        {"short frames", 0.010, 10, 3, 0.025}, // polls after 30, 60 and 90 ms
        {"exact steps do not poll", 0.025, 1, 0, 0.025},
        {"long frames poll every frame", 0.040, 5, 5, 0.075},
        {"a clock stepping back counts as nothing", -1.0, 3, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PollAccumulator acc;
        int polls = 0;
        for (int i = 0; i < c.frames; ++i)
            polls += acc.add(c.frame) ? 1 : 0;
        EXPECT_EQ(polls, c.polls);
        EXPECT_NEAR(acc.sum(), c.rest, 1e-9);
    }
}

TEST_F(ShellTest, FramePassesPauseByTheChangeOfFrameTime) {
    ASSERT_TRUE(startUp(factories));
    // The first frame's time includes the 3 s splash; each later frame lasts as long as its pause.
    std::vector<int> pauses;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(mainLoopPass(), LoopPass::Frame);
        pauses.push_back(shellState().lastPauseMillis);
    }
    // The pauses follow the frame-pause rule: 3.0 s after 0 gives 13; 0.013 after 3.0 gives 7.013,
    // so 7; 0.007 after 0.013 gives 9.994, so 9; 0.009 after 0.007 and 0.010 after 0.009 give just
    // over 10, so 10.
    EXPECT_EQ(pauses, (std::vector<int>{13, 7, 9, 10, 10}));
}

} // namespace
