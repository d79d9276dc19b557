// The menu as frame driver: the swap with the game screen and who receives input, the states
// that end the game, what the menu keeps while the game runs, the pressed cursor, the music.
#include "frontend/MenuTestSupport.h"

#include "core/MusicPlayer.h"
#include "core/PlayerNotices.h"
#include "gfx/PlayerNoticeBox.h"
#include "gfx/Textur.h"
#include "platform/backend/headless/HeadlessMedia.h"
#include "platform/window/Messages.h"
#include "ui/LoadingScreen.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace menutest;
namespace win = platform::window;

// Drives the menu through window messages and whole frames and checks how it trades places with a
// scripted game screen. Presses go through DInput, so they reach whichever receiver is active. The
// game's calls are logged in script.events, and writing script.state or script.ownCursor steers
// it; drawing is read back as text lines from canvas. Tests reset or clear these logs before they
// count afresh.
class MenuFrameTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        start();
        // The profile has to exist before the menu is built: with an active one the menu opens on
        // its main window, where the start button is.
        addProfile("Anna");
        makeMenu();
    }
    // Sends a full click at (x, y), cut to whole pixels, as main window messages. The move comes
    // first so that the press lands at the new position. No receiver is named, so the result shows
    // who is listening.
    static void sendPress(float x, float y) {
        const auto at = win::packPoint(int(x), int(y));
        DInput::getInstance()->handleMessage(Engine::getInstance()->getMainWindow(), win::msg::MouseMove, 0,
                                             at);
        DInput::getInstance()->handleMessage(Engine::getInstance()->getMainWindow(), win::msg::LeftButtonDown,
                                             1, at);
        DInput::getInstance()->handleMessage(Engine::getInstance()->getMainWindow(), win::msg::LeftButtonUp,
                                             0, at);
    }
    int count(const std::string& event) const {
        return int(std::count(script.events.begin(), script.events.end(), event));
    }
};

// The game ends on state 3 (the game's own way back) and on state 4 (read like 3); either way the
// menu receives input again, and the rebuild shows the main menu.
TEST_F(MenuFrameTest, OnlyTheGameHearsInputUntilItsStateEndsIt) {
    for (int endState : {3, 4}) {
        SCOPED_TRACE(endState);
        // Without the reset the second pass would begin with end state 3 still set and the first
        // pass's events in its counts.
        script = {};
        ASSERT_TRUE(menu->isWindowVisible(MainMenuWindow::kMainMenu));
        GuiElement* startButton = find(MainMenuButton::kStart);
        ASSERT_NE(startButton, nullptr);
        // The position is copied before the press, because the windows and their buttons are gone
        // once the game has started.
        const platform::Vec2 at = centre(startButton);
        sendPress(at.x, at.y);
        ASSERT_TRUE(menu->isInGame());
        EXPECT_EQ(script.alive, 1);
        const auto& active = DInput::getInstance()->getActiveReceivers();
        ASSERT_EQ(active.size(), 1u) << "the menu is no longer an active receiver";

        // This is the second press at this spot. The first one started the game, so a count of one
        // shows that it was not passed on to the new screen as well.
        sendPress(at.x, at.y);
        EXPECT_EQ(count("press"), 1) << "the game gets the press";
        EXPECT_EQ(menu->getWindow(MainMenuWindow::kMainMenu), nullptr) << "the menu has no windows to hit";

        frames(2);
        EXPECT_EQ(count("update"), 2);
        EXPECT_EQ(count("scene"), 2);
        EXPECT_EQ(count("gui"), 2);
        // Setting the state does nothing by itself; the next frame reads it, drops the game and
        // rebuilds the menu.
        script.state = endState;
        frames(1);
        EXPECT_FALSE(menu->isInGame());
        EXPECT_EQ(script.alive, 0);
        EXPECT_EQ(count("detach"), 1);
        EXPECT_TRUE(menu->isWindowVisible(MainMenuWindow::kMainMenu));
        ASSERT_EQ(DInput::getInstance()->getActiveReceivers().size(), 1u);
        EXPECT_EQ(DInput::getInstance()->getActiveReceivers().front(), static_cast<MyControl*>(menu.get()));
        moveMouse(at.x, at.y);
        menu->mouseMove(input());
        // The button is looked up anew, since startButton belonged to the windows from before the
        // game.
        EXPECT_EQ(menu->getHovered(), find(MainMenuButton::kStart)) << "the menu hears the mouse again";
    }
}

TEST_F(MenuFrameTest, ANoticeToThePlayerShowsOverTheMenuAndTakesPressesUntilItsOk) {
    PlayerNotices::getInstance()->tell("test", "Your progress could not be saved");
    frames(1);
    EXPECT_EQ(lines("text Tutorial [Your progress could not be saved]").size(), 1u);
    const platform::Rect ok = playerNoticeBox::okButton(playerNoticeBox::box(1024, 768));
    EXPECT_EQ(lines("text Tutorial [OK] " + std::to_string(ok.left) + " " + std::to_string(ok.top)).size(),
              1u);

    const platform::Vec2 start = centre(find(MainMenuButton::kStart));
    sendPress(start.x, start.y);
    EXPECT_FALSE(menu->isInGame()) << "the notice takes the press";
    sendPress(float(ok.left + ok.right) / 2, float(ok.top + ok.bottom) / 2);
    EXPECT_EQ(PlayerNotices::getInstance()->current(), nullptr);
    // Lines of earlier frames still hold the notice, so they are dropped before its absence is
    // checked.
    canvas->lines.clear();
    frames(1);
    EXPECT_TRUE(lines("text Tutorial [Your progress").empty());
    sendPress(start.x, start.y);
    EXPECT_TRUE(menu->isInGame());
}

