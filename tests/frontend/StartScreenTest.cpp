/*
 * Checks the start screen's layout, mouse handling and drawing on a 1024 x 768 device. The fixture
 * first puts the animation file and a glint sheet drawn at run time into the working folder; each
 * test then starts the device and builds a StartScreen from those files. One test feeds mouse
 * positions straight to the screen and reads back the hovered element, the glint's speed and the
 * clicked id. The other renders one frame and compares the canvas lines in their exact order.
 */
#include "frontend/StartScreen.h"
#include "core/FrameTimer.h"
#include "gfx/Animation.h"
#include "gfx/GfxTestSupport.h"
#include "support/RecordingCanvas.h"

#include <filesystem>

namespace {

class StartScreenTest : public gfxtest::GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        std::filesystem::create_directories(work.file("Menu"));
        std::filesystem::copy_file(std::string(DW_SOURCE_DIR) + "/data/files/Menu/startscreen.ani",
                                   work.file("Menu/startscreen.ani"));
        // The 640 x 75 sheet holds eight glint frames of 80 x 75 side by side, so frame 7 spans x
        // 560 to 640.
        gfxtest::writePng(work.file("Misc/Glanzpunkt.png"), 640, 75,
                          [](int x, int) { return 0xFF000000u | x; });
    }
};

TEST_F(StartScreenTest, ButtonsLayOutHoverWithTheirGlintAndLogClicksById) {
    startDevice(gfxtest::displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
    StartScreen screen;
    GuiElement* root = screen.getWindow(0);
    ASSERT_TRUE(root);
    // Three buttons 200 wide, two gaps of 20 and a margin of 10 at either end make 660, centred on
    // 1024: 182 to 842.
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

    // Right and bottom edges are exclusive: the second button ends at 612, so x = 612 misses it
    // while (611, 697) is its last pixel. The miss also ends the hover, which stops the glint.
    EXPECT_EQ(screen.mouseLDown(612, 660), -1) << "the right edge is outside; the panel is not clickable";
    EXPECT_DOUBLE_EQ(glint->speed, 0.0);
    EXPECT_EQ(screen.mouseLDown(611, 697), 2);
    EXPECT_NE(log("Menu_Log.txt").find("StartScreen::mouseLDown   Klick auf Element 2"), std::string::npos);

    screen.buildMenu(2);
    EXPECT_EQ(screen.getHovered(), nullptr) << "rebuilding drops the old elements";
    EXPECT_TRUE(screen.isWindowVisible(0));
}

// A frame on the canvas: without the menu file the splash picture in a frame, with it the backdrop
// through the post-effect step; the buttons after either, then the present.
TEST_F(StartScreenTest, AFrameDrawsOnTheCanvas) {
    gfxtest::writePng(work.file("Menu/splash_1024x768.jpg"), 16, 16, [](int, int) { return 0xFF336699u; });
    const std::vector<std::string> buttons = {
        "frame 192 648 392 698 corner 16 FFFFFFFF FFFFFFFF",
        "text Tutorial [Spielen] 192 648 392 698 fmt 5 FF000000",
        "frame 412 648 612 698 corner 16 FFFFFFFF FFFFFFFF",
        "text Tutorial [Optionen] 412 648 612 698 fmt 5 FF000000",
        "frame 632 648 832 698 corner 16 FFFFFFFF FFFFFFFF",
        "text Tutorial [Beenden] 632 648 832 698 fmt 5 FF000000",
    };
    struct Case {
        bool withMenu;
        std::vector<std::string> backdrop;
    };
    // The case without the menu file must run first, because the second one copies Menu.cfg into
    // the working folder.
    const Case cases[] = {
        {false,
         {"frame 48 32 976 736 corner 32 FFFFFFFF FFFFFFFF",
          "inrect src 0 0 1024 768 to 64 48 960 720 fit 1 1 colour FFFFFFFF"}},
        {true, {"scene begin", "scene end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.withMenu ? "with the menu file" : "without the menu file");
        if (c.withMenu)
            std::filesystem::copy_file(std::string(DW_SOURCE_DIR) + "/data/files/Menu/Menu.cfg",
                                       work.file("Menu/Menu.cfg"));
        startDevice(gfxtest::displayConfig("\"1024\" \"768\"", "\"60\" \"22\"", "\"0\""));
        {
            // The inner scope destroys canvas and screen before TearDown runs on the device they
            // were used with.
            StartScreen screen;
            testsupport::RecordingCanvas canvas(1024, 768);
            screen.render();
            // Picture addresses differ from run to run: compare what comes before them.
            std::vector<std::string> drawn;
            // Cuts the text between "inrect" and " src", which holds the address, and keeps the
            // source and target rectangles for comparison.
            for (const std::string& line : canvas.lines)
                drawn.push_back(line.rfind("inrect", 0) == 0 ? "inrect" + line.substr(line.find(" src"))
                                                             : line);
            std::vector<std::string> expected = {"begin FF000000"};
            expected.insert(expected.end(), c.backdrop.begin(), c.backdrop.end());
            expected.insert(expected.end(), buttons.begin(), buttons.end());
            expected.push_back("present");
            EXPECT_EQ(drawn, expected);
            EXPECT_EQ(screen.getFramesDrawn(), 1);
        }
        // Naming GfxTest skips this fixture's own SetUp, whose copy_file would fail on a file that
        // already exists. The last SetUp gives the framework's closing TearDown something to take
        // down.
        GfxTest::TearDown();
        GfxTest::SetUp();
    }
}

} // namespace
