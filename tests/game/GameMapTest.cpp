// The selection map: which items the unlock pass shows and makes playable, hovering the items,
// the tooltip's text and box, medals and the points of wins, and the saved game in the profile.
#include "GameTestSupport.h"

#include "gfx/Textur.h"

#include <cstdio>

namespace {

using namespace gametest;

// Each test starts with the map open, as SetUp() runs the base fixture first and then
// openTheMap(). Tests mostly write straight into the LevelItem fields or the profile's savegame,
// run the pass or screen under test, and read back the flags, the recorded canvas lines or the
// saved file. Destroying game saves, so the order of game.reset(), writing a savegame and
// makeGame() matters throughout.
class GameMapTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        openTheMap();
    }
    // Flags of the main items in list order. The tutorial items live in a list of their own and
    // are not included.
    std::vector<bool> visible() const {
        std::vector<bool> v;
        for (const auto& i : game->getLevelItems())
            v.push_back(i->visible);
        return v;
    }
    // Same order as visible(), so an index means the same item in both vectors.
    std::vector<int> playable() const {
        std::vector<int> v;
        for (const auto& i : game->getLevelItems())
            v.push_back(i->playable);
        return v;
    }
    /// Hovers the item (twice, so the tooltip timer runs) and lets time pass.
    void hover(LevelItem* i, float dx, float dy, double seconds) {
        // The offset counts from the item's position. Callers pass 5, because an offset of 0 in x
        // lies on the edge and misses the item.
        moveMouse(i->position.x + dx, i->position.y + dy);
        game->mouseMove(input());
        game->mouseMove(input());
        // At 0.05 seconds a frame, the cast drops a fraction and the extra frame makes up for it:
        // 0.9 gives 18 + 1 = 19 frames, or 0.95 seconds.
        frames(int(seconds / 0.05) + 1);
    }
    // Draws the tooltip afresh and returns its first line in the "Mini" font, or an empty string
    // when no tooltip text was drawn. Clearing the canvas first keeps text of earlier frames out
    // of the result, but also discards lines the caller may still want.
    std::string tooltipText() {
        canvas->lines.clear();
        game->drawLevelTooltip();
        const auto texts = lines("text Mini");
        return texts.empty() ? "" : texts[0];
    }
};

TEST_F(GameMapTest, WithNothingWonTheFirstItemPlaysAndFourShow) {
    EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(playable(), (std::vector<int>{1, 0, 0, 0, 0}));
    // The tutorial items have their own chain: the first is open from the start whatever the main
    // items say, and the second is locked but still shown.
    EXPECT_EQ(game->getTutorialItems()[0]->playable, 1);
    EXPECT_EQ(game->getTutorialItems()[1]->playable, 0);
    for (const auto& t : game->getTutorialItems())
        EXPECT_TRUE(t->visible);
}

TEST_F(GameMapTest, AWonItemStaysPlayableAndOpensTheNext) {
    item("Level 1")->bestTime = 0.0; // exactly 0 counts as played
    item("Level 2")->bestTime = 80.0;
    game->updateUnlocks(true);
    // With nothing won the fifth item was the hidden one. Two wins bring it into view.
    EXPECT_EQ(visible(), (std::vector<bool>{true, true, true, true, true}));
    EXPECT_EQ(playable(), (std::vector<int>{1, 0, 1, 0, 0}));
    EXPECT_TRUE(profile->isUnlocked("Palme"));
    // The next item's prerequisites fail: the shop tutorial is asked for (refused: tutorial off).
    item("Level 2")->bestTime = -1.0;
    // A bestTime of -1 means never won. The pass works from the current times and can take back
    // what an earlier pass gave: Level 3 goes from 1 to 0 here.
    game->updateUnlocks(true);
    EXPECT_EQ(playable(), (std::vector<int>{1, 1, 0, 0, 0}));
}

