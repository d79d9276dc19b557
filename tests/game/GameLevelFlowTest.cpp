// Starting, restarting, leaving and finishing levels: prerequisites with their message, the
// finish bookkeeping (finish count, best time, medal, points, sound, story, unlocks, save), the
// seed buttons a level forbids, the story dialogs and the loading screen.
#include "GameTestSupport.h"

#include "core/DSound.h"
#include "gfx/Textur.h"
#include "ui/Background.h"
#include "ui/Dialog.h"
#include "ui/LoadingScreen.h"

#include <algorithm>
#include <limits>

namespace {

using namespace gametest;

class GameLevelFlowTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        openTheMap();
    }
    /// Starts the item as the selected one and confirms its start window.
    void startAndConfirm(const std::string& name) {
        game->startLevel(item(name));
        game->setSelectedItem(item(name));
        clickId(gameId::kLevelStartOk);
    }
    /// Starts and confirms the item and plays one frame with its goals reached at the played time.
    void startAndWin(const std::string& name, double time) {
        startAndConfirm(name);
        script.playedTime = time;
        script.goals = true;
        frames(1);
    }
    /// Starts the item, confirms the start and lets it run to the won (or lost) window.
    void play(const std::string& name, double time, bool won) {
        startAndConfirm(name);
        ASSERT_NE(game->getLevel(), nullptr);
        script.playedTime = time;
        script.goals = won;
        script.canContinue = won;
        frames(1);
        clickId(won ? gameId::kWonOk : gameId::kLostOk);
        script.goals = false;
        script.canContinue = true;
    }
    /// The saved ZEIT and ANZ of an item as the profile file holds them.
    std::pair<std::string, std::string> saved(const std::string& name) {
        std::unique_ptr<Node> sg = ProfilManager::getInstance()->loadSavegame(0);
        const Node* n = sg ? sg->getChild(0, "LEVEL")->getChild(0, name) : nullptr;
        if (!n)
            return {};
        return {n->getChild(0, "ZEIT")->getText(0, ""), n->getChild(0, "ANZ")->getText(0, "")};
    }
};

TEST_F(GameLevelFlowTest, APrerequisiteNotHeldStopsTheStartWithItsMessage) {
    // "Level 2" needs "Kamelfarm" at level 2; the profile holds it at level 1.
    profile->addUpgrade("Kamelfarm");
    LevelItem* two = item("Level 2");
    EXPECT_FALSE(game->checkPrerequisites(two));
    EXPECT_EQ(game->getPrerequisiteText(), "\n\nYou need Dromedary farm at level 2 (100% sure)");
    EXPECT_EQ(game->getMissingBuilding(), "Kamelfarm");
    game->startLevel(two);
    EXPECT_EQ(game->getLevel(), nullptr);
    EXPECT_EQ(game->getState(), kLevelSelection);
    profile->addUpgrade("Kamelfarm");
    EXPECT_TRUE(game->checkPrerequisites(two));
    EXPECT_EQ(game->getPrerequisiteText(), "");
    EXPECT_EQ(game->getMissingBuilding(), "");
}

