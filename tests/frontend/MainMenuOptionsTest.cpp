// The options: choosing a display mode and applying it on the way out, window and full screen
// against the desktop's work area, the volumes by click and by holding, and the labels.
#include "frontend/MenuTestSupport.h"

#include "gfx/D3D.h"

namespace {

using namespace menutest;
using namespace MainMenuButton;

class MenuOptionsTest : public MenuTest {
protected:
    void open(int w = 1024, int h = 768, bool fullscreen = false) {
        start(w, h, fullscreen);
        addProfile("Anna");
        makeMenu();
        clickId(kOptions);
        ASSERT_EQ(menu->getCurrentWindow(), MainMenuWindow::kOptions);
    }
    static D3D* d3d() { return D3D::getInstance(); }
    static int modeIndex(unsigned w, unsigned h) {
        const auto& modes = d3d()->displayModeRef();
        for (std::size_t i = 0; i < modes.size(); ++i)
            if (modes[i].width == w && modes[i].height == h)
                return int(i);
        return -1;
    }
    /// Holds the button of id for seconds in frames of 0.02 s, then releases it.
    void hold(int id, double seconds) {
        clickId(id);
        frames(int(seconds / 0.02 + 0.5));
        menu->mouseLUp(input());
    }
};

TEST_F(MenuOptionsTest, TheModeArrowsWrapAtBothEnds) {
    open();
    const int last = int(d3d()->displayModeRef().size()) - 1;
    ASSERT_GT(last, 0);
    d3d()->setSelectedMode(0);
    clickId(kModeLeft);
    EXPECT_EQ(d3d()->getSelectedMode(), last);
    EXPECT_TRUE(menu->isModeChanged());
    clickId(kModeRight);
    EXPECT_EQ(d3d()->getSelectedMode(), 0);
    const D3DDISPLAYMODE& first = d3d()->displayModeRef().front();
    EXPECT_EQ(menu->getResolutionLabel(), std::to_string(first.width) + " x " + std::to_string(first.height) +
                                              " " + std::to_string(first.refreshRate) + " Hz 32 Bit");
    EXPECT_FALSE(d3d()->hasConfirmationBox()) << "nothing is applied by the arrows";
}

// Back applies a chosen mode through the confirmation box and lands on the rebuilt main menu;
// without a change it only goes back.
TEST_F(MenuOptionsTest, BackAppliesTheChosenModeThroughTheBox) {
    open();
    clickId(kOptionsBack);
    EXPECT_FALSE(d3d()->hasConfirmationBox());
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kMainMenu);
    EXPECT_TRUE(menu->getPressLock());

    clickId(kOptions);
    d3d()->setSelectedMode(modeIndex(800, 600));
    ASSERT_GE(d3d()->getSelectedMode(), 0);
    clickId(kModeRight);
    clickId(kModeLeft);
    clickId(kOptionsBack);
    EXPECT_TRUE(d3d()->hasConfirmationBox()) << "the same mode chosen again still counts as a change";
    EXPECT_EQ(d3d()->getWidth(), 800u);
    EXPECT_FALSE(menu->isModeChanged());
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kMainMenu);
}

TEST_F(MenuOptionsTest, AWindowLargerThanTheWorkAreaIsRefused) {
    open();
    Engine::getInstance()->workAreaWidth = 1100.f;
    Engine::getInstance()->workAreaHeight = 900.f;
    d3d()->setSelectedMode(modeIndex(1280, 1024));
    ASSERT_GE(d3d()->getSelectedMode(), 0);
    clickId(kModeRight);
    clickId(kModeLeft);
    EXPECT_FALSE(menu->resolutionFits(true));
    EXPECT_FALSE(menu->resolutionFits(false)) << "in a window the test applies without force too";
    clickId(kOptionsBack);
    EXPECT_EQ(menu->getCurrentWindow(), MainMenuWindow::kOptions) << "back does nothing";
    EXPECT_FALSE(d3d()->hasConfirmationBox());
    // The back button's tooltip says why, in red.
    GuiElement* back = find(kOptionsBack);
    moveMouse(centre(back).x, centre(back).y);
    menu->mouseMove(input());
    canvas->lines.clear();
    menu->render();
    EXPECT_FALSE(lines("text Hilfe [Too big]").empty());
    EXPECT_NE(lines("text Hilfe [Too big]")[0].find("FFFF0000"), std::string::npos);
}