TEST_F(GameMapTest, HoveringPicksTheItemUnderTheMouse) {
    LevelItem* one = item("Level 1");
    moveMouse(one->position.x + 5.f, one->position.y + 5.f);
    game->mouseMove(input());
    EXPECT_EQ(game->getSelectedItem(), one);
    EXPECT_TRUE(one->hovered);
    EXPECT_FALSE(game->isItemHovered()) << "the first move only selects";
    // The mouse has not moved since the last call. The second call finds the same item already
    // selected, and that turns the selection into a hover.
    game->mouseMove(input());
    EXPECT_TRUE(game->isItemHovered());
    // On the left edge the item is not hit.
    moveMouse(one->position.x, one->position.y + 5.f);
    game->mouseMove(input());
    // Leaving the item drops the selection and the item's own hovered flag together, and the timer
    // stands at 0 for the next hover.
    EXPECT_EQ(game->getSelectedItem(), nullptr);
    EXPECT_FALSE(one->hovered);
    EXPECT_EQ(game->getHoverTimer(), 0.0);
    // A locked item is selected but runs no tooltip timer.
    LevelItem* two = item("Level 2");
    moveMouse(two->position.x + 5.f, two->position.y + 5.f);
    // The same two calls that made Level 1 count as hovered, so the different outcome comes from
    // the item being locked.
    game->mouseMove(input());
    game->mouseMove(input());
    EXPECT_EQ(game->getSelectedItem(), two);
    EXPECT_FALSE(game->isItemHovered());
}

TEST_F(GameMapTest, TheTooltipShowsTheBestTimeAfterOneSecond) {
    LevelItem* one = item("Level 1");
    one->bestTime = 83.5;
    hover(one, 5.f, 5.f, 0.9);
    // 19 frames of 0.05 seconds make 0.95, just short of the second. The four frames that follow
    // bring it to 1.15.
    EXPECT_EQ(tooltipText(), "");
    frames(4);
    // 83.5 seconds read as 1:23: whole minutes, then the remaining seconds with the fraction
    // dropped.
    EXPECT_NE(tooltipText().find("[Best: 1:23]"), std::string::npos) << tooltipText();
    // A time of 0 counts as played for the unlock pass, yet the tooltip words it as not played.
    // The hover is still running, so the new text appears without another mouse move.
    one->bestTime = 0.0;
    EXPECT_NE(tooltipText().find("[Best: not played]"), std::string::npos);
}

TEST_F(GameMapTest, TheTooltipBoxStaysOnTheScreen) {
    // Measured without device fonts: 8 pixels a character, 16 a line.
    const struct {
        const char* name;
        float x, y;
        // Left, top, right, bottom. The wider text sets the width: 128 + 40 = 168, with a height
        // of 100. Normally the box starts at the mouse's x and 60 below it. At the right edge it
        // goes to the left of the mouse, 1000 - 1 - 168 = 831, and at the bottom edge it ends 15
        // above the mouse, 700 - 15 = 685.
        const char* frame;
    } cases[] = {
        // "Best: not played" is 16 characters: 128 pixels; the name "Level 1" 56.
        {"free", 300.f, 200.f, "frame 300 260 468 360"},
        {"right edge", 1000.f, 200.f, "frame 831 260 999 360"},
        {"bottom edge", 300.f, 700.f, "frame 300 585 468 685"},
    };
    LevelItem* one = item("Level 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // hover() adds 5 to both coordinates, so the mouse lands exactly on c.x, c.y and the
        // expected frames can be worked out from those.
        one->position = {c.x - 5.f, c.y - 5.f};
        hover(one, 5.f, 5.f, 1.2);
        canvas->lines.clear();
        game->drawLevelTooltip();
        ASSERT_FALSE(lines("frame").empty());
        // Just the start of the line is compared, so whatever the canvas records after the four
        // coordinates doesn't matter.
        EXPECT_EQ(lines("frame")[0].substr(0, std::string(c.frame).size()), c.frame);
    }
}

