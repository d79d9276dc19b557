// What the game screen draws through the canvas: nothing at alpha 0, caption colours along the
// hover fade, the goals of the right fence and of the level start panel, the won panel's text
// and the seed buttons' help box near the screen's edges.
#include "GameTestSupport.h"

#include <cstdio>

namespace {

using namespace gametest;

// Each test starts with the map open and checks the lines the canvas recorded as text. The checks
// rest on their form: a leading word such as text, halo, inrect or frame, a caption in brackets,
// then numbers, with the colour last.
class GameHudTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The literal is split because C is a hex digit: in one piece the escape would run on to
        // \xDCC, which does not fit a char.
        texts.push_back({"ZUR\xDC"
                         "CK_BUTTON",
                         "Back"});
        texts.push_back({"GRAS_POPUP", "Papyrus seeds"});
        openTheMap();
    }
    // startLevel alone stops at the paused start window; the click on its OK button sets the level
    // running.
    void runLevel1() {
        game->startLevel(item("Level 1"));
        game->setSelectedItem(item("Level 1"));
        clickId(gameId::kLevelStartOk);
    }
    // The colour is the last eight hex digits: alpha, red, green, blue. On a shorter line size() -
    // 8 wraps round and substr throws std::out_of_range.
    static std::string colourOf(const std::string& line) { return line.substr(line.size() - 8); }
    // rfind from position 0 matches only at the start, so a text prefix does not pick up the halo
    // line of the same caption. Matches keep their drawing order, which lets tests index them.
    static std::vector<std::string> starting(const std::vector<std::string>& all, const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : all)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }
};

TEST_F(GameHudTest, AnElementAtAlphaZeroDrawsNothing) {
    for (int id : {gameId::kMapBack, gameId::kMapShop}) {
        find(id)->setAlpha(0.f);
        EXPECT_TRUE(drawElement(id).empty()) << id;
    }
    runLevel1();
    find(gameId::kPauseButton)->setAlpha(0.f);
    EXPECT_TRUE(drawElement(gameId::kPauseButton).empty());
}

