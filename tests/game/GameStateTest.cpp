// The game screen's states: the transitions by clicks, keys, focus loss and frames; what each
// element id does in each state; the won and lost tests of a frame; the keys Escape, F6 and F7;
// the blur behind the pausing windows, with or without a usable "BlurMenu".
#include "GameTestSupport.h"

#include "gfx/MyPE_EffectCombination.h"
#include "gfx/MyPostEffect.h"
#include "gfx/MyPostEffectManager.h"
#include "platform/gpu/Image.h"
#include "support/GuiElements.h"

#include <filesystem>
#include <functional>

namespace {

using namespace gametest;

// Starts each test on the level map with a fresh game, a fresh script and no tutorial. The helpers
// then reach further states through the same clicks a player makes, and the tests read the outcome
// from the game's state, its shown window and the events that FakeLevel writes into the shared
// script.
class GameStateTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startOnTheMap();
        // StateTransitions runs SetUp again for each row, so the script must be cleared here;
        // goals left true by one row would win the next row's level in its first running frame.
        script = LevelScript{};
        makeGame();
        // The market panel fades out over the first second.
        frames(25);
    }

    /// Hovers the item and clicks it on the map.
    void clickItem(const std::string& name) {
        LevelItem* i = item(name);
        ASSERT_NE(i, nullptr);
        // Five pixels in from the item's corner lies on the item. The mouseMove that follows makes
        // it the selected item, and the press then acts on that selection, so the two calls must
        // keep this order.
        moveMouse(i->position.x + 5.f, i->position.y + 5.f);
        game->mouseMove(input());
        game->mouseLDown(input());
    }
    void toLevelStart() { clickItem("Level 1"); }
    void toRunning() {
        toLevelStart();
        clickId(gameId::kLevelStartOk);
    }
    void toPaused() {
        // Ends 25 frames of 0.05 s, or 1.25 s, after the pause click, so the pause menu has had
        // time to fade in before a test clicks one of its buttons.
        toRunning();
        clickId(gameId::kPauseButton);
        frames(25);
    }
    // Reaches the effect chain through the engine's globals and not through the game, so a test
    // can still inspect it after game.reset(). blurInChain() needs a living game.
    MyPostEffectManager* chain() const {
        return myGlobals(Engine::getInstance()->getAPIGlobals())->postEffects.get();
    }
    bool blurInChain() const { return game->isPostEffectActive(game->getBlurMenu()); }
};

// The table's steps get a plain GameTransitionTest reference, and the test body is a class derived
// from it. C++ refuses protected members through such a base reference, so the using lines and the
// small accessors make what the steps need public.
class GameTransitionTest : public GameStateTest {
public:
    // Access for the table's lambdas.
    using GameStateTest::clickId;
    using GameStateTest::clickItem;
    using GameStateTest::frames;
    using GameStateTest::pressKey;
    using GameStateTest::toLevelStart;
    using GameStateTest::toPaused;
    using GameStateTest::toRunning;
    Game* g() { return game.get(); }
    LevelScript& s() { return script; }
    Profil* p() { return profile; }
    GuiElement* el(int id) { return find(id); }
};

using Step = std::function<void(GameTransitionTest&)>;

// One row: setup brings the game to the starting point, act is the step under test, and state and
// window are compared once after both. The two are needed together, since kLevelPaused occurs with
// the HUD behind the pause menu as well as with the level start window.
struct Transition {
    const char* name;
    Step setup;
    Step act;
    GameState state;
    int window;
};

