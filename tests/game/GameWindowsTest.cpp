// Building the game screen: the state it ends in, the points it starts with, the element
// rectangles of its windows on two back-buffer sizes, the panels that start hidden, and the
// texture slots that share one part.
#include "GameTestSupport.h"

#include "gfx/Textur.h"

namespace {

using namespace gametest;

// It adds nothing to the base fixture; it only gives these tests a suite name of their own.
class GameWindowsTest : public GameTest {};

// One row of a rectangle table: the element's id, its top-left corner and its size in back-buffer
// pixels.
struct Expected {
    int id;
    int x, y, w, h;
};

// The profile is left as start() made it, so the opening story is pending. The loading screen is
// expected to be gone by the time the constructor returns, so a caller may not rely on it
// afterwards.
TEST_F(GameWindowsTest, ConstructionEndsOnTheMapWithTheOpeningStory) {
    start();
    makeGame();
    // "Dialog1" is not yet done for the profile: it runs over the map and returns to it.
    EXPECT_EQ(game->getState(), kStoryDialog);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kStoryDialog);
    ASSERT_NE(game->getStoryDialog(), nullptr);
    EXPECT_EQ(game->getLoadingScreen(), nullptr);
    EXPECT_EQ(game->getTutorialItems().size(), 4u);
    EXPECT_EQ(game->getLevelItems().size(), 5u);
    // These are exact substring searches, so the run of spaces in each log text counts: changing
    // the spacing of a log line breaks the test.
    EXPECT_NE(gameLog().find("Game::Game    Initialisierung komplett "), std::string::npos);
    EXPECT_NE(gameLog().find("Game::Game   spiel geladen.... beginne mit processing"), std::string::npos);
}

TEST_F(GameWindowsTest, OnlyTheMapIsVisibleOnceTheOpeningStoryIsDone) {
    start();
    // The mark has to be set between the two calls: start() provides the profile, and makeGame()
    // builds the game whose first state depends on it.
    profile->addDialogDone("Dialog1");
    makeGame();
    EXPECT_EQ(game->getState(), kLevelSelection);
    // Every window is checked, not just the map, so a window left visible by mistake is named by
    // its index in the failure.
    for (int w = 0; w < gameWindow::kCount; ++w)
        EXPECT_EQ(game->isWindowVisible(w), w == gameWindow::kMap) << w;
    // The HUD's elements take no clicks while the map is shown.
    clickAt(512.f, 384.f);
    EXPECT_EQ(game->getHovered()->getDesc().id, gameId::kMapRoot);
}

