// How the menu draws: the scene behind each window, captions with their hover colours, the
// profile slots, check marks, tooltips and where they go, the version line, screenshots.
#include "frontend/MenuTestSupport.h"

#include "gfx/D3D.h"
#include "gfx/Textur.h"
#include "platform/base/Clock.h"
#include "ui/Background.h"

#include <filesystem>

namespace {

using namespace menutest;
using namespace MainMenuButton;

// Drives the menu through the fixture and reads back the text lines that a recording canvas writes
// for each drawing call, so a test checks pictures, captions, colours and places without real
// pixels. A test opens the menu, picks a window, sets hover or mouse, then calls drawn() for the
// lines in drawing order. Those lines are a snapshot: after a click or a new hover they have to be
// drawn again. Positions are exact for a 1024 x 768 screen.
class MenuDrawingTest : public MenuTest {
protected:
    // The profile has to exist before the menu is made. Without one the menu comes up on the new
    // player's choices, which the tests calling open(false) use without showing a window first.
    void open(bool withProfile = true) {
        start();
        if (withProfile)
            addProfile("Anna");
        makeMenu();
    }
    // Gives a texture's address as the canvas writes it, so a line can be matched to one
    // particular texture.
    static std::string pointer(const void* p) { return testsupport::RecordingCanvas::pointerText(p); }
    // The first line that starts with the prefix, or -1. As lines are in drawing order, the index
    // also tells what lies over what.
    int indexOf(const std::vector<std::string>& all, const std::string& prefix) const {
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    }
};

TEST_F(MenuDrawingTest, TheMainMenuLiesOverTheBackgroundAndTheSmallPrint) {
    open();
    const std::vector<std::string> all = drawn();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front(), "begin FF000000");
    EXPECT_EQ(all.back(), "present");
    const Textur* copyright = menu->getMenuTextures()[MenuTexture::kCopyright];
    ASSERT_NE(copyright, nullptr);
    EXPECT_EQ(copyright->getPartName(), "Copy_neu_eng") << "the menu's language is English";
    ASSERT_NE(menu->getBackground(), nullptr);
    EXPECT_EQ(menu->getBackground()->getItems().size(), 1u) << "the scene of the fixture's Menu.cfg";
    // The scene's one item first, then the small print at the bottom centre, tinted black.
    EXPECT_EQ(all[1].rfind("xsprite ", 0), 0u) << all[1];
    // Centred at the bottom: the part is 100 x 20, so x = (1024 - 100) / 2 = 462 and y = 768 - 20
    // = 748. Index 2 puts it right after the scene's item.
    EXPECT_EQ(indexOf(all, "sprite " + pointer(copyright) +
                               " src 520 120 620 140 scale 1.0000 1.0000 at 462.00 748.00 colour FF000000"),
              2);
    EXPECT_NE(indexOf(all, "text Buttons [Play] 362 105 662 185 fmt 5 FFFFC000"), -1);
}

// Stretched from its own part of the sheet, not from the whole sheet.
TEST_F(MenuDrawingTest, EveryOtherWindowLiesOverTheWindowPicture) {
    open();
    menu->showWindow(MainMenuWindow::kOptions);
    const Textur* window = menu->getMenuTextures()[MenuTexture::kWindow];
    const std::vector<std::string> all = drawn();
    // Index 1 comes directly after the begin line, so the window picture takes the place of the
    // scene and fills the screen.
    EXPECT_EQ(indexOf(all, "inrect " + pointer(window) +
                               " src 0 120 256 312 to 0 0 1024 768 fit 1 1 colour FFFFFFFF"),
              1);
    EXPECT_NE(indexOf(all, "text Header [Options] 0 20 1024 768 fmt 1 FFFFC000"), -1);
}