TEST_F(GameTransitionTest, StateTransitions) {
    // The steps many rows share: the level running or paused first, a click on an element, a frame
    // of the running level with its goals reached or not and the level able to go on or not, and
    // steps taken in turn.
    const Step nothing = [](GameTransitionTest&) {};
    const Step running = [](GameTransitionTest& t) { t.toRunning(); };
    const Step paused = [](GameTransitionTest& t) { t.toPaused(); };
    auto click = [](int id) { return Step([id](GameTransitionTest& t) { t.clickId(id); }); };
    // Sets the answers first and then runs one frame, because the game asks the level for
    // goalsReached() and canContinue() during the frame, and FakeLevel reads both straight from
    // the script.
    auto frameWith = [](bool goals, bool canContinue) {
        return Step([goals, canContinue](GameTransitionTest& t) {
            t.s().goals = goals;
            t.s().canContinue = canContinue;
            t.frames(1);
        });
    };
    auto inTurn = [](std::vector<Step> steps) {
        // The steps are captured by value: the parameter is gone when inTurn returns, while the
        // Step built here is called much later, in the loop over the table.
        return Step([steps](GameTransitionTest& t) {
            for (const Step& step : steps)
                step(t);
        });
    };
    const Step won = inTurn({running, frameWith(true, true)});
    const Step lost = inTurn({running, frameWith(false, false)});
    // Some rows differ in a single condition. With goals reached and the level unable to go on in
    // the same frame, winning takes precedence. Confirming a win leads to the story dialog unless
    // "Ende" is already marked as seen in the profile, which is why that row marks it before the
    // level starts.
    const std::vector<Transition> cases = {
        {"a level item starts", nothing, [](GameTransitionTest& t) { t.clickItem("Level 1"); }, kLevelPaused,
         gameWindow::kLevelStart},
        {"back question yes", nothing,
         [](GameTransitionTest& t) {
             t.clickId(gameId::kMapBack);
             // The question opened by the click before needs its fade of 1.25 s before its yes
             // button is pressed.
             t.frames(25);
             t.clickId(gameId::kBackYes);
         },
         kBackToMenu, gameWindow::kMap},
        {"level start confirmed", [](GameTransitionTest& t) { t.toLevelStart(); },
         click(gameId::kLevelStartOk), kLevelRunning, gameWindow::kHud},
        {"pause button", running, click(gameId::kPauseButton), kLevelPaused, gameWindow::kHud},
        {"escape", running, [](GameTransitionTest& t) { t.pressKey(0x01); }, kLevelPaused, gameWindow::kHud},
        {"focus lost", running, [](GameTransitionTest& t) { t.g()->focusLost(); }, kLevelPaused,
         gameWindow::kHud},
        {"resume", paused, click(gameId::kResume), kLevelRunning, gameWindow::kHud},
        {"pause menu to main menu", paused, click(gameId::kToMainMenu), kBackToMenu, gameWindow::kHud},
        {"pause menu to the map", paused, click(gameId::kToSelection), kLevelSelection, gameWindow::kMap},
        {"restart", paused, click(gameId::kRestart), kLevelPaused, gameWindow::kLevelStart},
        {"goals reached", running, frameWith(true, true), kLevelWon, gameWindow::kWon},
        {"cannot continue", running, frameWith(false, false), kLevelLost, gameWindow::kLost},
        {"both in one frame: won", running, frameWith(true, false), kLevelWon, gameWindow::kWon},
        {"won confirmed", inTurn({[](GameTransitionTest& t) { t.p()->addDialogDone("Ende"); }, won}),
         click(gameId::kWonOk), kLevelSelection, gameWindow::kMap},
        {"won confirmed with the level's story", won, click(gameId::kWonOk), kStoryDialog,
         gameWindow::kStoryDialog},
        {"lost confirmed", lost, click(gameId::kLostOk), kLevelSelection, gameWindow::kMap},
        {"question answered",
         [](GameTransitionTest& t) {
             t.toRunning();
             // FakeLevel never asks a question of its own, so the state and the panel are set by
             // hand, in the way a level's question would leave them.
             t.g()->setGameState(kLevelQuestion);
             t.g()->getQuestionPanel()->fadeIn();
             t.frames(25);
         },
         click(gameId::kQuestionNo), kLevelRunning, gameWindow::kHud},
        {"market opens", running, [](GameTransitionTest& t) { t.g()->openSaleDialog(nullptr); }, kLevelPaused,
         gameWindow::kHud},
        {"market cancelled",
         [](GameTransitionTest& t) {
             t.toRunning();
             t.g()->openSaleDialog(nullptr);
             t.frames(25);
         },
         click(gameId::kMarketCancel), kLevelRunning, gameWindow::kHud},
    };
    for (const Transition& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once before the body, so each row first tears that
        // game down and then builds a new one. The last row's game is left for the framework's own
        // TearDown.
        TearDown();
        SetUp();
        c.setup(*this);
        c.act(*this);
        EXPECT_EQ(game->getState(), c.state);
        EXPECT_EQ(game->getShownWindow(), c.window);
    }
}