TEST_F(GameMapTest, AFailedPrerequisiteMakesTheTooltipTallerAndNamesIt) {
    LevelItem* two = item("Level 2");
    // A locked item runs no tooltip timer. Level 2 is forced open here without its prerequisites
    // being met, which is the state the taller tooltip describes.
    two->playable = 1;
    hover(two, 5.f, 5.f, 1.2);
    canvas->lines.clear();
    game->drawLevelTooltip();
    ASSERT_FALSE(lines("frame").empty());
    int l, t, r, b;
    // All four numbers must be read before the height is worked out, since the variables start
    // uninitialised.
    ASSERT_EQ(std::sscanf(lines("frame")[0].c_str(), "frame %d %d %d %d", &l, &t, &r, &b), 4);
    // 50 more than the 100 of the ordinary box, the room for the prerequisite.
    EXPECT_EQ(b - t, 150);
    EXPECT_NE(tooltipText().find("Dromedary farm at level 2"), std::string::npos);
}

// ---- medals and points -----------------------------------------------------------------------------

TEST_F(GameMapTest, MedalThresholdsAreStrict) {
    LevelItem* one = item("Level 1"); // gold 100, silver 200
    const struct {
        // Seconds on either side of each limit. Reaching a limit already costs the medal: 99.9 is
        // gold but 100.0 silver, 200.0 is copper, and from 290.0 on the level is merely solved.
        double best;
        int picture;
    } cases[] = {{99.9, levelPicture::kGold},    {100.0, levelPicture::kSilver},
                 {199.0, levelPicture::kSilver}, {200.0, levelPicture::kCopper},
                 {289.9, levelPicture::kCopper}, {290.0, levelPicture::kSolved}};
    // Each picture its own texture so the slot shows.
    std::vector<std::unique_ptr<Textur>> marks;
    for (int p = 0; p < levelPicture::kCount; ++p) {
        marks.push_back(std::make_unique<Textur>());
        // The details take a raw pointer while marks keeps ownership. Distinct addresses let the
        // comparison below tell which picture updateMedal() chose.
        game->getStateDetails(p)->texture = marks.back().get();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.best);
        one->bestTime = c.best;
        game->updateMedal(one);
        EXPECT_EQ(one->stateTexture, marks[std::size_t(c.picture)].get());
    }
    // marks is destroyed when the test body ends, before the fixture tears down the game, so the
    // details must let go of its textures first.
    for (int p = 0; p < levelPicture::kCount; ++p)
        game->getStateDetails(p)->texture = nullptr;
}

TEST_F(GameMapTest, WinsPayByTheBestTimeDividedByTheFinishCount) {
    const struct {
        const char* name;
        double best;
        // Points for the first, second and third win. The medal sets the base (gold 700, silver
        // 550, copper 400, solved 200), which is divided by the finish count as an integer: 700 /
        // 3 gives 233 and 200 / 3 gives 66. A tutorial pays its 700 for the first win and nothing
        // afterwards.
        std::vector<int> pays;
    } cases[] = {
        {"Level 1", 50.0, {700, 350, 233}},     {"Level 1", 150.0, {550, 275, 183}},
        {"Level 1", 250.0, {400, 200, 133}},    {"Level 1", 300.0, {200, 100, 66}},
        {"Tutorial Part 1", 10.0, {700, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.best));
        LevelItem* i = item(c.name);
        // Four cases share Level 1, so the count of the previous case has to be wiped before the
        // divisor starts at 1 again.
        i->finishCount = 0;
        i->bestTime = c.best;
        for (int pay : c.pays) {
            // Points add up over all cases, so the gain is measured and not the total.
            const int before = game->getPoints();
            // Counted before addScore(), which divides by it: the first win must see 1, not 0.
            i->finishCount += 1;
            game->addScore(i);
            EXPECT_EQ(game->getPoints() - before, pay);
        }
    }
}

TEST_F(GameMapTest, ALevelCountsAsCompletedOnceWon) {
    // Level numbers count from 1, and 0 is completed even with nothing won. Negative numbers are
    // not.
    EXPECT_TRUE(game->isLevelCompleted(0));
    EXPECT_FALSE(game->isLevelCompleted(1));
    EXPECT_FALSE(game->isLevelCompleted(-1));
    game->getLevelItems()[2]->bestTime = 1.0;
    // Number 3 looks at index 2 of the main items, the one just given a time.
    EXPECT_TRUE(game->isLevelCompleted(3));
    game->getLevelItems()[4]->bestTime = 1.0;
    EXPECT_TRUE(game->isLevelCompleted(5));
    // One past the five main items: the answer is false, not a read beyond the list.
    EXPECT_FALSE(game->isLevelCompleted(6));
}