TEST_F(GameLevelFlowTest, ARequirementsSiteIsTestedAfterItAndReportedByItsOwnName) {
    const struct {
        const char* buildings;
        bool ok;
        const char* missing;
        const char* text;
    } cases[] = {
        {"", true, "", ""},
        {"<Lager> \"1\" \"1\" </Lager>", true, "", ""},
        {"<Lager> \"1\" \"1\" <M\xFChle> \"0\" \"3\" </M\xFChle> </Lager>", false, "M\xFChle",
         "M\xFChle at level 3"},
        {"<Lager> \"1\" \"4\" <Sackn\xE4her> \"0\" \"3\" </Sackn\xE4her> </Lager>", false, "Lager",
         "Lager at level 4"},
        {"<Sackn\xE4her> \"1\" \"1\" </Sackn\xE4her> <Kamelfarm> \"1\" \"1\" </Kamelfarm>", false,
         "Sackn\xE4her", "Bag-sewer at level 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buildings);
        LevelItem it(0.f, 0.f);
        it.levelNode =
            Node::parse(std::string("<>\n \t</>\n<L><BUILDINGS>") + c.buildings + "</BUILDINGS></L>\n");
        EXPECT_EQ(game->checkPrerequisites(&it), c.ok);
        EXPECT_EQ(game->getMissingBuilding(), c.missing);
        EXPECT_NE(game->getPrerequisiteText().find(c.text), std::string::npos) << game->getPrerequisiteText();
    }
}

TEST_F(GameLevelFlowTest, FinishingCountsEveryWinKeepsTheBestTimeAndSaves) {
    profile->addDialogDone("Ende");
    LevelItem* one = item("Level 1");
    const int before = game->getPoints();
    // Gold 100 s, silver 200 s.
    play("Level 1", 150.0, true);
    EXPECT_EQ(one->finishCount, 1);
    EXPECT_DOUBLE_EQ(one->bestTime, 150.0);
    EXPECT_TRUE(one->finishing);
    EXPECT_EQ(game->getPoints(), before + 550);
    EXPECT_EQ(game->getLevel(), nullptr);
    EXPECT_EQ(saved("Level 1"), std::make_pair(std::string("150.000000"), std::string("1")));
    // Slower: the best time stays, the finish counts, and pays by the best time.
    play("Level 1", 400.0, true);
    EXPECT_EQ(one->finishCount, 2);
    EXPECT_DOUBLE_EQ(one->bestTime, 150.0);
    EXPECT_EQ(game->getPoints(), before + 550 + 275);
    // Faster: a new best time and its medal.
    play("Level 1", 50.0, true);
    EXPECT_DOUBLE_EQ(one->bestTime, 50.0);
    EXPECT_EQ(one->stateTexture, game->getStateDetails(levelPicture::kGold)->texture);
    EXPECT_EQ(game->getPoints(), before + 550 + 275 + 233);
    // A lost level changes nothing of the item but is saved all the same.
    profile->guthaben = 0;
    play("Level 1", 10.0, false);
    EXPECT_EQ(one->finishCount, 3);
    EXPECT_DOUBLE_EQ(one->bestTime, 50.0);
    EXPECT_EQ(profile->guthaben, game->getPoints());
    EXPECT_EQ(script.alive, 0);
}

TEST_F(GameLevelFlowTest, AWinIsSavedWhenTheWonWindowOpensAndCountedOnce) {
    profile->addDialogDone("Ende");
    const int before = game->getPoints();
    script.savedName = "Level 1";
    startAndWin("Level 1", 150.0);
    ASSERT_EQ(game->getState(), kLevelWon);
    // Saved before the player confirms: a crash now keeps the win, and no running level to win twice.
    EXPECT_EQ(saved("Level 1"), std::make_pair(std::string("150.000000"), std::string("1")));
    EXPECT_EQ(ProfilManager::getInstance()->loadSavegame(0)->getChild(0, "ACTIVE_LEVEL"), nullptr);
    EXPECT_EQ(profile->guthaben, before + 550);

    clickId(gameId::kWonOk);
    EXPECT_EQ(item("Level 1")->finishCount, 1);
    EXPECT_EQ(game->getPoints(), before + 550);
    EXPECT_EQ(saved("Level 1"), std::make_pair(std::string("150.000000"), std::string("1")));

    // The screen closed while the won window shows: the win once, nothing to resume.
    startAndConfirm("Level 1");
    frames(1);
    ASSERT_EQ(game->getState(), kLevelWon);
    game.reset();
    EXPECT_EQ(saved("Level 1"), std::make_pair(std::string("150.000000"), std::string("2")));
    makeGame();
    EXPECT_EQ(game->getLevel(), nullptr);
    EXPECT_EQ(item("Level 1")->finishCount, 2);
}

// The screen closed over the won window: the win is counted then, and what its finish shows on the
// map (the marker's finish, the story, the unlocks) comes on the map's first frame next time.
TEST_F(GameLevelFlowTest, AWinLeftWithItsWindowOpenIsFinishedOnTheMapNextTime) {
    startAndWin("Level 1", 150.0);
    ASSERT_EQ(game->getState(), kLevelWon);
    game.reset();
    script.goals = false;
    {
        std::unique_ptr<Node> sg = ProfilManager::getInstance()->loadSavegame(0);
        ASSERT_NE(sg->getChild(0, "WON_LEVEL"), nullptr);
        EXPECT_EQ(sg->getChild(0, "WON_LEVEL")->getText(0, ""), "Level 1");
    }
    EXPECT_EQ(saved("Level 1"), std::make_pair(std::string("150.000000"), std::string("1")));

    makeGame();
    EXPECT_EQ(game->getUnfinishedWin(), "Level 1");
    const std::vector<std::string>& unlocked = game->getBackground()->getUnlockedNames();
    EXPECT_TRUE(std::find(unlocked.begin(), unlocked.end(), "Palme") == unlocked.end())
        << "its unlock waits for its finish";
    frames(1);
    EXPECT_EQ(game->getUnfinishedWin(), "");
    EXPECT_TRUE(item("Level 1")->finishing);
    EXPECT_EQ(item("Level 1")->finishCount, 1) << "counted once";
    ASSERT_EQ(game->getState(), kStoryDialog);
    EXPECT_EQ(game->getStoryDialog()->getName(), "Ende");
    EXPECT_TRUE(std::find(unlocked.begin(), unlocked.end(), "Palme") != unlocked.end());
    EXPECT_EQ(ProfilManager::getInstance()->loadSavegame(0)->getChild(0, "WON_LEVEL"), nullptr);

    // Confirmed in time, a win leaves nothing for later.
    game->getStoryDialog()->state = fade_Out;
    for (int i = 0; i < 200 && game->getStoryDialog(); ++i)
        frames(1);
    play("Level 1", 140.0, true);
    EXPECT_EQ(ProfilManager::getInstance()->loadSavegame(0)->getChild(0, "WON_LEVEL"), nullptr);
    game.reset();
    makeGame();
    EXPECT_EQ(game->getUnfinishedWin(), "");
}

TEST_F(GameLevelFlowTest, ExtremeCountersAreHeldAtTheIntLimitByAWin) {
    profile->addDialogDone("Ende");
    constexpr int kMax = std::numeric_limits<int>::max();
    const struct {
        const char* name;
        int finishes, points;
        int finishesAfter, pointsAfter;
    } cases[] = {
        {"a finish count at the limit", kMax, 0, kMax, 0},
        {"points near the limit", 0, kMax - 100, 1, kMax},
        {"an ordinary second win", 1, 1000, 2, 1275},
    };
    LevelItem* one = item("Level 1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        one->finishCount = c.finishes;
        game->setPoints(c.points);
        play("Level 1", 150.0, true);
        EXPECT_EQ(one->finishCount, c.finishesAfter);
        EXPECT_EQ(game->getPoints(), c.pointsAfter);
        EXPECT_EQ(saved("Level 1").second, std::to_string(c.finishesAfter));
        EXPECT_EQ(profile->guthaben, c.pointsAfter);
    }
}

TEST_F(GameLevelFlowTest, TheFinishSoundIsQueuedAtFullVolumeForTheServiceToScale) {
    profile->addDialogDone("Ende");
    DSound::getInstance()->soundVolume = 40.f;
    play("Level 1", 150.0, true);
    const auto& requests = DSound::getInstance()->getRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->sound, game->getLevelItemSound());
    EXPECT_EQ(requests[0]->volume, 100);
    EXPECT_DOUBLE_EQ(requests[0]->delay, 0.5);
    EXPECT_EQ(requests[0]->repeats, 1);
}