// The caption colour follows the hover fade, and so does the hover picture over the face.
TEST_F(MenuDrawingTest, CaptionsBlendWithTheHoverFade) {
    open();
    menu->showWindow(MainMenuWindow::kProfileList);
    GuiElement* done = find(kProfileDone);
    ASSERT_EQ(done->getRect().toRECT(), (ScreenRect(768, 586, 972, 643)));
    hoverAt(done, 0.5);
    std::vector<std::string> all = drawn();
    // Halfway between FFFFC000 and FF13CB00: red (255 + 19) / 2 = 137 = 89 hex, green (192 + 203)
    // / 2 = 197 = C5 hex, rounded down.
    EXPECT_NE(indexOf(all, "text Buttons [Done] 768 586 972 643 fmt 5 FF89C500"), -1)
        << testing::PrintToString(all);
    EXPECT_NE(indexOf(all, "halo Buttons [Done] 768 586 972 643 r 4.0 20 3 fmt 5 18000000"), -1);
    const Textur* lang = menu->getMenuTextures()[MenuTexture::kLongButton];
    const std::string face =
        "inrect " + pointer(lang) + " src 0 60 200 110 to 768 586 972 643 fit 1 1 colour ";
    // Half a fade gives alpha 7F (127 of 255). The hover picture must be the very next line after
    // the opaque face; drawn earlier, it would be hidden.
    EXPECT_EQ(indexOf(all, face + "7FFFFFFF"), indexOf(all, face + "FFFFFFFF") + 1)
        << "the hover picture over the face";
    hoverAt(done, 1.0);
    all = drawn();
    EXPECT_NE(indexOf(all, "text Buttons [Done] 768 586 972 643 fmt 5 FF13CB00"), -1);
}

TEST_F(MenuDrawingTest, TheActiveProfileIsRedAndEmptySlotsShowOnlyTheirFace) {
    open();
    addProfile("Bea");
    // Chosen explicitly, so the expected red does not depend on which profile adding leaves
    // active.
    ProfilManager::getInstance()->setActive(0);
    menu->showWindow(MainMenuWindow::kProfileList);
    const std::vector<std::string> all = drawn();
    EXPECT_NE(indexOf(all, "text Buttons [Anna]"), -1);
    EXPECT_NE(all[std::size_t(indexOf(all, "text Buttons [Anna]"))].find("FFFF0000"), std::string::npos);
    EXPECT_NE(all[std::size_t(indexOf(all, "text Buttons [Bea]"))].find("FFFFC000"), std::string::npos);
    // An empty slot must not even send an empty caption to the canvas.
    for (const std::string& line : all)
        EXPECT_EQ(line.find("text Buttons []"), std::string::npos) << line;
}

TEST_F(MenuDrawingTest, CheckMarksShowTheNewProfilesChoices) {
    open(false);
    const Textur* mark = menu->getMenuTextures()[MenuTexture::kCheckFull];
    // Redraws on each call and cuts the 13 characters after " at ", the length of "587.00 509.00",
    // from each line that draws the mark.
    auto marksAt = [&] {
        std::vector<std::string> tops;
        for (const std::string& l : drawn())
            if (l.rfind("sprite " + pointer(mark), 0) == 0)
                tops.push_back(l.substr(l.find(" at ") + 4, 13));
        return tops;
    };
    // TUTORIAL at y 0.7, NORMAL at 0.9: each mark 40 px inside the right edge, at the top.
    EXPECT_EQ(marksAt(), (std::vector<std::string>{"587.00 509.00", "587.00 663.00"}));
    // Easy and normal exclude each other: the mark moves up one row, 0.1 * 768 = about 77 px, from
    // 663 to 586, and the tutorial's stays.
    clickId(kEasy);
    EXPECT_EQ(marksAt(), (std::vector<std::string>{"587.00 509.00", "587.00 586.00"}));
    // The tutorial is a switch of its own: a click takes its mark away and leaves the difficulty
    // alone.
    clickId(kTutorial);
    EXPECT_EQ(marksAt(), (std::vector<std::string>{"587.00 586.00"}));
}