// ---- the saved game --------------------------------------------------------------------------------

TEST_F(GameMapTest, TheSavedGameHoldsEveryItemAndThePoints) {
    item("Level 1")->bestTime = 83.5;
    item("Level 1")->finishCount = 2;
    game->setPoints(1234);
    game->saveGame();
    // The caller owns the tree it gets back. list below points into it and is valid only as long
    // as sg is.
    std::unique_ptr<Node> sg = ProfilManager::getInstance()->loadSavegame(0);
    ASSERT_NE(sg, nullptr);
    const Node* list = sg->getChild(0, "LEVEL");
    ASSERT_NE(list, nullptr);
    // Four tutorial items and five main ones, all written whether won or not.
    ASSERT_EQ(list->countChildren(), 9);
    EXPECT_EQ(list->getChild(0, "")->getName(), "Tutorial Part 1");
    // The tutorials are written first and take indexes 0 to 3, so the main items begin at 4.
    EXPECT_EQ(list->getChild(4, "")->getName(), "Level 1");
    EXPECT_EQ(list->getChild(4, "")->getChild(0, "ZEIT")->getText(0, ""), "83.500000");
    EXPECT_EQ(list->getChild(4, "")->getChild(0, "ANZ")->getText(0, ""), "2");
    // An item never won is stored with its -1, so it reads back as unplayed.
    EXPECT_EQ(list->getChild(5, "")->getChild(0, "ZEIT")->getText(0, ""), "-1.000000");
    EXPECT_EQ(list->getChild(5, "")->getChild(0, "ANZ")->getText(0, ""), "0");
    // No level was running when the game was saved.
    EXPECT_EQ(sg->getChild(0, "ACTIVE_LEVEL"), nullptr);
    EXPECT_EQ(profile->guthaben, 1234);
}

TEST_F(GameMapTest, TheSavedGameIsReadBackWhenTheScreenOpensAgain) {
    item("Level 1")->bestTime = 83.5;
    item("Level 1")->finishCount = 2;
    item("Tutorial Part 2")->bestTime = 40.0;
    game->setPoints(777);
    // Closing the screen is what saves here; there is no explicit saveGame().
    game.reset();
    makeGame();
    EXPECT_DOUBLE_EQ(item("Level 1")->bestTime, 83.5);
    EXPECT_EQ(item("Level 1")->finishCount, 2);
    // The medal follows from the loaded time: 83.5 is below Level 1's gold limit of 100.
    EXPECT_EQ(item("Level 1")->stateTexture, game->getStateDetails(levelPicture::kGold)->texture);
    EXPECT_DOUBLE_EQ(item("Level 2")->bestTime, -1.0);
    // Level 2 has no win of its own. It is open because the unlock pass ran after Level 1's time
    // had been loaded.
    EXPECT_EQ(item("Level 2")->playable, 1);
    EXPECT_DOUBLE_EQ(item("Tutorial Part 2")->bestTime, 40.0);
    EXPECT_EQ(game->getPoints(), 777);
}

TEST_F(GameMapTest, SavedChildrenApplyInOrderTheLaterWinning) {
    const std::string savegame = "<SAVEGAME><LEVEL>"
                                 "<Level 1><ZEIT> \"120.0\" </ZEIT><ANZ> \"1\" </ANZ></Level 1>"
                                 "<Level 1><ZEIT> \"90.0\" </ZEIT><ANZ> \"4\" </ANZ></Level 1>"
                                 "<Level 3><ZEIT> \"0\" </ZEIT></Level 3>"
                                 "<Level 4><ANZ> \"3\" </ANZ></Level 4>"
                                 "<Unbekannt><ZEIT> \"5\" </ZEIT></Unbekannt>"
                                 "</LEVEL></SAVEGAME>";
    // The old screen must go first: it saves on closing and would overwrite the savegame put
    // together below.
    game.reset();
    profile->savegame = Node::parse("<>\n \t</>\n" + savegame + "\n");
    ProfilManager::getInstance()->save();
    profile->savegame.reset(); // reading takes the file's copy, not the one in memory
    makeGame();
    EXPECT_DOUBLE_EQ(item("Level 1")->bestTime, 90.0);
    EXPECT_EQ(item("Level 1")->finishCount, 4);
    EXPECT_DOUBLE_EQ(item("Level 3")->bestTime, -1.0) << "a time of 0 is not applied";
    // Time and count are applied separately. An entry with just a count sets the count and leaves
    // the time at -1.
    EXPECT_DOUBLE_EQ(item("Level 4")->bestTime, -1.0);
    EXPECT_EQ(item("Level 4")->finishCount, 3);
}