TEST_F(GameLevelFlowTest, TheLevelsStoryPlaysOnceAndReturnsToTheMap) {
    play("Level 1", 150.0, true);
    ASSERT_EQ(game->getState(), kStoryDialog);
    ASSERT_NE(game->getStoryDialog(), nullptr);
    EXPECT_EQ(game->getStoryDialog()->getName(), "Ende");
    // Skipped, it fades out and hands the map back.
    game->getStoryDialog()->state = fade_Out;
    for (int i = 0; i < 200 && game->getStoryDialog(); ++i)
        frames(1);
    EXPECT_EQ(game->getStoryDialog(), nullptr);
    EXPECT_EQ(game->getState(), kLevelSelection);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kMap);
    EXPECT_TRUE(profile->isDialogDone("Ende"));
    play("Level 1", 150.0, true);
    EXPECT_EQ(game->getState(), kLevelSelection);
}

TEST_F(GameLevelFlowTest, AStoryStartedOverAPausedLevelReturnsToIt) {
    game->startLevel(item("Level 1"));
    profile->dialogsDone.clear();
    game->playDialog("Dialog1");
    ASSERT_EQ(game->getState(), kStoryDialog);
    // A second story while one runs is refused: the first keeps its way back.
    Dialog* first = game->getStoryDialog();
    game->playDialog("Ende");
    EXPECT_EQ(game->getStoryDialog(), first);
    first->state = fade_Out;
    for (int i = 0; i < 200 && game->getStoryDialog(); ++i)
        frames(1);
    EXPECT_EQ(game->getState(), kLevelPaused);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kLevelStart);
}