TEST_F(GameStateTest, RunningLevelClicksBySeedButtonsPauseAndMap) {
    toRunning();
    // The rows depend on their order: the chosen seed carries over from one to the next. The fence
    // and HUD rows expect tool 3 because the kSeedMais row just before them chose it.
    const struct {
        int id;
        int toolMode;
        const char* event;
    } cases[] = {
        {gameId::kSeedPapyrus, 1, nullptr},
        {gameId::kSeedZuckerrohr, 2, nullptr},
        {gameId::kSeedMais, 3, nullptr},
        // Anything else goes to the level with the chosen seed.
        {gameId::kFenceLeft, 3, "click 3"},
        {gameId::kHudRoot, 3, "click 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        script.events.clear();
        clickId(c.id);
        EXPECT_EQ(game->getToolMode(), c.toolMode);
        // FakeLevel records a press as "click" and the tool number. For kSeedMais this proves that
        // the press choosing tool 3 is not passed on to the level as well, which would leave
        // "click 3" here.
        const bool clicked = !script.events.empty() && script.events.back() == "click 3";
        EXPECT_EQ(clicked, c.event != nullptr);
        EXPECT_EQ(game->getState(), kLevelRunning);
    }
}

TEST_F(GameStateTest, TheLevelsQuestionIsAnsweredOnlyByItsTwoButtons) {
    toRunning();
    game->setGameState(kLevelQuestion);
    game->getQuestionPanel()->getDesc().extra1 = "Upgrade the well?";
    game->getQuestionPanel()->fadeIn();
    frames(25);
    // Drops what was drawn earlier, so the count below covers one drawGui call and the question
    // text must appear in it exactly once.
    canvas->lines.clear();
    game->drawGui(false);
    EXPECT_EQ(lines("text Tutorial [Upgrade the well?]").size(), 1u);
    script.events.clear();
    clickId(gameId::kFenceLeft);
    EXPECT_EQ(game->getState(), kLevelQuestion);
    EXPECT_TRUE(script.events.empty()) << "the map takes no click under the question";
    clickId(gameId::kQuestionYes);
    // Compares the whole list, which was cleared before the fence click, so the answer must be the
    // one event that both clicks together left behind.
    EXPECT_EQ(script.events, std::vector<std::string>{"answer yes"});
    EXPECT_EQ(game->getState(), kLevelRunning);
    frames(25);
    EXPECT_EQ(game->getQuestionPanel()->getDesc().alpha, 0.f);
}

TEST_F(GameStateTest, AClickOnTheMapWaitsUntilTheMarketHasFadedOut) {
    toRunning();
    game->openSaleDialog(nullptr);
    frames(25);
    clickId(gameId::kMarketCancel);
    script.events.clear();
    // The level is already running after the cancel, but 10 frames are just 0.5 s of the panel's
    // fade. The 20 further frames below bring it to 1.5 s, after which the same press gets through
    // with tool 0.
    frames(10); // half faded out
    clickAt(1000.f, 5.f);
    EXPECT_TRUE(std::find(script.events.begin(), script.events.end(), "click 0") == script.events.end());
    frames(20);
    clickAt(1000.f, 5.f);
    EXPECT_EQ(script.events.back(), "click 0");
}

TEST_F(GameStateTest, ARightClickInARunningLevelDropsTheSeedOrAsksForTheInfoBox) {
    toRunning();
    // The last event tells the outcomes apart: FakeLevel writes "move" when its mouseMove is
    // called and "info box" for showInfoBox. A right click with a seed in hand therefore ends in a
    // mouse move for the level and not in an info box.
    const struct {
        const char* name;
        int toolBefore;
        int id;
        int toolAfter;
        const char* event; // the level's last event afterwards (null: none)
    } cases[] = {
        {"a chosen seed is dropped", 2, gameId::kHudRoot, 0, "move"},
        {"without a tool the info box", 0, gameId::kHudRoot, 0, "info box"},
        {"on a fence as on the map", 0, gameId::kFenceLeft, 0, "info box"},
        {"a seed button is no exception", 1, gameId::kSeedMais, 0, "move"},
        {"the pause button takes none", 3, gameId::kPauseButton, 3, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A row with toolBefore 0 clicks nothing and relies on the row before it having ended
        // without a tool, which the cleanup at the end of the loop body ensures.
        if (c.toolBefore != 0)
            clickId(c.toolBefore == 1   ? gameId::kSeedPapyrus
                    : c.toolBefore == 2 ? gameId::kSeedZuckerrohr
                                        : gameId::kSeedMais);
        ASSERT_EQ(game->getToolMode(), c.toolBefore);
        script.events.clear();
        GuiElement* e = find(c.id);
        ASSERT_NE(e, nullptr);
        moveMouse(float(e->getRect().x + e->getRect().width / 2),
                  float(e->getRect().y + e->getRect().height / 2));
        game->mouseRDown(input());
        EXPECT_EQ(game->getToolMode(), c.toolAfter);
        if (c.event) {
            ASSERT_FALSE(script.events.empty());
            EXPECT_EQ(script.events.back(), c.event);
        } else {
            EXPECT_TRUE(script.events.empty());
        }
        EXPECT_EQ(game->getState(), kLevelRunning);
        if (game->getToolMode() != 0) {
            // A right click on the pause button leaves the seed chosen, so the mouse first goes to
            // the HUD root, where a right click drops it. The left press on the way is recorded as
            // a click, but the next row clears the events.
            clickId(gameId::kHudRoot);
            game->mouseRDown(input());
        }
    }
    // Outside a running level a right click asks the level for nothing.
    clickId(gameId::kPauseButton);
    frames(25);
    script.events.clear();
    moveMouse(500.f, 400.f);
    game->mouseRDown(input());
    EXPECT_TRUE(std::find(script.events.begin(), script.events.end(), "info box") == script.events.end());
}

TEST_F(GameStateTest, ShopButtonCardsAndPanelsNeverStartTheHoveredLevel) {
    for (int id :
         {gameId::kMapShop, gameId::kShopClose, gameId::kFirstCard, gameId::kLastCard, gameId::kBackQuestion,
          gameId::kShopRoot, gameId::kShopPoints, gameId::kDemolishQuestion}) {
        SCOPED_TRACE(id);
        // The item stays selected as if the mouse lay over it and the button at once.
        LevelItem* i = item("Level 1");
        moveMouse(i->position.x + 5.f, i->position.y + 5.f);
        game->mouseMove(input());
        ASSERT_EQ(game->getSelectedItem(), i);
        // Places an element with the tested id in the map window, so that every id gets the same
        // treatment whether or not that window normally holds it.
        GuiElement* added =
            game->getWindow(gameWindow::kMap)->addChild(testsupport::clickableElement(game.get(), id));
        const float x = added->getRect().x + 5.f;
        const float y = added->getRect().y + 5.f;
        // mouseHit updates the hovered element without going through mouseMove, so the level item
        // stays selected. clickAt below sends no mouseMove either, and the press meets both
        // conditions at once.
        ASSERT_TRUE(game->mouseHit(x, y));
        ASSERT_EQ(game->getHovered(), added);
        clickAt(x, y);
        EXPECT_EQ(game->getLevel(), nullptr);
        // Counts constructed levels over all ids so far, so a level that was built and dropped
        // again at once would show here too.
        EXPECT_EQ(script.built, 0);
        game->getWindow(gameWindow::kMap)->deleteChild(added);
        // The click may have opened another window, so the map is shown again before the next id
        // hovers the level item.
        game->showWindow(gameWindow::kMap);
    }
}

TEST_F(GameStateTest, TheTutorialFirstNoticeGuardsLevelOne) {
    profile->Tutorial(true);
    clickItem("Level 1");
    EXPECT_EQ(game->getShownWindow(), gameWindow::kTutorialFirst);
    EXPECT_EQ(game->getLevel(), nullptr);
    // Declining returns to the map with no level built, so the item can be clicked a second time
    // and the notice comes up again for the yes branch.
    clickId(gameId::kNoticeNo);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kMap);
    clickItem("Level 1");
    clickId(gameId::kNoticeYes);
    ASSERT_NE(game->getLevel(), nullptr);
    EXPECT_EQ(lastLevel->item, item("Level 1"));
    // With the last tutorial level won the notice stays away.
    clickId(gameId::kPauseButton);
    frames(25);
    clickId(gameId::kToSelection);
    // A best time entered by hand stands for a win of the last tutorial level, without playing it.
    game->getTutorialItems().back()->bestTime = 50.0;
    clickItem("Level 1");
    EXPECT_EQ(game->getShownWindow(), gameWindow::kLevelStart);
}

TEST_F(GameStateTest, TheNoticeWithoutMainLevelsOnlyShowsTheMap) {
    // A level list of four entries fills only the tutorial list.
    testsupport::writeFile(work.file("Game/Levels.cfg"),
                           "<>\n \t</>\n<L><LEVEL><A></A><B></B><C></C><D></D></LEVEL></L>\n");
    // The new list takes effect with a newly made game. The old one is released first because
    // makeGame constructs the new Game before the assignment would destroy the previous one, and
    // two game screens would exist for a moment.
    game.reset();
    makeGame();
    ASSERT_TRUE(game->getLevelItems().empty());
    // With no main level there is no item to click, so the notice is opened directly.
    game->showWindow(gameWindow::kTutorialFirst);
    clickId(gameId::kNoticeYes);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kMap);
    EXPECT_EQ(game->getLevel(), nullptr);
    EXPECT_EQ(game->getState(), kLevelSelection);
}

