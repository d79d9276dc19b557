// The game configuration and the level list: state pictures from their nodes (complete,
// incomplete, without animation), the sounds, a configuration without its parts, the level list
// missing, and the level items built from the list.
#include "GameTestSupport.h"

#include "gfx/Textur.h"

#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

using namespace gametest;

// Starts each test on the map with the fixture's files in place. Tests change or remove those
// files first and call makeGame afterwards, since the configuration is read while the game is
// being made.
class GameConfigTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startOnTheMap();
    }
    /// A game configuration whose "LEVEL" node holds body.
    void writeConfig(const std::string& body, const std::string& rest = "") {
        // Replaces the whole file, so a test gets just the keys it passes in. rest lands inside
        // "GAME" but ahead of "LEVEL", for nodes that are siblings of the level node.
        testsupport::writeFile(work.file("Game/Game.cfg"),
                               "<>\n \t</>\n<GAME>" + rest + "<LEVEL>" + body + "</LEVEL></GAME>\n");
    }
    // One state picture under key, covering 200 x 100 of the sheet. animation is inserted as raw
    // text after "TEXTUR", so an empty string gives a picture without an "ANIMATION" node.
    static std::string picture(const std::string& key, const std::string& animation) {
        return "<" + key +
               "><TEXTUR><FILE> \"Game\\state.png\" </FILE><SIZE> \"0\" \"0\" \"200\" \"100\" </SIZE>" +
               "</TEXTUR>" + animation + "</" + key + ">";
    }
};

TEST_F(GameConfigTest, StatePicturesFromTheirNodes) {
    // An animation has to be whole or absent: with just one of "RECT" and "FRAMES", or with a
    // frame count below 1, no picture is made. In the complete case ten frames of 20 fill the
    // part's width of 200.
    const struct {
        const char* name;
        const char* animation;
        bool made;
        platform::Rect firstFrame;
        int frames;
    } cases[] = {
        {"complete",
         "<ANIMATION><RECT> \"0\" \"0\" \"20\" \"50\" </RECT><FRAMES> \"10\" </FRAMES></ANIMATION>",
         true,
         {0, 0, 20, 50},
         10},
        // Without an animation the picture is one frame over the whole part.
        {"no animation", "", true, {0, 0, 200, 100}, 1},
        {"no frames", "<ANIMATION><RECT> \"0\" \"0\" \"20\" \"50\" </RECT></ANIMATION>", false, {}, 0},
        {"no rect", "<ANIMATION><FRAMES> \"10\" </FRAMES></ANIMATION>", false, {}, 0},
        {"zero frames",
         "<ANIMATION><RECT> \"0\" \"0\" \"20\" \"50\" </RECT><FRAMES> \"0\" </FRAMES></ANIMATION>",
         false,
         {},
         0},
        {"negative frames",
         "<ANIMATION><RECT> \"0\" \"0\" \"20\" \"50\" </RECT><FRAMES> \"-2\" </FRAMES></ANIMATION>",
         false,
         {},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "UNSOLVED" stays valid in every case, which shows that a refused "GOLD" costs its own
        // slot and nothing else. "SILVER" is never written, so its slot must stay null.
        writeConfig(picture("UNSOLVED", "") + picture("GOLD", c.animation));
        // Destroys the previous game before the next is built, so two games never overlap and each
        // pass reads the configuration just written.
        game.reset();
        makeGame();
        EXPECT_NE(game->getStateDetails(levelPicture::kUnsolved), nullptr) << "the others are unaffected";
        TexDetails* gold = game->getStateDetails(levelPicture::kGold);
        EXPECT_EQ(gold != nullptr, c.made);
        if (gold) {
            EXPECT_EQ(gold->firstFrame.left, c.firstFrame.left);
            EXPECT_EQ(gold->firstFrame.right, c.firstFrame.right);
            EXPECT_EQ(gold->firstFrame.bottom, c.firstFrame.bottom);
            EXPECT_EQ(gold->frameCount, c.frames);
            EXPECT_EQ(gold->unused, 1);
            ASSERT_NE(gold->texture, nullptr);
            EXPECT_NE(gameLog().find("Game::CreateTexDetails   GOLD TexDetails erfolgreich erstellt!"),
                      std::string::npos);
        } else {
            EXPECT_NE(gameLog().find("Game::CreateTexDetails   Details unvollst\xE4ndig__"),
                      std::string::npos);
        }
        EXPECT_EQ(game->getStateDetails(levelPicture::kSilver), nullptr)
            << "a missing key leaves its slot empty";
    }
}

TEST_F(GameConfigTest, APictureOfOneFrameNeverDividesByZeroOnTheMap) {
    // "CFG" names the level list; without it there would be no level items to look up. The picture
    // has no animation, so the item ends up with a frame count of 1.
    writeConfig(picture("UNSOLVED", "") + "<CFG> \"Game\\Levels.cfg\" </CFG>");
    makeGame();
    LevelItem* one = item("Level 1");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->frameCount, 1);
    one->hovered = true;
    frames(20);
    // The rectangle must still be the single frame after 20 updates with the item hovered. Its
    // right edge is 199, one short of the part's width of 200, while the bottom is the full 100.
    const platform::Rect r = one->getFrameRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 199);
    EXPECT_EQ(r.bottom, 100);
}