TEST_F(GameLevelFlowTest, AnUnknownOrFinishedStoryStartsNothing) {
    game->playDialog("Nirgends");
    EXPECT_EQ(game->getStoryDialog(), nullptr);
    game->playDialog("Dialog1");
    EXPECT_EQ(game->getStoryDialog(), nullptr);
    EXPECT_EQ(game->getState(), kLevelSelection);
}

// The selection map is not drawn while a level runs: its background and the items' state pictures
// give their memory back for the level and are read again, the same pixels, when the map shows.
TEST_F(GameLevelFlowTest, TheMapsPicturesGoWhileALevelRunsAndComeBackWithTheMap) {
    struct Held {
        Textur* textur;
        platform::gpu::WeakTexture texture;
        std::vector<std::uint32_t> pixels;
        // The fixture's state pictures are also frames of the level's animations: the level
        // keeps that file, the map's Texturs let go of it all the same.
        bool mapOnly;
    };
    std::vector<Held> map;
    auto hold = [&](Textur* t, bool mapOnly) {
        if (t && t->getTexture())
            map.push_back({t, t->getTexture()->weak(),
                           std::vector<std::uint32_t>(t->getTexture()->levelImage(0).pixels.begin(),
                                                      t->getTexture()->levelImage(0).pixels.end()),
                           mapOnly});
    };
    ASSERT_NE(game->getBackground(), nullptr);
    gfxtest::writePng(work.file("Game/map.png"), 300, 200,
                      [](int x, int y) { return 0xFF000000u | std::uint32_t(x * 7 + y); });
    const std::unique_ptr<Node> bg =
        Node::parse("<>\r\n \t</>\r\n<BG>\r\n<Karte><TEXTUR><FILE> \"Game\\map.png\" </FILE>"
                    "<SIZE> \"0\" \"0\" \"300\" \"200\" </SIZE></TEXTUR>"
                    "<ALIGN> \"STRETCH_X\" \"STRETCH_Y\" </ALIGN><POSITION> \"0\" \"0\" "
                    "</POSITION></Karte>\r\n</BG>\r\n");
    ASSERT_NE(bg, nullptr);
    game->getBackground()->load(bg.get());
    for (const auto& t : game->getBackground()->getTexturenManager()->getList())
        hold(t.get(), true);
    const std::size_t background = map.size();
    for (int i = 0; i < levelPicture::kCount; ++i)
        if (TexDetails* d = game->getStateDetails(i))
            hold(d->texture, false);
    ASSERT_GT(background, 0u);
    ASSERT_GT(map.size(), background);

    startAndConfirm("Level 1");
    for (const Held& h : map) {
        EXPECT_TRUE(h.textur->isPictureReleased()) << h.textur->getName();
        if (h.mapOnly) {
            EXPECT_TRUE(h.texture.expired()) << h.textur->getName() << ": its memory went back";
        }
    }
    clickId(gameId::kPauseButton);
    frames(25);
    clickId(gameId::kToSelection);
    frames(1);
    for (const Held& h : map) {
        ASSERT_NE(h.textur->getTexture(), nullptr) << h.textur->getName();
        const auto& now = h.textur->getTexture()->levelImage(0).pixels;
        EXPECT_TRUE(std::equal(now.begin(), now.end(), h.pixels.begin(), h.pixels.end()))
            << h.textur->getName();
    }
}