TEST_F(GameStateTest, EscapeIsIgnoredWhileATutorialRunsFocusLossAlwaysPauses) {
    toRunning();
    // The tutorial is switched on after the level runs. With it on from the start, clicking "Level
    // 1" would bring up the first notice, and toRunning() would not reach the level.
    profile->Tutorial(true);
    Engine::getInstance()->getTutorialManager()->showDialog("Hilfe");
    ASSERT_NE(Engine::getInstance()->getTutorialManager()->getRunning(), nullptr);
    pressKey(0x01);
    EXPECT_EQ(game->getState(), kLevelRunning);
    game->focusLost();
    EXPECT_EQ(game->getState(), kLevelPaused);
    // Focus loss outside a running level changes nothing.
    game->focusLost();
    EXPECT_EQ(game->getState(), kLevelPaused);
}

TEST_F(GameStateTest, F6WinsOnlyForTheExactCheatName) {
    // The three names miss by a capital letter, a trailing space and a missing last letter, so the
    // comparison must be exact in case and length.
    for (const char* name : {"Wexly", "wexly ", "wexl"}) {
        profile->name = name;
        pressKey(0x40);
        EXPECT_FALSE(game->getWinNow()) << name;
    }
    profile->name = "wexly";
    pressKey(0x40); // outside a level: kept for the next running frame
    EXPECT_TRUE(game->getWinNow());
    toRunning();
    // toRunning() runs no frames, so this is the level's first running frame. It wins although
    // script.goals is false, and it uses the request up.
    frames(1);
    EXPECT_EQ(game->getState(), kLevelWon);
    EXPECT_FALSE(game->getWinNow());
}