TEST_F(MenuDrawingTest, TheNameFieldShowsTheNameWithABlinkingBar) {
    open(false);
    menu->getNewProfile()->name = "Ra";
    bool sawBar = false;
    bool sawBlank = false;
    // 60 frames of 0.02 s cover 1.2 s, long enough to meet the bar both shown and hidden.
    for (int i = 0; i < 60; ++i) {
        // The prefix below leaves the closing bracket off, so it finds the name with and without
        // the bar.
        frames(1, 0.02);
        for (const std::string& l : lines("text MainMenu [Name:\nRa"))
            (l.find("[Name:\nRa|]") != std::string::npos ? sawBar : sawBlank) = true;
    }
    EXPECT_TRUE(sawBar);
    EXPECT_TRUE(sawBlank);
}

// Tooltips sit right of and below the mouse, and flip where they would leave the screen.
TEST_F(MenuDrawingTest, TooltipsFlipAtTheRightAndBottomEdges) {
    open();
    menu->showWindow(MainMenuWindow::kOptions);
    GuiElement* label = find(kModeLabel);
    struct Case {
        float x;
        float y;
        const char* frame;
    };
    // The box is 300 x 130 and starts 50 px right of the mouse. At x 700 it would end at 1050,
    // past 1024, so its right edge goes to the mouse: 400 to 700. At y 700 it would end at 830,
    // past 768, so its bottom goes there: 570 to 700.
    for (const Case c : {Case{500, 450, "frame 550 450 850 580"}, Case{700, 450, "frame 400 450 700 580"},
                         Case{500, 700, "frame 550 570 850 700"}}) {
        SCOPED_TRACE(c.frame);
        // Hover first, then the mouse: the label keeps its full fade while the tooltip is placed
        // at the case's own point.
        hoverAt(label, 1.0);
        moveMouse(c.x, c.y);
        const std::vector<std::string> all = drawn();
        EXPECT_NE(indexOf(all, std::string(c.frame) + " corner 20 C4FFFFFF"), -1)
            << testing::PrintToString(all);
    }
    const std::vector<std::string> all = drawn();
    EXPECT_NE(indexOf(all, "text Hilfe [Size]"), -1);
}

TEST_F(MenuDrawingTest, NoTooltipWhileTheModeBoxIsOpen) {
    open();
    menu->showWindow(MainMenuWindow::kOptions);
    hoverAt(find(kModeLabel), 1.0);
    // Proves the tooltip is there before the box opens, so its absence afterwards can only come
    // from the box.
    ASSERT_NE(indexOf(drawn(), "text Hilfe [Size]"), -1);
    D3D::getInstance()->changeResolution(false);
    ASSERT_TRUE(D3D::getInstance()->hasConfirmationBox());
    EXPECT_EQ(indexOf(drawn(), "text Hilfe [Size]"), -1);
}

TEST_F(MenuDrawingTest, TheVersionLine) {
    // Without numbers the line still reads as a version, all zeros.
    EXPECT_EQ(MainMenu::versionLine(nullptr), "Version: 0.0.0");
    const int numbers[3] = {1, 2, 3};
    EXPECT_EQ(MainMenu::versionLine(numbers), "Version: 1.2.3");
    // The build's four numbers are shown as three, with one of the zeros left out.
    EXPECT_EQ(MainMenu::getVersionText(), "Version: 1.0.1") << "the build's version 1.0.0.1";
}

TEST_F(MenuDrawingTest, F7WritesAScreenshotNamedByTheTickCount) {
    open();
    // Read before the key is polled, because the file name carries the tick count of the moment
    // the screenshot is written.
    const std::uint32_t tick = platform::clock().tickCount();
    poll({0x41});
    EXPECT_TRUE(std::filesystem::exists(work.file("Dunewick_Screen_" + std::to_string(tick) + ".png")));
}

} // namespace