TEST_F(GameMapTest, ALevelRunningAtTheEndIsSavedAndResumedAndDroppedAfterwards) {
    // The name the scripted level writes into "ACTIVE_LEVEL", by which the map finds its item
    // again.
    script.savedName = "Level 1";
    // Starting alone leaves the level behind its start window. The item is selected and the OK
    // click sets it running.
    game->startLevel(item("Level 1"));
    game->setSelectedItem(item("Level 1"));
    clickId(gameId::kLevelStartOk);
    game.reset(); // leaving the game in the middle of the level
    std::unique_ptr<Node> sg = ProfilManager::getInstance()->loadSavegame(0);
    ASSERT_NE(sg->getChild(0, "ACTIVE_LEVEL"), nullptr);

    makeGame();
    EXPECT_NE(gameLog().find("Game::loadLevelItems   Savegame gefunden, Spiel wird geladen...."),
              std::string::npos);
    ASSERT_NE(game->getLevel(), nullptr);
    EXPECT_EQ(lastLevel->item, item("Level 1"));
    EXPECT_EQ(script.restored, std::vector<std::string>{"Level 1"});
    // A resumed level doesn't run at once: it waits, paused, behind the start window until the
    // player confirms.
    EXPECT_EQ(game->getState(), kLevelPaused);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kLevelStart);

    // Finished, the level leaves no "ACTIVE_LEVEL" behind.
    clickId(gameId::kLevelStartOk);
    // The next frame then ends the level as lost, which brings up the window whose OK is clicked
    // below.
    script.canContinue = false;
    frames(1);
    clickId(gameId::kLostOk);
    // Nothing saves explicitly in this test, so the file must already have been rewritten by the
    // time the lost window is confirmed.
    sg = ProfilManager::getInstance()->loadSavegame(0);
    EXPECT_EQ(sg->getChild(0, "ACTIVE_LEVEL"), nullptr);
}

TEST_F(GameMapTest, ASavedLevelResumesOnTheLastMainItemOfItsNameElseOnTheTutorial) {
    game.reset();
    auto entry = [](const std::string& name, const char* x) {
        return "<" + name + "> <POSITION> \"" + x + "\" \"0.1\" </POSITION> </" + name + ">\n";
    };
    // The first four entries become the tutorial items and the rest the main ones, whatever their
    // names. The main list is therefore Level 3, Tutorial Part 1, Level 3.
    testsupport::writeFile(work.file("Game/Levels.cfg"),
                           "<>\n \t</>\n<LEVELS>\n<LEVEL>\n" + entry("Tutorial Part 1", "0.1") +
                               entry("Tutorial Part 2", "0.2") + entry("Tutorial Part 3", "0.3") +
                               entry("Tutorial Part 4", "0.4") + entry("Level 3", "0.5") +
                               entry("Tutorial Part 1", "0.6") + entry("Level 3", "0.7") +
                               "</LEVEL>\n<BG> </BG>\n</LEVELS>\n");
    const struct {
        const char* name;
        bool tutorial;
        // Index within the list chosen by tutorial. "Level 3" stands at 0 and 2 and the last one
        // wins. "Tutorial Part 1" is in both lists and the main one is preferred. "Tutorial Part
        // 2" exists just as a tutorial.
        int index;
    } cases[] = {{"Level 3", false, 2}, {"Tutorial Part 1", false, 1}, {"Tutorial Part 2", true, 1}};
    for (const auto& c : cases) {
        profile->savegame =
            Node::parse(std::string("<>\n \t</>\n<SAVEGAME><LEVEL></LEVEL><ACTIVE_LEVEL><NAME> \"") + c.name +
                        "\" </NAME></ACTIVE_LEVEL></SAVEGAME>\n");
        ProfilManager::getInstance()->save();
        // Cleared so that the check below proves this round created a level, not an earlier one.
        lastLevel = nullptr;
        makeGame();
        const auto& list = c.tutorial ? game->getTutorialItems() : game->getLevelItems();
        ASSERT_NE(lastLevel, nullptr) << c.name;
        EXPECT_EQ(lastLevel->item, list[std::size_t(c.index)].get()) << c.name;
        EXPECT_EQ(game->getSelectedItem(), list[std::size_t(c.index)].get()) << c.name;
        // Closing saves, so it has to happen before the next round puts its own savegame into the
        // profile.
        game.reset();
    }
}