TEST_F(GameStateTest, F7WritesTheBackBufferAsPng) {
    canvas->backBufferColour = 0xFF336699u;
    canvas->lines.clear();
    pressKey(0x41);
    std::string shot;
    // The file is found by its prefix, since the test does not know the rest of the name.
    for (const auto& f : std::filesystem::directory_iterator(work.path()))
        if (f.path().filename().string().rfind("Dunewick_Screen_", 0) == 0)
            shot = f.path().string();
    ASSERT_FALSE(shot.empty());
    const std::string bytes = testsupport::readFile(shot);
    platform::gpu::ImageInfo info{};
    ASSERT_EQ(platform::gpu::imageInfoFromMemory(bytes.data(), bytes.size(), info), S_OK);
    EXPECT_EQ(info.width, 1024u);
    EXPECT_EQ(info.height, 768u);
    // The expected file comes from the same encoder, fed with a full 1024 x 768 picture of the
    // back buffer's colour, so the screenshot can be compared byte for byte and not just by its
    // size.
    std::vector<std::uint32_t> same(1024 * 768, 0xFF336699u);
    std::vector<std::uint8_t> expected;
    ASSERT_TRUE(platform::gpu::encodePng(same.data(), 1024, 768, 1024, false, expected));
    EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
    // Drawn on white first, and never shown in the window.
    EXPECT_EQ(lines("begin")[0], "begin FFFFFFFF");
    EXPECT_TRUE(lines("present").empty());
    EXPECT_EQ(lines("end unshown").size(), 1u);
}