TEST_F(GameLevelFlowTest, RestartAndLeaveResetTheItemAndSaveNothing) {
    LevelItem* one = item("Level 1");
    startAndConfirm("Level 1");
    one->goalProgress.assign(one->goalProgress.size(), 2);
    const std::string fileBefore = testsupport::readFile(ProfilManager::readPath());
    clickId(gameId::kPauseButton);
    frames(25);
    clickId(gameId::kRestart);
    EXPECT_EQ(script.built, 2);
    EXPECT_EQ(script.alive, 1);
    EXPECT_EQ(game->getState(), kLevelPaused);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kLevelStart);
    for (int p : one->goalProgress)
        EXPECT_EQ(p, 0);
    clickId(gameId::kLevelStartOk);
    clickId(gameId::kSeedMais);
    one->goalProgress.assign(one->goalProgress.size(), 1);
    clickId(gameId::kPauseButton);
    frames(25);
    clickId(gameId::kToSelection);
    EXPECT_EQ(script.alive, 0);
    EXPECT_EQ(game->getState(), kLevelSelection);
    EXPECT_EQ(game->getToolMode(), 0);
    for (int p : one->goalProgress)
        EXPECT_EQ(p, 0);
    EXPECT_EQ(testsupport::readFile(ProfilManager::readPath()), fileBefore);
}

// The window lost the focus while a tutorial step showed, so the pause menu stands over the step:
// its buttons still act, whatever the step would do with a click (refuse it, take it, wait on its
// timer), and a level restarted or left takes its tutorial with it, so that the next start shows
// the dialog again from its first step.
TEST_F(GameLevelFlowTest, ThePauseMenuOverATutorialStepActsAndARestartStartsTheTutorialAfresh) {
    const struct {
        const char* step;
        /// A click on the map before the focus goes: refused by the area, starts the timer.
        bool clickFirst;
        int button;
    } cases[] = {
        {"<Rect> <Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </> <ONLY> \"1\" </> </Rect>", true, gameId::kRestart},
        {"<Dialog> <ID> \"11\" </> <LOCK> \"1\" </> </Dialog>", false, gameId::kRestart},
        {"<Dialog> <ID> \"11\" </> <LOCK> \"1\" </> <Timer> \"5\" </> </Dialog>", true, gameId::kRestart},
        {"<Rect> <Pos> \"0.1\" \"0.1\" \"0.2\" \"0.2\" </> <ONLY> \"1\" </> </Rect>", true,
         gameId::kToSelection},
        {"<Dialog> <ID> \"11\" </> <LOCK> \"1\" </> </Dialog>", false, gameId::kResume},
    };
    TutorialManager* overlay = Engine::getInstance()->getTutorialManager();
    ASSERT_NE(overlay, nullptr);
    profile->Tutorial(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " then " + std::to_string(c.button));
        overlay->loadAll(game.get(), Node::parse(std::string("<>\r\n \t</>\r\n<T><Lesson>") +
                                                 "<Text> <Text> \"First\" </> </Text>" + c.step +
                                                 "<Text> <Text> \"Last\" </> </Text></Lesson></T>\r\n"));
        startAndConfirm("Level 1");
        overlay->showDialog("Lesson");
        clickAt(500.f, 500.f); // the first step goes on to the one under test
        ASSERT_NE(overlay->getRunningStep(), nullptr);
        ASSERT_EQ(overlay->getRunningStep()->text, "");
        if (c.clickFirst)
            clickAt(500.f, 500.f);
        ASSERT_NE(overlay->getRunningStep(), nullptr);
        ASSERT_EQ(overlay->getRunningStep()->text, "");
        const int built = script.built;
        game->focusLost();
        ASSERT_EQ(game->getState(), kLevelPaused);
        frames(25);
        clickId(c.button);
        if (c.button == gameId::kResume) {
            EXPECT_EQ(game->getState(), kLevelRunning);
            EXPECT_NE(overlay->getRunningStep(), nullptr) << "the lesson goes on where it stood";
            overlay->clear();
            game->leaveLevel();
            continue;
        }
        EXPECT_EQ(overlay->getRunningStep(), nullptr) << "the lesson went with its level";
        if (c.button == gameId::kRestart) {
            EXPECT_EQ(script.built, built + 1);
            EXPECT_EQ(game->getShownWindow(), gameWindow::kLevelStart);
            overlay->showDialog("Lesson"); // as the restarted level does once its start is confirmed
            ASSERT_NE(overlay->getRunningStep(), nullptr);
            EXPECT_EQ(overlay->getRunningStep()->text, "First");
            overlay->clear();
            game->leaveLevel();
        } else {
            EXPECT_EQ(game->getState(), kLevelSelection);
        }
        EXPECT_FALSE(profile->isTutorialDone("Lesson")) << "a lesson broken off is not finished";
    }
}