TEST_F(GameMapTest, ASavedLevelThatNoLongerExistsIsNotResumedButKept) {
    game.reset();
    profile->savegame =
        Node::parse("<>\n \t</>\n<SAVEGAME><LEVEL></LEVEL><ACTIVE_LEVEL><NAME> \"Weg\" </NAME>"
                    "</ACTIVE_LEVEL></SAVEGAME>\n");
    ProfilManager::getInstance()->save();
    makeGame();
    // The message is logged although no item is called "Weg", so it doesn't prove that a level was
    // resumed.
    EXPECT_NE(gameLog().find("Savegame gefunden"), std::string::npos);
    EXPECT_EQ(game->getLevel(), nullptr);
    EXPECT_EQ(game->getState(), kLevelSelection);
    // Nothing is running, so the save carries the unmatched entry over instead of dropping it.
    game->saveGame();
    std::unique_ptr<Node> sg = ProfilManager::getInstance()->loadSavegame(0);
    const Node* active = sg->getChild(0, "ACTIVE_LEVEL");
    ASSERT_NE(active, nullptr) << "a level list that has it again resumes it";
    EXPECT_EQ(active->getChild(0, "NAME")->getText(0, ""), "Weg");

    // A level that runs when the screen closes takes its place.
    script.savedName = "Level 1";
    game->startLevel(item("Level 1"));
    game->saveGame();
    sg = ProfilManager::getInstance()->loadSavegame(0);
    // Fetched again because assigning sg has destroyed the tree the old pointer led into.
    active = sg->getChild(0, "ACTIVE_LEVEL");
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->getChild(0, "NAME")->getText(0, ""), "Level 1");
}