TEST_F(GameHudTest, CaptionColoursRunAlongTheHoverFade) {
    runLevel1();
    // The middle row is the mean of both ends per channel, fraction dropped. For Back, red runs
    // from FF to 13: (255 + 19) / 2 = 137 = 89. Green runs from C0 to CB: 197.5 is cut to C5.
    const struct {
        int id;
        const char* font;
        double t;
        const char* colour;
    } cases[] = {
        {gameId::kMapBack, "text Ingame_Buttons [Back]", 0.0, "FFFFC000"},
        {gameId::kMapBack, "text Ingame_Buttons [Back]", 0.5, "FF89C500"},
        {gameId::kMapBack, "text Ingame_Buttons [Back]", 1.0, "FF13CB00"},
        {gameId::kPauseButton, "text Ingame_Buttons [Menu]", 0.0, "FF4C1900"},
        {gameId::kPauseButton, "text Ingame_Buttons [Menu]", 0.5, "FF2F7200"},
        {gameId::kPauseButton, "text Ingame_Buttons [Menu]", 1.0, "FF13CB00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.t));
        // The two buttons live in different windows, so the right one is shown before the hover is
        // set.
        game->showWindow(c.id == gameId::kMapBack ? gameWindow::kMap : gameWindow::kHud);
        hoverAt(find(c.id), c.t);
        const auto caption = starting(drawElement(c.id), c.font);
        ASSERT_EQ(caption.size(), 1u);
        EXPECT_EQ(colourOf(caption[0]), c.colour);
    }
}

TEST_F(GameHudTest, AnUnclickableElementIsGreyedWithoutAHover) {
    GuiElement* back = find(gameId::kMapBack);
    back->getBehaviour().clickable = false;
    // A hit in the screen's corner leaves the button unhovered, so the grey comes from clickable
    // alone.
    game->mouseHit(0.f, 0.f);
    const auto lines = drawElement(gameId::kMapBack);
    EXPECT_EQ(colourOf(starting(lines, "inrect")[0]), "FF808080");
    EXPECT_EQ(colourOf(starting(lines, "text Ingame_Buttons")[0]), "FF7F7F7F");
}

TEST_F(GameHudTest, GoodsGoalsShowRedUntilReachedAndNeverAboveTheirCount) {
    runLevel1();
    LevelItem* one = item("Level 1");
    one->goalCounts = {5};
    // With 5 wanted, 3 is still open, 5 is reached, and 8 prints as 5/5.
    const struct {
        int collected;
        const char* text;
        const char* colour;
    } cases[] = {{3, "[3/5]", "FFA90101"}, {5, "[5/5]", "FF000000"}, {8, "[5/5]", "FF000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.collected);
        one->goalProgress = {c.collected};
        const auto goal = starting(drawElement(gameId::kFenceRight), std::string("text Ingame ") + c.text);
        ASSERT_EQ(goal.size(), 1u);
        EXPECT_EQ(colourOf(goal[0]), c.colour);
    }
    // The money goal follows the level's money.
    script.money = 10;
    EXPECT_EQ(colourOf(starting(drawElement(gameId::kFenceRight), "text Ingame [50]")[0]), "FFA90101");
    script.money = 50;
    EXPECT_EQ(colourOf(starting(drawElement(gameId::kFenceRight), "text Ingame [50]")[0]), "FF000000");
    one->goalMoney = 0;
    EXPECT_TRUE(starting(drawElement(gameId::kFenceRight), "text Ingame [50]").empty());
}

TEST_F(GameHudTest, TheLevelStartPanelLaysItsGoalBoxes60PixelsApart) {
    LevelItem* one = item("Level 1");
    // The three lists run in parallel by index and need the same length. With the fixture's money
    // goal of 50 they give four boxes.
    one->goalGoods = {"Papyrus", "Mais", "Zuckerrohr"};
    one->goalCounts = {1, 2, 3};
    one->goalProgress = {0, 0, 0};
    game->startLevel(one);
    game->setSelectedItem(one);
    const auto counts = starting(drawElement(gameId::kLevelStartPanel), "text Mini [x");
    ASSERT_EQ(counts.size(), 4u);
    const char* want[] = {"[x1]", "[x2]", "[x3]", "[x50]"};
    std::vector<int> lefts;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NE(counts[i].find(want[i]), std::string::npos) << counts[i];
        int l = 0;
        // A space and the left edge follow the closing bracket, so + 2 lands on the number. The
        // four boxes give 392, 452, 512 and 572.
        std::sscanf(counts[i].substr(counts[i].find(']') + 2).c_str(), "%d", &l);
        lefts.push_back(l);
    }
    // Centred on the panel: two boxes on each side of its middle.
    EXPECT_EQ(lefts[0], 512 - 120);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(lefts[i] - lefts[i - 1], 60);
    // Without a money goal there is no money box.
    one->goalMoney = 0;
    EXPECT_EQ(starting(drawElement(gameId::kLevelStartPanel), "text Mini [x").size(), 3u);
}

TEST_F(GameHudTest, TheWonPanelFormatsItsTextWithTheTimeAndNothingElse) {
    texts.push_back({"BEST_ERG", "%s %n %d:%.2d %x"});
    // SetUp has already opened the map without this text, so the fixture is rebuilt with it. The
    // framework's own TearDown then pairs with the second SetUp.
    TearDown();
    SetUp();
    runLevel1();
    // 125 whole seconds are 2 minutes 5; the fraction is dropped and %.2d pads the 5 to 05.
    script.playedTime = 125.7;
    script.goals = true;
    frames(1);
    const auto text = starting(drawElement(gameId::kWonPanel), "text Normal");
    ASSERT_EQ(text.size(), 1u);
    // "%s", "%n" and "%x" get no value: they print as they stand.
    EXPECT_NE(text[0].find("[%s %n 2:05 %x]"), std::string::npos) << text[0];
}

TEST_F(GameHudTest, TheSeedHelpFlipsAtTheScreensEdges) {
    runLevel1();
    GuiElement* seed = find(gameId::kSeedPapyrus);
    hoverAt(seed, 0.0);
    // The frame is 300 by 100 and starts 50 right of the mouse: 500 gives 550 to 850. At 900 it
    // would end at 1250, past the 1024 wide screen, so it ends at the mouse instead. At y 700 it
    // would reach 800, so it stands above the mouse.
    const struct {
        float x, y;
        const char* frame;
    } cases[] = {
        {500.f, 300.f, "frame 550 300 850 400"},
        {900.f, 300.f, "frame 600 300 900 400"},
        {500.f, 700.f, "frame 550 600 850 700"},
        {900.f, 700.f, "frame 600 600 900 700"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        // Only the pointer moves, with no hit test after it, so the seed from hoverAt stays the
        // hovered element.
        moveMouse(c.x, c.y);
        canvas->lines.clear();
        game->drawHelpPopups(input());
        ASSERT_EQ(lines("frame").size(), 1u);
        EXPECT_EQ(lines("frame")[0].substr(0, std::string(c.frame).size()), c.frame);
        ASSERT_EQ(lines("text Hilfe [Papyrus seeds]").size(), 1u);
    }
    // Over any other element there is no help.
    game->mouseHit(0.f, 0.f);
    canvas->lines.clear();
    game->drawHelpPopups(input());
    EXPECT_TRUE(lines("frame").empty());
}

TEST_F(GameHudTest, TheHudRootNamesThePlayedLevel) {
    runLevel1();
    const auto name = starting(drawElement(gameId::kHudRoot), "text Normal [Level 1]");
    ASSERT_EQ(name.size(), 1u);
    EXPECT_NE(name[0].find("921 0 1024 76"), std::string::npos) << name[0];
}

TEST_F(GameHudTest, TheSceneDrawsTheMapItemsOrTheLevel) {
    canvas->lines.clear();
    game->drawScene();
    // Eight shown items (the fifth main level is hidden) and the locks of the six locked ones.
    EXPECT_EQ(lines("sprite").size(), 14u);
    runLevel1();
    // Cleared after the start, the events show just what drawScene asks of the level.
    script.events.clear();
    canvas->lines.clear();
    game->drawScene();
    EXPECT_TRUE(lines("sprite").empty());
    EXPECT_EQ(script.events, std::vector<std::string>{"draw"});
}

} // namespace

namespace {

using namespace gametest;

// Adds nothing to the fixture: it gives the trophy tests their own suite name with the same setup
// and helpers.
class GameTrophyTest : public GameHudTest {};

TEST_F(GameTrophyTest, TheHudsTrophyFollowsThePlayedTime) {
    runLevel1(); // gold below 100 s, silver below 200 s, bronze below 290 s
    // The limits are exclusive: 100.0 is already silver, and 290.0 gets no trophy, marked by a
    // null source.
    const struct {
        double time;
        const char* source; // the trophy frame's rectangle in the fixture's picture
    } cases[] = {
        {50.0, "src 40 0 60 50"}, {100.0, "src 20 0 40 50"}, {289.0, "src 0 0 20 50"}, {290.0, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        script.playedTime = c.time;
        const auto pictures = starting(drawElement(gameId::kFenceLeft), "inrect");
        // The fence's own picture, then the trophy.
        ASSERT_EQ(pictures.size(), c.source ? 2u : 1u);
        if (c.source) {
            EXPECT_NE(pictures[1].find(c.source), std::string::npos) << pictures[1];
        }
        const auto time = starting(drawElement(gameId::kFenceLeft), "text Ingame [Time:");
        ASSERT_EQ(time.size(), 1u);
    }
    script.playedTime = 125.0;
    EXPECT_EQ(starting(drawElement(gameId::kFenceLeft), "text Ingame [Time:\n 2:05 min]").size(), 1u);
}

TEST_F(GameTrophyTest, TheWonTextMovesAsideForTheTrophy) {
    texts.push_back({"BEST_ERG", "Time %d:%.2d"});
    runLevel1();
    script.goals = true;
    frames(1);
    // At 50 s the gold trophy moves the text to 282 + 184 = 466; at 400 s there is no trophy and
    // it starts at 282 + 92 = 374.
    const struct {
        double time;
        int left;
    } cases[] = {{50.0, 282 + int(0.4 * 460)}, {400.0, 282 + int(0.2 * 460)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        script.playedTime = c.time;
        const auto text = starting(drawElement(gameId::kWonPanel), "text Normal [Time");
        ASSERT_EQ(text.size(), 1u);
        int l = 0;
        std::sscanf(text[0].substr(text[0].find(']') + 2).c_str(), "%d", &l);
        EXPECT_EQ(l, c.left);
    }
}

} // namespace