TEST_F(MenuFrameTest, WhileTheGameRunsTheMenuKeepsOnlyItsTextsAndTheCursor) {
    // Kept to compare addresses later: the cursor must stay the same object during the game, not
    // be loaded again.
    Textur* cursor = menu->getCursorTexture();
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->getRect(), (platform::Rect{0, 0, 500, 50}));
    ASSERT_EQ(menu->getMenuTextures().size(), 21u);
    menu->startGame();
    EXPECT_TRUE(menu->getMenuTextures().empty());
    EXPECT_EQ(menu->getTexturenManager(), nullptr);
    EXPECT_EQ(menu->getLoadingScreen(), nullptr);
    EXPECT_EQ(menu->getBackground(), nullptr);
    for (int w = 0; w < menu->getWindowCount(); ++w)
        EXPECT_EQ(menu->getWindow(w), nullptr) << w;
    EXPECT_EQ(menu->getCursorTexture(), cursor);
    EXPECT_EQ(menu->getHelpPages()[0], "page 1");
    EXPECT_NE(log("Menu_Log.txt").find("MainMenu::startGame   starte spiel!"), std::string::npos);

    menu->backToMenu();
    EXPECT_EQ(menu->getMenuTextures().size(), 21u);
    ASSERT_NE(menu->getLoadingScreen(), nullptr);
    EXPECT_EQ(menu->getLoadingScreen()->getProgress(), 21) << "21 of its 25 steps";
    EXPECT_TRUE(menu->isWindowVisible(MainMenuWindow::kMainMenu));
}

// Without a game screen to start, the player stays in a whole menu.
TEST_F(MenuFrameTest, AGameThatCannotBeMadeLeavesTheMenuUsable) {
    // An empty pointer from the factory means that no game could be made. The menu must then end
    // up with its 21 textures and exactly one input receiver, neither deaf nor registered twice.
    menu->setGameFactory([] { return std::unique_ptr<MenuGame>(); });
    menu->startGame();
    EXPECT_FALSE(menu->isInGame());
    EXPECT_TRUE(menu->isWindowVisible(MainMenuWindow::kMainMenu));
    EXPECT_EQ(menu->getMenuTextures().size(), 21u);
    ASSERT_EQ(DInput::getInstance()->getActiveReceivers().size(), 1u);
}

// The cursor's ten frames: fully pressed (the leftmost) right after construction, back to rest
// (the rightmost) within 0.1 s, and through the frames again while a button is held.
TEST_F(MenuFrameTest, TheCursorWalksThroughItsFramesWhileAButtonIsHeld) {
    const Textur* cursor = menu->getCursorTexture();
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "sprite %p src ", static_cast<const void*>(cursor));
    // Renders n frames of 0.02 s with the button held or free and returns the left edge of the
    // cursor's source rectangle in each. Clearing the canvas per frame keeps the numbers apart,
    // and std::stoi stops at the space after the first one.
    auto frameLefts = [&](int n, bool held) {
        input()->buttons[0] = held ? 0x80 : 0;
        std::vector<int> lefts;
        for (int i = 0; i < n; ++i) {
            canvas->lines.clear();
            frames(1, 0.02);
            for (const std::string& l : lines(prefix))
                lefts.push_back(std::stoi(l.substr(std::strlen(prefix))));
        }
        return lefts;
    };
    canvas->lines.clear();
    menu->render();
    ASSERT_EQ(lines(prefix).size(), 1u);
    EXPECT_EQ(lines(prefix)[0].substr(std::strlen(prefix), 11), "0 0 50 50 s") << "pressed at first";
    // Each 0.02 s passes two frames of 50 pixels: 0 goes to 100, 200, 300 and 400, then stops at
    // 450, the left edge of the tenth. Held again, the first step lands on 400 and the walk ends
    // at 0. The second call continues from the first, so their order matters.
    EXPECT_EQ(frameLefts(6, false), (std::vector<int>{100, 200, 300, 400, 450, 450}));
    EXPECT_EQ(frameLefts(6, true), (std::vector<int>{400, 300, 200, 100, 0, 0}));

    // While the game draws a tool cursor of its own the menu's is not drawn.
    menu->startGame();
    script.ownCursor = true;
    canvas->lines.clear();
    menu->render();
    EXPECT_TRUE(lines(prefix).empty());
    script.ownCursor = false;
    menu->render();
    EXPECT_EQ(lines(prefix).size(), 1u);
}

TEST_F(MenuFrameTest, TheTrackStartsAgainAtItsEndOnlyWhileTheMusicIsOn) {
    namespace media = platform::media;
    auto opened = [] {
        const auto calls = media::headlessCalls();
        return std::count(calls.begin(), calls.end(), std::string("render Musik\\game.mp3"));
    };
    EXPECT_GE(opened(), 1);

    sound()->musicVolume = 0.f;
    // The log is cleared before the track is made to end, so a restart during the two silent
    // frames would show up as an opening.
    media::clearHeadlessCalls();
    media::completeAllHeadless();
    frames(2);
    EXPECT_EQ(opened(), 0);
    for (const std::string& call : media::headlessCalls())
        EXPECT_EQ(call.rfind("volume", 0), 0u) << "only the options' volume, every frame: " << call;

    // The end reached in silence is not lost: the first frame with the volume up opens the track
    // once.
    sound()->musicVolume = 40.f;
    frames(1);
    EXPECT_EQ(opened(), 1);
}

} // namespace