TEST_F(GameMapTest, ADamagedLevelListKeepsEveryStoredResultAndTheRunningLevel) {
    const std::string good = testsupport::readFile(work.file("Game/Levels.cfg"));
    const std::string head = "<>\n \t</>\n";
    std::string noise;
    for (int i = 0; i < 3000; ++i)
        noise.push_back(char(platform::crtRand() & 0xFF));
    std::string nul = good;
    // Overwrites one byte in place, so the list keeps its length and everything after the NUL is
    // still written.
    nul[good.size() / 2] = '\0';
    const struct {
        const char* what;
        std::string list;
    } cases[] = {
        {"whole", good},
        {"random bytes after a good head", head + noise},
        {"cut at a quarter", good.substr(0, good.size() / 4)},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"cut at three quarters", good.substr(0, good.size() * 3 / 4)},
        {"a NUL in the middle", nul},
        {"two roots", good + "\n<LEVELS><LEVEL><Neu> </Neu></LEVEL></LEVELS>\n"},
        {"only a head", head},
    };
    // Every level of the list and one it no longer has; the running level is in the list.
    const std::vector<std::string> names = {
        "Tutorial Part 1", "Tutorial Part 2", "Tutorial Part 3", "Tutorial Part 4", "Level 1",
        "Level 2",         "Level 3",         "Level 4",         "Level 5",         "Alt"};
    std::string stored = "<>\n \t</>\n<SAVEGAME><LEVEL>";
    // Each name gets its own values, 50.5 seconds and 1 win for the first up to 59.5 and 10 for
    // the last, so results swapped between items would show.
    for (std::size_t i = 0; i < names.size(); ++i)
        stored += "<" + names[i] + "><ZEIT> \"" + std::to_string(50 + i) + ".500000\" </ZEIT><ANZ> \"" +
                  std::to_string(i + 1) + "\" </ANZ></" + names[i] + ">";
    stored += "</LEVEL><ACTIVE_LEVEL><NAME> \"Level 3\" </NAME></ACTIVE_LEVEL></SAVEGAME>\n";
    script.savedName = "Level 3"; // what the resumed level saves again

    for (const auto& c : cases) {
        // On later rounds this is a no-op, as the round has already closed its screen. In the
        // first it keeps SetUp()'s screen from saving over the test data.
        game.reset();
        testsupport::writeFile(work.file("Game/Levels.cfg"), c.list);
        profile->savegame = Node::parse(stored);
        ProfilManager::getInstance()->save();
        makeGame();
        // Gives a resumed level, or a screen that found no usable list, two frames to act before
        // the closing save.
        frames(2);
        game.reset(); // the player leaves the map: the screen saves

        std::unique_ptr<Node> sg = ProfilManager::getInstance()->loadSavegame(0);
        ASSERT_NE(sg, nullptr) << c.what;
        const Node* list = sg->getChild(0, "LEVEL");
        ASSERT_NE(list, nullptr) << c.what;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Looked up by name, because a damaged list may change which results belong to items
            // and so their order in the file.
            const Node* result = list->getChild(0, names[i]);
            ASSERT_NE(result, nullptr) << c.what << ": " << names[i];
            EXPECT_EQ(result->getChild(0, "ZEIT")->getText(0, ""), std::to_string(50 + i) + ".500000")
                << c.what << ": " << names[i];
            EXPECT_EQ(result->getChild(0, "ANZ")->getInt(0, 0), int(i + 1)) << c.what << ": " << names[i];
        }
        // Must hold on both paths: a resumed level saves its name again through script.savedName,
        // and one that could not be resumed has its entry kept.
        const Node* active = sg->getChild(0, "ACTIVE_LEVEL");
        ASSERT_NE(active, nullptr) << c.what;
        EXPECT_EQ(active->getChild(0, "NAME")->getText(0, ""), "Level 3") << c.what;
    }
}

TEST_F(GameMapTest, AScreenThatNeverReadTheSavedGameKeepsItWhole) {
    game.reset();
    profile->savegame = Node::parse("<>\n \t</>\n<SAVEGAME><LEVEL><Level 1><ZEIT> \"83.5\" </ZEIT>"
                                    "<ANZ> \"2\" </ANZ></Level 1></LEVEL><ACTIVE_LEVEL><NAME> \"Level 1\" "
                                    "</NAME></ACTIVE_LEVEL></SAVEGAME>\n");
    ProfilManager::getInstance()->save();
    // Removed after the savegame was written and before the screen opens, so the screen finds
    // results but no items to apply them to.
    std::filesystem::remove(work.file("Game/Levels.cfg"));
    makeGame();
    ASSERT_EQ(game->getState(), kBackToMenu) << "no level list";
    // Points are still saved in this state. The test needs both: the new points stored and the old
    // results untouched.
    game->setPoints(42);
    game.reset(); // the screen closes and saves
    std::unique_ptr<Node> sg = ProfilManager::getInstance()->loadSavegame(0);
    ASSERT_NE(sg, nullptr);
    EXPECT_NE(sg->getChild(0, "ACTIVE_LEVEL"), nullptr) << "the level was never resumed";
    ASSERT_NE(sg->getChild(0, "LEVEL")->getChild(0, "Level 1"), nullptr);
    EXPECT_EQ(sg->getChild(0, "LEVEL")->getChild(0, "Level 1")->getChild(0, "ANZ")->getInt(0, 0), 2);
    EXPECT_EQ(profile->guthaben, 42);
}

} // namespace