TEST_F(GameWindowsTest, PointsComeFromTheProfileUnlessItIsExactlyWexly) {
    const struct {
        const char* name;
        int points;
    } cases[] = {{"wexly", 99999}, {"Wexly", 500}, {"wexly2", 500}, {"wexl", 500}, {"Anna", 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture holds one game at a time, so each name needs a full restart. The test body
        // begins already set up, hence tear down first; the last SetUp is paired with the TearDown
        // that the framework runs after the test.
        TearDown();
        SetUp();
        start(1024, 768, c.name);
        makeGame();
        EXPECT_EQ(game->getPoints(), c.points);
    }
}

// Positions are cut to whole pixels before the comparison, while sizes are compared as they are.
// The ASSERT leaves only this helper, not the calling test, and it needs the void return type. The
// lookup comes in as a function pointer because a free function has no fixture of its own.
void checkRects(GameTest& t, const std::vector<Expected>& expected, GuiElement* (*find)(GameTest&, int)) {
    for (const Expected& e : expected) {
        GuiElement* el = find(t, e.id);
        ASSERT_NE(el, nullptr) << e.id;
        const GuiRect& r = el->getRect();
        EXPECT_EQ(int(r.x), e.x) << "id " << e.id;
        EXPECT_EQ(int(r.y), e.y) << "id " << e.id;
        EXPECT_EQ(r.width, e.w) << "id " << e.id;
        EXPECT_EQ(r.height, e.h) << "id " << e.id;
    }
}

class RectTest : public GameWindowsTest {
public:
    // The downcast holds only when the fixture really is a RectTest, so pass this function only
    // from tests of this class.
    static GuiElement* findIn(GameTest& t, int id) { return static_cast<RectTest&>(t).find(id); }
};

TEST_F(RectTest, ElementRectanglesAtTheDesignSize) {
    start(1024, 768);
    makeGame();
    // The pause button shows the clamping: its centre is at 624 + 0.285 * 400 = 738 and 618 + 0.9
    // * 150 = 753, which would put its top at 728 and its bottom at 778. The fence ends at 768, so
    // the top moves up to 718.
    checkRects(*this,
               {
                   {gameId::kHudRoot, 0, 0, 1024, 768},
                   {gameId::kFenceLeft, 0, 618, 400, 150},
                   {gameId::kFenceRight, 624, 618, 400, 150},
                   // 160 x 50 centred at 0.285 and 0.9 of the right fence, kept inside it.
                   {gameId::kPauseButton, 658, 718, 160, 50},
                   {gameId::kQuestionPanel, 312, 234, 400, 300},
                   {gameId::kQuestionYes, 372, 454, 130, 60},
                   {gameId::kQuestionNo, 522, 454, 130, 60},
                   {gameId::kSeedPapyrus, 62, 20, 80, 80},
                   {gameId::kSeedMais, 185, 20, 80, 80},
                   {gameId::kSeedZuckerrohr, 308, 20, 80, 80},
                   {gameId::kMarketPanel, 62, 34, 900, 700},
                   {gameId::kMarketOk, 137, 614, 120, 70},
                   {gameId::kPauseWindow, 362, 368, 300, 400},
                   {gameId::kResume, 447, 463, 130, 50},
                   {gameId::kToSelection, 417, 623, 190, 50},
                   // Centred at 0.99 of the height, kept inside the screen.
                   {gameId::kMapBack, 22, 720, 160, 48},
                   {gameId::kMapShop, 841, 720, 160, 48},
                   {gameId::kLevelStartPanel, 205, 192, 614, 384},
                   // 61 pixels above the panel's bottom.
                   {gameId::kLevelStartOk, 467, 445, 90, 70},
                   {gameId::kWonPanel, 282, 231, 460, 307},
                   {gameId::kWonOk, 467, 392, 90, 70},
                   {gameId::kNoticeNo, 522, 451, 130, 60},
               },
               &RectTest::findIn);
}

// Against the design size the width factor is 1.25 and the height factor 0.9375, and fractions are
// cut: the pause button's 50 becomes 46.875, then 46. The level panel gives 768 rather than 614 *
// 1.25 = 767.5, as it takes 0.6 of the screen width directly.
TEST_F(RectTest, ElementRectanglesScaleWithTheBackBuffer) {
    start(1280, 720);
    makeGame();
    auto size = [&](int id) {
        const GuiRect& r = find(id)->getRect();
        return std::make_pair(r.width, r.height);
    };
    EXPECT_EQ(size(gameId::kPauseButton), std::make_pair(200, 46));
    EXPECT_EQ(size(gameId::kLevelStartPanel), std::make_pair(768, 360));
    EXPECT_EQ(size(gameId::kLevelStartOk), std::make_pair(112, 65));
    EXPECT_EQ(size(gameId::kWonPanel), std::make_pair(576, 288));
    EXPECT_EQ(size(gameId::kLostOk), std::make_pair(112, 65));
    // Seed buttons and the market window never grow above their part; their height shrinks.
    EXPECT_EQ(size(gameId::kSeedPapyrus), std::make_pair(80, 75));
    EXPECT_EQ(size(gameId::kMarketPanel), std::make_pair(900, 656));
    const GuiRect& start = find(gameId::kLevelStartPanel)->getRect();
    const GuiRect& ok = find(gameId::kLevelStartOk)->getRect();
    // The gap below the button shrinks with the height as well: 61 * 0.9375 is about 57.
    EXPECT_EQ(int(start.y) + start.height - (int(ok.y) + ok.height), 57);
    const GuiRect& won = find(gameId::kWonPanel)->getRect();
    const GuiRect& wonOk = find(gameId::kWonOk)->getRect();
    EXPECT_EQ(int(won.y) + won.height - (int(wonOk.y) + wonOk.height), 72);
}

TEST_F(GameWindowsTest, PanelsStartHiddenAndTakeNoClicksUntilFadedIn) {
    start();
    profile->addDialogDone("Dialog1");
    makeGame();
    for (int id : {gameId::kQuestionPanel, gameId::kPauseWindow, gameId::kBackQuestion})
        EXPECT_EQ(find(id)->getDesc().alpha, 0.f) << id;
    // The back question lies over the map's root: hidden, a click on its yes hits the root.
    clickId(gameId::kBackYes);
    EXPECT_EQ(game->getState(), kLevelSelection);
    // This opens the back question. The frames that follow let it fade in, after which the same
    // click that did nothing before leads back to the menu.
    clickId(gameId::kMapBack);
    frames(25);
    clickId(gameId::kBackYes);
    EXPECT_EQ(game->getState(), kBackToMenu);
}

TEST_F(GameWindowsTest, TwinSlotsShareOnePartAndSeedOffersKeepTheirTypes) {
    start();
    makeGame();
    const auto& t = game->getGameTextures();
    // An ASSERT, because the slot numbers used below would otherwise index past the end of a
    // shorter list.
    ASSERT_EQ(t.size(), 33u);
    for (auto [a, b] : {std::pair{15, 16}, std::pair{17, 18}, std::pair{19, 20}}) {
        // The null check comes first, since two empty slots would also compare equal.
        ASSERT_NE(t[std::size_t(a)], nullptr) << a;
        EXPECT_EQ(t[std::size_t(a)], t[std::size_t(b)]) << a;
    }
    for (int empty : {0, 27, 28, 29, 31})
        EXPECT_EQ(t[std::size_t(empty)], nullptr) << empty;
    const auto& offers = game->getSeedOffers();
    ASSERT_EQ(offers.size(), 3u);
    // The seed types do not follow the order of the offers: the second offer has type 3 and the
    // third type 2. Each button must carry its offer's type in values[2], not its position in the
    // list.
    const std::pair<std::string, int> want[] = {{"Papyrus", 1}, {"Mais", 3}, {"Zuckerrohr", 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(offers[i]->plantName, want[i].first);
        EXPECT_EQ(offers[i]->seedType, want[i].second);
        EXPECT_EQ(offers[i]->button->getDesc().values[2], want[i].second);
        EXPECT_TRUE(offers[i]->button->getDesc().shareFlag);
    }
}

} // namespace