TEST_F(GameLevelFlowTest, ALevelHidesTheSeedsItDoesNotSell) {
    script.buyMenu = {"Mais"};
    game->startLevel(item("Level 1"));
    for (const auto& offer : game->getSeedOffers()) {
        const bool hidden = offer->plantName == "Mais";
        EXPECT_EQ(offer->button->getDesc().alpha, hidden ? 0.f : 255.f) << offer->plantName;
        EXPECT_EQ(offer->button->getBehaviour().clickable, !hidden) << offer->plantName;
    }
    game->leaveLevel();
    script.buyMenu.clear();
    game->startLevel(item("Level 1"));
    for (const auto& offer : game->getSeedOffers())
        EXPECT_TRUE(offer->button->getBehaviour().clickable) << offer->plantName;
}

TEST_F(GameLevelFlowTest, ALevelThatCannotBeBuiltLeavesTheMapAsItWas) {
    refuseLevels = true;
    game->startLevel(item("Level 1"));
    EXPECT_EQ(game->getLevel(), nullptr);
    EXPECT_EQ(game->getState(), kLevelSelection);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kMap);
}

TEST_F(GameLevelFlowTest, LoopSoundsPlayWhileTheLevelRuns) {
    ASSERT_EQ(game->getLoopSounds().size(), 1u);
    game->startLevel(item("Level 1"));
    const auto& requests = DSound::getInstance()->getRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0]->loop);
    game->leaveLevel();
}

TEST_F(GameLevelFlowTest, TwoLoadingScreensLeaveOne) {
    game->createLoadingScreen(3);
    game->loadingStep("Eins", 1);
    game->createLoadingScreen(7);
    ASSERT_NE(game->getLoadingScreen(), nullptr);
    EXPECT_EQ(game->getLoadingScreen()->getProgress(), 0);
    EXPECT_EQ(game->getLoadingScreen()->getTotalSteps(), 7);
    canvas->lines.clear();
    game->loadingStep("Lade", 2);
    EXPECT_EQ(game->getLoadingScreen()->getProgress(), 2);
    EXPECT_EQ(lines("present").size(), 1u);
}

TEST_F(GameLevelFlowTest, FinishingTheLastTutorialStartsItsClosingTutorial) {
    testsupport::writeFile(work.file("Game/Tutorial.cfg"),
                           "<>\n \t</>\n<T><Tutende><A><Text> \"Fertig\" </Text></A></Tutende></T>\n");
    game.reset();
    profile->Tutorial(true);
    makeGame();
    frames(25);
    game->getTutorialItems()[2]->bestTime = 10.0;
    play("Tutorial Part 4", 30.0, true);
    TutorialManager* t = Engine::getInstance()->getTutorialManager();
    ASSERT_NE(t->getRunning(), nullptr);
    EXPECT_EQ(t->getRunning()->name, "Tutende");
}

} // namespace
