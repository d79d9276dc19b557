// The Direct3D wrapper: the mode list and the choice of a mode, the "Display" settings read and
// written, the window it sets up, the reset order and a reset that keeps failing, display-mode
// changes.
#include "GfxTestSupport.h"

#include "core/Node.h"
#include "gfx/MyPostEffectManager.h"
#include "gfx/ResetObjekt.h"
#include "gfx/ResolutionConfirmBox.h"
#include "gfx/Textur.h"
#include "platform/backend/headless/HeadlessGpu.h"

namespace {

using namespace gfxtest;
using platform::gpu::DisplayMode;
using platform::gpu::Format;
namespace win = platform::window;

// The numeric value of this format is 22, the code the "Display" section stores for it. R5G6B5 is
// 23, so the two lie one format step apart when a mode is scored.
constexpr Format X8 = Format::X8R8G8B8;
constexpr Format R565 = Format::R5G6B5;

// Takes the list by value, so the three steps work on a copy and the caller's modes stay as they
// were.
std::vector<DisplayMode> listed(std::vector<DisplayMode> modes) {
    displayModes::sort(modes, {0, 1, 2});
    displayModes::thin(modes);
    displayModes::dropNarrow(modes);
    return modes;
}

TEST(DisplayModeList, SortsKeepsTheHighestRefreshAndDropsNarrowModes) {
    const std::vector<DisplayMode> in = {
        {1024, 768, 85, X8}, {640, 480, 60, X8},    {1024, 768, 60, X8}, {800, 600, 60, R565},
        {1024, 768, 75, X8}, {1024, 768, 60, R565}, {800, 600, 70, X8},  {1280, 1024, 60, X8},
        {800, 600, 60, X8},  {1024, 768, 85, X8},
    };
    // Ten modes become six. 640 x 480 goes as too narrow. At 1024 x 768 in X8 the 60 and 75 Hz
    // entries give way to 85, and at 800 x 600 in X8 60 gives way to 70. The R565 entries stay
    // although their refresh is lower, because sizes are compared within one format. The two equal
    // 85 Hz entries both stay: an equal refresh removes nothing.
    const std::vector<DisplayMode> expected = {
        {800, 600, 60, R565}, {800, 600, 70, X8},  {1024, 768, 60, R565},
        {1024, 768, 85, X8},  {1024, 768, 85, X8}, {1280, 1024, 60, X8},
    };
    EXPECT_EQ(listed(in), expected);
}

TEST(DisplayModeList, ChoosesTheClosestModeThatFits) {
    const std::vector<DisplayMode> modes = {
        {800, 600, 60, X8},  {1024, 768, 60, R565}, {1024, 768, 85, X8},
        {1280, 720, 60, X8}, {1280, 1024, 60, X8},
    };
    struct Case {
        const char* name;
        DisplayMode wanted;
        int index;
    };
    // The score adds the differences in width, height and refresh to ten times the format
    // difference, and the lowest wins. For 1024 x 768 at 60 in X8, index 1 scores 10 (one format
    // step) and index 2 scores 25 (refresh). With 85 and R565 wanted, index 1 scores 25 and index
    // 2 scores 10. For 1279 x 1023, both 1280 modes are one pixel too wide and drop out before
    // scoring.
    const Case cases[] = {
        {"a format step weighs ten, a refresh step one", {1024, 768, 60, X8}, 1},
        {"the refresh difference decides the other way", {1024, 768, 85, R565}, 2},
        {"no mode larger than wanted", {1279, 1023, 60, X8}, 1},
        {"smaller than every mode", {640, 480, 60, X8}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(displayModes::choose(modes, &c.wanted), c.index);
    }
    // Without a wanted mode the last entry is chosen, here also the largest. An empty list gives
    // -1, so a caller has to test the index before using it.
    EXPECT_EQ(displayModes::choose(modes, nullptr), 4);
    // 100 + 100 against 90 + 110: equal scores, the earlier mode wins.
    const std::vector<DisplayMode> tie = {{1000, 700, 60, X8}, {1010, 690, 60, X8}};
    const DisplayMode wanted{1100, 800, 60, X8};
    EXPECT_EQ(displayModes::choose(tie, &wanted), 0);
    EXPECT_EQ(displayModes::choose({}, nullptr), -1);
}

class D3DTest : public GfxTest {};

TEST_F(D3DTest, FirstStartRunsFullScreenAtTheDesktopsHighestRefresh) {
    headless().setDesktopSize(1280, 1024);
    headless().setWorkArea(1280, 984);
    // The desktop itself runs at 60 Hz while the adapter also offers 75 at the same size. These
    // values have to stand before startDevice(), which takes its choice from them.
    platform::gpu::headlessGpu().desktop = {1280, 1024, 60, X8};
    platform::gpu::headlessGpu().modes[X8] = {{1280, 1024, 60, X8}, {1280, 1024, 75, X8}};
    D3D* d3d = startDevice();
    EXPECT_TRUE(d3d->isFullscreen());
    EXPECT_EQ(d3d->getConfirmedMode(), (DisplayMode{1280, 1024, 75, X8}));
    EXPECT_EQ(d3d->getPresentParameters().fullScreenRefreshRate, 75u);
    EXPECT_FALSE(d3d->getPresentParameters().windowed);
}

TEST_F(D3DTest, WindowedSettingsAreCentredAndWrittenBack) {
    // The arguments are the values of Resolution, Details (refresh, then format code) and
    // Fullscreen, in that order.
    D3D* d3d = startDevice(displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
    EXPECT_FALSE(d3d->isFullscreen());
    EXPECT_EQ(d3d->getConfirmedMode().width, 1024u);
    EXPECT_EQ(d3d->getConfirmedMode().format, X8);
    win::WindowSystem& ws = win::windowSystem();
    const win::WindowHandle w = Engine::getInstance()->getMainWindow();
    EXPECT_EQ(ws.title(w), "Dunewick  1024 x 768");
    // The client area has exactly the size of the mode; the window's borders lie outside it. That
    // is why the centring below works with the outer width.
    EXPECT_EQ(ws.clientRect(w), (platform::Rect{0, 0, 1024, 768}));
    const platform::Rect outer = ws.windowRect(w);
    EXPECT_EQ(outer.left, (ws.systemMetric(win::metric::FullScreenClientWidth) - outer.width()) / 2);
    // Maximising is barred twice, in the system menu and in the window style, since either one
    // alone would leave a way to stretch the window away from its mode.
    EXPECT_FALSE(ws.hasSystemMenuCommand(w, win::systemCommand::Maximize));
    EXPECT_EQ(ws.windowStyle(w) & win::style::MaximizeBox, 0u);

    Node root("Config");
    d3d->saveConfig(&root);
    // The refresh of 60 that was read is written as 0 for a window, while format 22 is kept. The
    // text is compared from the Config tag on, which leaves out whatever toText() puts before it.
    EXPECT_EQ(
        root.toText().substr(root.toText().find("<Config>")),
        "<Config>\n\t<Display>\n\t\t<Resolution> \"1024\" \"768\" </Resolution>\n\t\t<Details> \"0\" \"22\" "
        "</Details>\n\t\t<Fullscreen> \"0\" </Fullscreen>\n\t</Display>\n</Config>");
}

TEST_F(D3DTest, DisplaySectionVariants) {
    struct Case {
        const char* name;
        std::string config;
        DisplayMode mode;
        bool fullscreen;
    };
    const Case cases[] = {
        {"details with one value keep format 22",
         displayConfig("\"1024\" \"768\"", "\"60\"", "\"0\""),
         {1024, 768, 60, X8},
         false},
        {"keys without values keep the defaults", displayConfig("", "", ""), {1920, 1080, 60, X8}, true},
        {"a window larger than the work area runs full screen",
         displayConfig("\"1920\" \"1080\"", "\"60\" \"22\"", "\"0\""),
         {1920, 1080, 60, X8},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework sets the fixture up once per test, so each case rebuilds it by hand to
        // start without the previous device. The first TearDown() ends the framework's own set-up,
        // and the framework's final one ends the last case's.
        TearDown();
        SetUp();
        D3D* d3d = startDevice(c.config);
        EXPECT_EQ(d3d->getConfirmedMode(), c.mode);
        EXPECT_EQ(d3d->isFullscreen(), c.fullscreen);
    }
}

TEST_F(D3DTest, AnAdapterThatCannotBeAskedStillListsTheDesktop) {
    // The failure has to be armed before the first getInstance(), which builds the mode list. The
    // list then holds the desktop's mode alone, and cycling through one entry has to land on index
    // 0 again.
    platform::gpu::headlessGpu().failAdapterCreations = 1;
    D3D* d3d = D3D::getInstance();
    ASSERT_EQ(d3d->displayModeRef().size(), 1u);
    EXPECT_EQ(d3d->displayModeRef()[0], (DisplayMode{1920, 1080, 60, X8}));
    d3d->cycleDisplayMode(-1);
    EXPECT_EQ(d3d->getSelectedMode(), 0);
}

// Records the calls it receives in a list shared with other holders, so their order across objects
// can be compared. It keeps a reference, so the list must outlive it.
struct Holder final : ResetObjekt {
    Holder(std::string n, std::vector<std::string>& calls) : name(std::move(n)), calls(calls) {}
    void onReset() override { calls.push_back("reset " + name); }
    void onLostDevice() override { calls.push_back("lost " + name); }
    std::string name;
    std::vector<std::string>& calls;
};

TEST_F(D3DTest, ResetCallsTheLastRegisteredFirstAndSurvivesFailingResets) {
    D3D* d3d = startDevice(displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
    std::vector<std::string> calls;
    Holder a("a", calls);
    Holder b("b", calls);
    d3d->addResetObjekt(&a);
    d3d->addResetObjekt(&b);
    // Registering an object again adds a second entry, so it is called twice in each phase. All
    // the lost calls come before the first reset call, because the device can be reset only after
    // its resources are released.
    d3d->addResetObjekt(&a);
    ASSERT_EQ(d3d->resetDevice(), S_OK);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"lost a", "lost b", "lost a", "reset a", "reset b", "reset a"}));

    // One removal takes out both entries of this object, as the list compared below shows.
    d3d->removeResetObjekt(&a);
    // The post-effect manager of the global resources registered itself at the device's creation.
    auto* globals = myGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(d3d->getResetList(),
              (std::vector<ResetObjekt*>{static_cast<ResetObjekt*>(globals->postEffects.get()), &b}));

    // Every attempt of this pass fails: the device stays lost, nobody is told it is back, and the
    // next pass resets it fully.
    calls.clear();
    // One resetDevice() makes up to this many attempts, so the armed failures use up a whole pass
    // and leave none for the next.
    platform::gpu::headlessGpu().failResets = D3D::kResetAttempts;
    EXPECT_TRUE(FAILED(d3d->resetDevice()));
    EXPECT_EQ(calls, (std::vector<std::string>{"lost b"}));
    EXPECT_EQ(d3d->getBackBuffer(), nullptr);
    EXPECT_EQ(d3d->testCooperativeLevel(), platform::gpu::kErrDeviceNotReset);
    calls.clear();
    // The retry reports the loss again although no reset call came in between, so onLostDevice()
    // must bear being called twice in a row.
    ASSERT_EQ(d3d->resetDevice(), S_OK);
    EXPECT_EQ(calls, (std::vector<std::string>{"lost b", "reset b"}));
    EXPECT_NE(d3d->getBackBuffer(), nullptr);
    // The device holds a plain pointer to the holder, which dies at the end of this test and so
    // has to be taken off the list first.
    d3d->removeResetObjekt(&b);
}

TEST_F(D3DTest, ResetsRequestTheFramePartsAgainWithoutMakingMore) {
    testsupport::writeFile(work.file("Misc/misc.prt"),
                           testsupport::readFile(std::string(DW_SOURCE_DIR) + "/data/files/Misc/misc.prt"));
    writePng(work.file("Misc/misc.png"), 256, 256, [](int, int) { return 0xFF808080u; });
    D3D* d3d = startDevice(displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
    auto* globals = myGlobals();
    ASSERT_NE(globals->frameParts2[0], nullptr) << log("Textures_Log.txt") << log("D3D_Log.txt");
    ASSERT_NE(globals->frameParts3[8], nullptr);
    // A reference to the manager's live list, so the counts after the resets show what the resets
    // did to it.
    const auto& sheets = d3d->getTexturenManager()->getList();
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0]->getParts().size(), 18u);
    // Keeping the pointer shows that a reset hands back the same part object; an equal count alone
    // would also fit parts that were replaced.
    Textur* first = globals->frameParts2[0];
    d3d->resetDevice();
    d3d->resetDevice();
    EXPECT_EQ(sheets[0]->getParts().size(), 18u);
    EXPECT_EQ(globals->frameParts2[0], first);
}

TEST_F(D3DTest, ModeChangeOpensTheBoxAndRevertGoesBack) {
    D3D* d3d = startDevice(displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
    const auto& modes = d3d->displayModeRef();
    // The index depends on the adapter's list, so it is searched for. It stays -1 when no such
    // mode exists, and the assertion stops the test before that is used as a selection.
    int target = -1;
    for (std::size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == 1280 && modes[i].height == 720)
            target = int(i);
    ASSERT_GE(target, 0);
    d3d->setSelectedMode(target);
    d3d->changeResolution(false);
    const win::WindowHandle w = Engine::getInstance()->getMainWindow();
    EXPECT_EQ(win::windowSystem().title(w), "Dunewick  1280 x 720");
    ASSERT_TRUE(d3d->hasConfirmationBox());
    // The box runs from 0.3 to 0.7 of the new mode on both axes: 1280 gives 384 and 896, 720 gives
    // 216 and 504. The answer of -1 means that nobody has chosen yet.
    EXPECT_EQ(d3d->getConfirmationBox()->getBox(), (platform::Rect{384, 216, 896, 504}));
    EXPECT_EQ(d3d->confirmationAnswer(), -1);

    d3d->revertResolution();
    EXPECT_FALSE(d3d->hasConfirmationBox());
    EXPECT_EQ(d3d->getWidth(), 1024u);
    EXPECT_EQ(win::windowSystem().title(w), "Dunewick  1024 x 768");
    // Reverting also moves the selection back to the confirmed mode; otherwise the list would
    // still point at the rejected one.
    EXPECT_EQ(d3d->displayModeRef()[std::size_t(d3d->getSelectedMode())], d3d->getConfirmedMode());
}

TEST_F(D3DTest, CycleWrapsAndBitDepthNames) {
    D3D* d3d = startDevice();
    const int n = int(d3d->displayModeRef().size());
    d3d->setSelectedMode(0);
    // One step back from index 0 wraps to the last entry, and one step forward from there returns
    // to 0.
    d3d->cycleDisplayMode(-1);
    EXPECT_EQ(d3d->getSelectedMode(), n - 1);
    d3d->cycleDisplayMode(1);
    EXPECT_EQ(d3d->getSelectedMode(), 0);
    for (auto [code, name] : std::vector<std::pair<int, std::string>>{{21, "32 Bit"},
                                                                      {22, "32 Bit"},
                                                                      {35, "32 Bit"},
                                                                      {23, "16 Bit"},
                                                                      {24, "16 Bit"},
                                                                      {25, "16 Bit"},
                                                                      {0, ""}})
        EXPECT_EQ(D3D::getBitDepthName(Format(code)), name) << code;
}

// The box needs the hub for its frame timer and global resources.
class ResolutionConfirmBoxLayout : public testsupport::GlobalStateTest {};

TEST_F(ResolutionConfirmBoxLayout, ButtonsAndStrictClicks) {
    // The box is 409 wide and 307 high. The buttons' edges match 0.1 to 0.4 of the width for No,
    // 0.6 to 0.9 for Yes, and 0.8 to 0.9 of the height, cut to whole pixels: 307 + 245.4 gives
    // 552.
    ResolutionConfirmBox box(307, 230, 716, 537);
    EXPECT_EQ(box.getNo(), (platform::Rect{347, 475, 470, 506}));
    EXPECT_EQ(box.getYes(), (platform::Rect{552, 475, 675, 506}));
    // This x is exactly the left edge of Yes. A click on an edge does not count, so the result
    // stays at -1, unanswered, until one falls inside.
    const platform::Vec2 edge{552, 480};
    box.click(&edge);
    EXPECT_EQ(box.getResult(), -1);
    const platform::Vec2 inside{600, 490};
    box.click(&inside);
    EXPECT_EQ(box.getResult(), 1);
}

} // namespace
