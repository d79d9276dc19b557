#include "frontend/StartScreen.h"
#include "core/FrameTimer.h"
#include "gfx/Animation.h"
#include "gfx/GfxTestSupport.h"

#include <filesystem>

namespace {

class StartScreenTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        std::filesystem::create_directories(work.file("Menu"));
        std::filesystem::copy_file(std::string(DW_SOURCE_DIR) + "/data/files/Menu/startscreen.ani",
                                   work.file("Menu/startscreen.ani"));
        gfxtest::writePng(work.file("Misc/Glanzpunkt.png"), 640, 75,
                          [](int x, int) { return 0xFF000000u | x; });
    }
};

TEST_F(StartScreenTest, ButtonsLayOutHoverWithTheirGlintAndLogClicksById) {
    startDevice(gfxtest::displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
    StartScreen screen;
    GuiElement* root = screen.getWindow(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->getRect().toRECT(), (ScreenRect(182, 638, 842, 708)));
    GuiElement* second = root->findById(2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->getRect().toRECT(), (ScreenRect(412, 648, 612, 698)));

    Animation* glint = second->getDesc().hoverAnimation;
    ASSERT_TRUE(glint);
    ASSERT_TRUE(glint->frames);
    EXPECT_EQ(glint->frames->getFrameCount(), 8);
    EXPECT_NE(glint->getCurrentFrame()->texture, nullptr);
    EXPECT_EQ(glint->frames->getFrame(7)->rect, (platform::Rect{560, 0, 640, 75}));

    screen.mouseMove(500, 660);
    EXPECT_EQ(screen.getHovered(), second);
    EXPECT_DOUBLE_EQ(glint->speed, 10.0);
    screen.render();
    EXPECT_EQ(screen.getFramesDrawn(), 1);

    EXPECT_EQ(screen.mouseLDown(612, 660), -1) << "the right edge is outside; the panel is not clickable";
    EXPECT_DOUBLE_EQ(glint->speed, 0.0);
    EXPECT_EQ(screen.mouseLDown(611, 697), 2);
    EXPECT_NE(log("Menu_Log.txt").find("StartScreen::mouseLDown   Klick auf Element 2"), std::string::npos);

    screen.buildMenu(2);
    EXPECT_EQ(screen.getHovered(), nullptr) << "rebuilding drops the old elements";
    EXPECT_TRUE(screen.isWindowVisible(0));
}

} // namespace
