// How each text, halo and frame of the menu looks, one row per element: its font, its DrawText
// format and its colour with alpha; and the sizes of the new-player and options elements at the
// design size. Readability comes from the menu's art behind them, never from a colour, halo, font,
// format or size of its own.
#include "frontend/MenuTestSupport.h"

#include "gfx/D3D.h"
#include "gfx/Textur.h"

#include <map>

namespace {

using namespace menutest;
using namespace MainMenuButton;

using MenuLooksTest = MenuTest;
using testsupport::RecordingCanvas;

TEST_F(MenuLooksTest, EveryElementDrawsInItsOwnFontFormatAndColour) {
    start();
    addProfile("Anna");
    // Bea is the active player, who has seen the menu's tutorial.
    addProfile("Bea")->Tutorial(false);
    makeMenu();
    std::map<std::string, std::vector<std::string>> scenes;
    // The window as drawn once it is shown and the mouse has moved to (1, 1).
    const auto shown = [&](int window) {
        menu->showWindow(window);
        moveMouse(1.f, 1.f);
        menu->mouseMove(input());
        return drawn();
    };

    scenes["profiles"] = shown(MainMenuWindow::kProfileList);
    hoverAt(find(kProfileDone), 1.0);
    scenes["profiles hovered"] = drawn();

    scenes["options"] = shown(MainMenuWindow::kOptions);
    hoverAt(find(kModeLabel), 1.0);
    scenes["mode tooltip"] = drawn();
    Engine::getInstance()->workAreaWidth = 640.f;
    hoverAt(find(kWindowed), 1.0);
    scenes["warning"] = drawn();
    Engine::getInstance()->workAreaWidth = 1280.f;

    menu->showWindow(MainMenuWindow::kHelp);
    scenes["help"] = drawn();
    menu->showWindow(MainMenuWindow::kCredits);
    scenes["credits"] = drawn();
    const Textur* copyright = menu->getMenuTextures()[MenuTexture::kCopyright];
    ASSERT_NE(copyright, nullptr);

    menu->showWindow(MainMenuWindow::kProfileList);
    clickId(kFirstSlot + 3);
    scenes["new player"] = drawn();

    const std::string mode = menu->getResolutionLabel();
    const struct Row {
        const char* scene;
        std::string line;  // the start of its line: kind, font and text
        const char* looks; // format and colour (a frame's corner and colours, a picture's colour)
    } rows[] = {
        {"profiles", "text Buttons [Done]", "fmt 5 FFFFC000"},
        {"profiles", "halo Buttons [Done]", "fmt 5 20000000"},
        {"profiles hovered", "text Buttons [Done]", "fmt 5 FF13CB00"},
        {"profiles hovered", "halo Buttons [Done]", "fmt 5 10000000"},
        {"profiles", "text Buttons [Bea]", "fmt 5 FFFF0000"},
        {"profiles", "halo Buttons [Bea]", "fmt 5 20000000"},
        {"profiles", "text Buttons [Anna]", "fmt 5 FFFFC000"},
        {"options", "halo Header [Options]", "fmt 1 20000000"},
        {"options", "text Header [Options]", "fmt 1 FFFFC000"},
        {"options", "halo MainMenu [" + mode + "]", "fmt 5 20000000"},
        {"options", "text MainMenu [" + mode + "]", "fmt 5 FFFFC000"},
        {"options", "halo MainMenu [Music", "fmt 5 20000000"},
        {"options", "text MainMenu [Music", "fmt 5 FFFFC000"},
        {"options", "halo MainMenu [Sound", "fmt 5 20000000"},
        {"options", "text MainMenu [Sound", "fmt 5 FFFFC000"},
        {"mode tooltip", "frame", "corner 20 C4FFFFFF C4FFFFFF"},
        {"mode tooltip", "text Hilfe [Size]", "fmt 15 FF000000"},
        {"warning", "text Hilfe [Too big]", "fmt 15 FFFF0000"},
        {"help", "halo Header [Help]", "fmt 1 20000000"},
        {"help", "text Hilfe [", "fmt 15 FF000000"},
        {"credits", "text Header [Credits]", "fmt 1 FFFFC000"},
        {"credits", "text Dialog [Made here]", "fmt 5 FF000000"},
        {"credits", "text Dialog [Version: 1.0.1]", "fmt 5 FF000000"},
        {"credits", "sprite " + RecordingCanvas::pointerText(copyright), "colour FF000000"},
        {"new player", "text MainMenu [Name:\n", "fmt 5 FFFFC000"},
        // The name field has no halo.
        {"new player", "halo MainMenu [Name:", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.scene) + ": " + r.line);
        EXPECT_EQ(RecordingCanvas::looksOf(scenes[r.scene], r.line), r.looks)
            << testing::PrintToString(scenes[r.scene]);
    }

    // The sizes at 1024 x 768.
    const struct Size {
        int id;
        int w;
        int h;
    } sizes[] = {{kNameField, 230, 57}, {kTutorial, 230, 57},  {kEasy, 230, 57},       {kNormal, 230, 57},
                 {kModeLabel, 230, 57}, {kModeLeft, 57, 57},   {kSoundLabel, 179, 57}, {kMusicLabel, 179, 57},
                 {kWindowed, 179, 57},  {kFullscreen, 179, 57}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.id);
        ASSERT_NE(find(s.id), nullptr);
        EXPECT_EQ(find(s.id)->getRect().width, s.w);
        EXPECT_EQ(find(s.id)->getRect().height, s.h);
    }
}

} // namespace