// Every picture size and part rectangle at the int limits: each keeps what lies on its sheet
// (logged), so the windows laid out from them stay within the sheets' sizes.
TEST_F(GameConfigTest, PictureSizesAndPartRectanglesAtTheIntLimitsStayOnTheirSheets) {
    // The patterns use [^<]* so that a match ends at the next tag; a greedy .* could swallow
    // several nodes on one line and leave a single replacement.
    const auto replaceAll = [](std::string text, const std::regex& what, const std::string& with) {
        return std::regex_replace(text, what, with);
    };
    const std::string config = testsupport::readFile(work.file("Game/Game.cfg"));
    // Taken as edges, -1 and 2147483647 lie 2147483648 apart, one more than an int can hold, so a
    // width computed before clipping would overflow. The log shows the clipped result, 0 0 256
    // 128, which is the whole of state.png.
    testsupport::writeFile(work.file("Game/Game.cfg"),
                           replaceAll(config, std::regex("<SIZE>[^<]*</SIZE>"),
                                      "<SIZE> \"-1\" \"0\" \"2147483647\" \"768\" </SIZE>"));
    const std::string parts = testsupport::readFile(work.file("Game/game.prt"));
    testsupport::writeFile(work.file("Game/game.prt"),
                           replaceAll(parts, std::regex("<PART_RECT>[^<]*</PART_RECT>"),
                                      "<PART_RECT> \"0\" \"0\" \"2147483647\" \"2147483647\" </PART_RECT>"));
    makeGame();
    frames(3);
    const std::string texLog = log("Textures_Log.txt");
    EXPECT_NE(
        texLog.find("rectangle -1 0 2147483647 768 of Game\\state.png clipped to the sheet: 0 0 256 128"),
        std::string::npos);
    EXPECT_NE(
        texLog.find("rectangle 0 0 2147483647 2147483647 of game.png clipped to the sheet: 0 0 1024 1024"),
        std::string::npos)
        << texLog.substr(0, 2000);
    std::vector<const GuiElement*> open;
    for (int w = 0; w < gameWindow::kCount; ++w)
        if (const GuiElement* root = game->getWindow(w))
            open.push_back(root);
    // An empty list would let the walk below pass without checking a single element.
    ASSERT_FALSE(open.empty());
    // Walks each window's element tree with an explicit stack, so children are checked as well as
    // roots. The bound of 1024 is the side of the game.png sheet; abs also catches large negative
    // sizes.
    while (!open.empty()) {
        const GuiElement* e = open.back();
        open.pop_back();
        const GuiRect& r = const_cast<GuiElement*>(e)->getRect();
        EXPECT_LE(std::abs(r.width), 1024) << e->getText();
        EXPECT_LE(std::abs(r.height), 1024) << e->getText();
        for (const GuiElement* c : e->getChildren())
            open.push_back(c);
    }
}

TEST_F(GameConfigTest, SoundListsKeepTheirOrderAndSkipWhatDoesNotLoad) {
    // The second list names the same two files in reverse, so the crosswise comparisons prove both
    // the order and that a file named twice yields equal entries. "nichts.wav" does not load and
    // leaves no gap: "loop.wav" moves up to index 1.
    writeConfig("<SOUND> \"Sound\\wind.wav\" \"Sound\\nichts.wav\" \"Sound\\loop.wav\" </SOUND>"
                "<SOUND_LOOP> \"Sound\\loop.wav\" \"Sound\\wind.wav\" </SOUND_LOOP>");
    makeGame();
    ASSERT_EQ(game->getAmbientSounds().size(), 2u);
    ASSERT_EQ(game->getLoopSounds().size(), 2u);
    EXPECT_EQ(game->getAmbientSounds()[0], game->getLoopSounds()[1]);
    EXPECT_EQ(game->getAmbientSounds()[1], game->getLoopSounds()[0]);
    // A level without "CFG": pictures and sounds, no level items, the map all the same.
    EXPECT_TRUE(game->getLevelItems().empty());
    EXPECT_EQ(game->getState(), kLevelSelection);
}