TEST_F(MenuOptionsTest, FullScreenToWindowOnlyWhenTheModeFits) {
    open(1024, 768, true);
    ASSERT_TRUE(d3d()->isFullscreen());
    EXPECT_TRUE(menu->resolutionFits(false)) << "full screen without force fits";
    clickId(kFullscreen);
    EXPECT_FALSE(d3d()->hasConfirmationBox()) << "VOLLBILD in full screen does nothing";
    Engine::getInstance()->workAreaWidth = 1000.f;
    clickId(kWindowed);
    EXPECT_TRUE(d3d()->isFullscreen()) << "1024 is wider than the work area";
    EXPECT_FALSE(d3d()->hasConfirmationBox());
    Engine::getInstance()->workAreaWidth = 1280.f;
    clickId(kWindowed);
    EXPECT_FALSE(d3d()->isFullscreen());
    EXPECT_TRUE(d3d()->hasConfirmationBox());
    EXPECT_TRUE(d3d()->getConfirmedFullscreen()) << "a revert goes back to full screen";
    EXPECT_TRUE(menu->getPressLock());
}

// A click moves a volume by one; after a second of holding it moves at 50 per second, clamped.
TEST_F(MenuOptionsTest, HoldingAVolumeArrowRepeatsAfterASecond) {
    open();
    struct Case {
        int id;
        float from;
        double seconds;
        float low;
        float high;
        bool music;
    };
    const Case cases[] = {
        {kMusicUp, 40.f, 0.0, 41.f, 41.f, true},    // a short click
        {kMusicUp, 40.f, 2.0, 89.f, 92.f, true},    // 1 + one second at 50
        {kSoundDown, 99.f, 3.0, 0.f, 0.f, false},   // 1 + about 100, clamped at 0
        {kSoundUp, 0.f, 3.0, 100.f, 100.f, false},  // clamped at 100
        {kMusicUp, 100.f, 0.0, 100.f, 100.f, true}, // at the limit: nothing
        {kMusicDown, 0.f, 0.5, 0.f, 0.f, true},     // likewise
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " for " + std::to_string(c.seconds));
        float& volume = c.music ? sound()->musicVolume : sound()->soundVolume;
        volume = c.from;
        hold(c.id, c.seconds);
        EXPECT_GE(volume, c.low);
        EXPECT_LE(volume, c.high);
        EXPECT_EQ(menu->getHoldTime(), 0.0) << "the release ends the hold";
    }
    EXPECT_EQ(menu->getMusicLabel(), "Music 0") << "rebuilt while held";
}

TEST_F(MenuOptionsTest, LeavingTheHeldArrowEndsTheHold) {
    open();
    sound()->soundVolume = 50.f;
    clickId(kSoundUp);
    frames(25);
    GuiElement* label = find(kModeLabel);
    moveMouse(centre(label).x, centre(label).y);
    menu->mouseMove(input());
    frames(50);
    EXPECT_EQ(sound()->soundVolume, 51.f);
}

TEST_F(MenuOptionsTest, AFailedSoundDeviceTakesClicksButNoRepeat) {
    open();
    sound()->initFailed = true;
    sound()->soundVolume = 10.f;
    hold(kSoundUp, 3.0);
    EXPECT_EQ(sound()->soundVolume, 11.f);
    sound()->initFailed = false;
}

// The labels are data texts: the numbers go into their conversions, anything else prints as it
// stands ("Sound %d %n%s" in the fixture).
TEST_F(MenuOptionsTest, LabelsTakeTheirNumbersThroughTheSafeFormatter) {
    open();
    sound()->soundVolume = 42.7f;
    menu->updateSoundText();
    EXPECT_EQ(menu->getSoundLabel(), "Sound 42 %n%s");
}

} // namespace