TEST_F(GameStateTest, TheBlurJoinsTheChainBehindPausingWindowsAndLeavesWhenTheLevelRuns) {
    ASSERT_NE(game->getBlurMenu(), nullptr);
    toLevelStart();
    EXPECT_TRUE(blurInChain());
    // No frame has run since the level start window opened, and the blur leaves the chain at once.
    // Below, 25 frames pass in the pause menu before the resume, and there it stays for its fade
    // out.
    clickId(gameId::kLevelStartOk);
    EXPECT_FALSE(blurInChain());
    clickId(gameId::kPauseButton);
    EXPECT_TRUE(blurInChain());
    frames(25);
    clickId(gameId::kResume);
    // Fading out, it stays in the chain.
    EXPECT_TRUE(blurInChain());
    // Destroying the game must take its effect out of the chain even in the middle of the fade.
    game.reset();
    EXPECT_FALSE(chain()->hasPostEffects());
}

TEST_F(GameStateTest, WithoutAUsableBlurEveryWindowStillWorks) {
    const struct {
        const char* name;
        const char* efx;
    } cases[] = {
        {"missing", "<>\n \t</>\n<E></E>\n"},
        {"not a combination", "<>\n \t</>\n<E><PE_WOBBLE><NAME> \"BlurMenu\" </NAME><FX_NAME> \"x.fx\" "
                              "</FX_NAME></PE_WOBBLE></E>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game.reset();
        TearDown();
        // Calls the base SetUp, because the fixture's own would start with the default effects.
        // postEffectsFile has to be set before start(), which writes it to disk, and the profile
        // steps of startOnTheMap() are repeated by hand after it.
        GameTest::SetUp();
        postEffectsFile = c.efx;
        start();
        profile->addDialogDone("Dialog1");
        profile->addDialogDone("Ende");
        profile->Tutorial(false);
        makeGame();
        frames(25);
        toPaused();
        clickId(gameId::kResume);
        // The script is not reset between the two rows, so goals is already true in the second.
        // toPaused() runs no frame while the level runs, so the win still falls in the frame
        // below.
        script.goals = true;
        frames(1);
        EXPECT_EQ(game->getState(), kLevelWon);
        clickId(gameId::kWonOk);
        EXPECT_EQ(game->getState(), kLevelSelection);
    }
}

TEST_F(GameStateTest, ALevelStandsStillUnderATutorialStepWithoutUpdate) {
    toRunning();
    profile->Tutorial(true);
    Engine::getInstance()->getTutorialManager()->showDialog("Hilfe");
    script.events.clear();
    // FakeLevel writes "update" whenever the game updates it, so its absence after a whole frame
    // shows that the level stood still.
    frames(1);
    EXPECT_TRUE(std::find(script.events.begin(), script.events.end(), "update") == script.events.end());
    // The won test runs all the same and drops the tutorial.
    script.goals = true;
    frames(1);
    EXPECT_EQ(game->getState(), kLevelWon);
    EXPECT_EQ(Engine::getInstance()->getTutorialManager()->getRunning(), nullptr);
}

TEST_F(GameStateTest, HasOwnCursorFollowsTheLevelUnlessTheQuestionShows) {
    EXPECT_FALSE(game->hasOwnCursor());
    toRunning();
    script.toolCursor = true;
    EXPECT_TRUE(game->hasOwnCursor());
    // The two alpha values enclose the limit: at 10 the question does not yet count as showing, at
    // 11 it does and the level's cursor gives way.
    game->getQuestionPanel()->setAlpha(11.f);
    EXPECT_FALSE(game->hasOwnCursor());
    game->getQuestionPanel()->setAlpha(10.f);
    EXPECT_TRUE(game->hasOwnCursor());
}

TEST_F(GameStateTest, DetachLeavesTheReceiverListsAndWakesTheOthers) {
    DInput* in = DInput::getInstance();
    ASSERT_EQ(in->getFirstReceiver(), static_cast<MyControl*>(game.get()));
    // The game object stays alive here and TearDown calls detach() on it again, so detach() has to
    // tolerate a second call.
    game->detach();
    EXPECT_TRUE(in->getActiveReceivers().empty());
    EXPECT_TRUE(in->getInactiveReceivers().empty());
}

TEST_F(GameStateTest, AGameDeletedWithoutDetachLeavesNoDanglingReceiverOrScene) {
    chain()->setGame(game.get());
    // Resetting the pointer skips the detach() that TearDown would otherwise make, so the
    // destructor alone must leave the receiver lists and clear the chain's game pointer.
    game.reset();
    for (MyControl* r : DInput::getInstance()->getActiveReceivers())
        EXPECT_EQ(dynamic_cast<Game*>(r), nullptr);
    EXPECT_EQ(chain()->game, nullptr);
}

TEST_F(GameStateTest, AmbientSoundsPlayOnlyWhileALevelExists) {
    EXPECT_EQ(game->getAmbientSounds().size(), 1u) << "the missing file adds nothing";
    // Five seconds without a level leave the timer at its starting 2.0 s. In the level, 19 frames
    // of 0.1 s then use up 1.9 s and leave about 0.1 s.
    frames(50, 0.1);
    EXPECT_DOUBLE_EQ(game->getAmbientTimer(), 2.0);
    toRunning();
    frames(19, 0.1);
    EXPECT_GT(game->getAmbientTimer(), 0.0);
    const int before = DSound::getInstance()->countRequests();
    // Two more frames reach 2.1 s, so the timer runs out, a sound is requested and a new wait is
    // set. One of the two frames may already count that wait down, hence the lower bound of 2.0 -
    // 0.1.
    frames(2, 0.1);
    EXPECT_GE(game->getAmbientTimer(), 2.0 - 0.1);
    EXPECT_LE(game->getAmbientTimer(), 10.0);
    EXPECT_GT(DSound::getInstance()->countRequests(), before);
}

} // namespace