// Without the file the game still reaches the map, with a background but no level items, and only
// logs the loss.
TEST_F(GameConfigTest, AMissingConfigurationLeavesAnEmptyMap) {
    std::filesystem::remove(work.file("Game/Game.cfg"));
    makeGame();
    EXPECT_NE(gameLog().find("Game::loadConfig   Keine Game_config Gefunden!"), std::string::npos);
    EXPECT_EQ(game->getState(), kLevelSelection);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kMap);
    EXPECT_TRUE(game->getLevelItems().empty());
    EXPECT_NE(game->getBackground(), nullptr);
}

// Here the configuration is present but the list it names is not, which is treated more harshly
// than a missing configuration or a level node without "CFG": the game leaves for the menu instead
// of showing an empty map.
TEST_F(GameConfigTest, AMissingLevelListSendsThePlayerBackToTheMenu) {
    std::filesystem::remove(work.file("Game/Levels.cfg"));
    makeGame();
    EXPECT_NE(gameLog().find("Game::loadLevelItems   KEINE LEVELCONFIG GEFUNDEN!!!"), std::string::npos);
    EXPECT_EQ(game->getState(), kBackToMenu);
}

TEST_F(GameConfigTest, DialogDefinitionsComeFromTheListedFiles) {
    makeGame();
    ASSERT_EQ(game->getDialogNodes().size(), 2u);
    // The nodes keep the order of the list. "Dialog1" is also the name under which a profile
    // records the dialog as done.
    EXPECT_EQ(game->getDialogNodes()[0]->getName(), "Dialog1");
    EXPECT_EQ(game->getDialogNodes()[1]->getName(), "Ende");
    EXPECT_NE(gameLog().find("Game::loadConfig   BACKGROUND geladen!"), std::string::npos);
}

TEST_F(GameConfigTest, LevelItemsFromTheListFirstFourForTheTutorial) {
    makeGame();
    ASSERT_EQ(game->getTutorialItems().size(), 4u);
    for (const auto& t : game->getTutorialItems())
        EXPECT_TRUE(t->inTutorialList);
    const auto& main = game->getLevelItems();
    ASSERT_EQ(main.size(), 5u);
    EXPECT_EQ(main[0]->name, "Level 1");
    EXPECT_FALSE(main[0]->inTutorialList);
    // Positions in the list are fractions of the screen: 0.1 of 1024 gives 102.4 and 0.5 of 768
    // gives 384. The scale is 1 at this size.
    EXPECT_FLOAT_EQ(main[0]->position.x, 0.1f * 1024.f);
    EXPECT_FLOAT_EQ(main[0]->position.y, 0.5f * 768.f);
    EXPECT_FLOAT_EQ(main[0]->scale.x, 1.f);
    EXPECT_EQ(main[0]->goalText, "Grow papyrus");
    EXPECT_EQ(main[0]->goalMoney, 50);
    EXPECT_EQ(main[0]->stateTexture, game->getStateDetails(levelPicture::kUnsolved)->texture);
}

TEST_F(GameConfigTest, ANarrowScreenScalesTheItemsButNotTheirPlaces) {
    // The fixture has already started at its usual size, so it is taken down and set up again.
    // Calling GameTest::SetUp by name leaves out startOnTheMap, and the steps that follow prepare
    // the device and profile by hand.
    TearDown();
    GameTest::SetUp();
    start(800, 600);
    profile->addDialogDone("Dialog1");
    makeGame();
    const LevelItem* one = item("Level 1");
    // 800 / 1024 and 600 / 768 are both 0.78125. The places use the same fractions as on the wide
    // screen, 0.1 of 800 and 0.5 of 600, without this factor on top.
    EXPECT_FLOAT_EQ(one->scale.x, 0.78125f);
    EXPECT_FLOAT_EQ(one->scale.y, 0.78125f);
    EXPECT_FLOAT_EQ(one->position.x, 80.f);
    EXPECT_FLOAT_EQ(one->position.y, 300.f);
}

TEST_F(GameConfigTest, TheEasyProfileGetsTenSecondsMoreForEachMedal) {
    // Must be set before makeGame, because the medal times are fixed when the level items are
    // built. With ten seconds added, 100 becomes 110 for gold and 200 becomes 210 for silver.
    profile->schwere = 0;
    makeGame();
    EXPECT_DOUBLE_EQ(item("Level 1")->goldTime, 110.0);
    EXPECT_DOUBLE_EQ(item("Level 1")->silverTime, 210.0);
}

} // namespace
