/*
 * Checks a single LevelItem without a level around it: its picture column, its place, the hit
 * test, its two animations, the reading of its entry and its drawing when locked. The animation
 * tests set the item's state directly, choose a frame time, call update() and read frame back.
 * getFrameRect() then turns frame and finishing into the rectangle to draw. The constructor is
 * where a position is made usable, and draw() depends on that.
 */
#include "WorldTestSupport.h"

#include "world/LevelItem.h"
#include "world/TexDetails.h"

#include <limits>
#include <string>

namespace {

using worldtest::WorldTest;

class LevelItemTest : public WorldTest {};

TEST_F(LevelItemTest, FrameRectangleFollowsTheFrameAndTheRow) {
    LevelItem item(100.f, 50.f);
    // Columns start 50 apart and are 49 wide, and finishing moves the rectangle down one row of
    // 50. So 7.9 becomes column 7 with left 350 and right 399, and 3 while finishing gives 150 to
    // 199 in the row from 50 to 100.
    struct Case {
        float frame;
        bool finishing;
        platform::Rect rect;
    } cases[] = {
        {0.f, false, {0, 0, 49, 50}},
        {7.9f, false, {350, 0, 399, 50}}, // the frame is truncated
        {10.f, false, {0, 0, 49, 50}},    // the end of the finish animation is column 0
        {3.f, true, {150, 50, 199, 100}},
    };
    for (const Case& c : cases) {
        item.frame = c.frame;
        item.finishing = c.finishing;
        EXPECT_EQ(item.getFrameRect(), c.rect) << c.frame;
    }
}

TEST_F(LevelItemTest, APositionFarOffTheMapIsClampedAndLogged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each coordinate is limited to plus or minus 1.0e6 on its own: beside a NaN, which becomes 0,
    // the 20 is kept. 2147483648 is one more than a 32-bit int can hold.
    const struct {
        float x, y;
        platform::Vec2 position;
        bool logged;
    } cases[] = {{1.0e30f, -1.0e30f, {1.0e6f, -1.0e6f}, true},
                 {nan, 20.f, {0.f, 20.f}, true},
                 {1.0e8f, 2147483648.f, {1.0e6f, 1.0e6f}, true},
                 {1024.f, -50.f, {1024.f, -50.f}, false}};
    for (const auto& c : cases) {
        LevelItem item(c.x, c.y);
        EXPECT_EQ(item.position, c.position) << c.x << " " << c.y;
        // Each case has a different x, so a line logged by an earlier case cannot match here.
        EXPECT_EQ(log("Game_Log.txt").find("LevelItem::LevelItem   POSITION " + std::to_string(c.x)) !=
                      std::string::npos,
                  c.logged)
            << c.x;
        item.inTutorialList = true;
        // C++ leaves the conversion of a float outside the range of int undefined, so the
        // constructor has to limit the place before this call.
        item.draw(); // converts the place to pixels
    }
}

TEST_F(LevelItemTest, HitTestExcludesTheEdges) {
    LevelItem item(100.f, 50.f);
    // The item at (100, 50) is 50 x 50. A hit needs x above 100 and below 150, and y above 50 and
    // below 100.
    const struct {
        float x, y;
        bool hit;
    } cases[] = {{100.f, 60.f, false},
                 {101.f, 51.f, true},
                 {149.f, 99.f, true},
                 {150.f, 60.f, false},
                 {120.f, 100.f, false}};
    for (const auto& c : cases) {
        moveMouse(c.x, c.y);
        EXPECT_EQ(item.isHit(input()), c.hit) << c.x << "," << c.y;
    }
}

TEST_F(LevelItemTest, HoverRunsUpToHalfTheRowAndBackSlower) {
    LevelItem item(0.f, 0.f);
    // Frame after frame: the hover state, the frame time and the column the item stands on then.
    const struct {
        bool hovered;
        double dt;
        float frame;
    } steps[] = {{true, 0.3, 3.f}, {true, 1.0, 5.f}, {false, 0.5, 1.5f}, {false, 1.0, 0.f}};
    // One item runs through the steps, so each starts from the last frame. Hovering adds 10
    // columns a second and stops at 5; leaving takes off 7 a second, 5 - 3.5 = 1.5, and stops at
    // 0.
    for (const auto& s : steps) {
        item.hovered = s.hovered;
        setFrameTime(s.dt);
        item.update();
        EXPECT_FLOAT_EQ(item.frame, s.frame) << "hovered " << s.hovered << ", dt " << s.dt;
    }
}

TEST_F(LevelItemTest, FinishAnimationEndsOnColumnZero) {
    LevelItem item(0.f, 0.f);
    item.finishing = true;
    // This is long enough to run past the row: frame has to stop at 10, which getFrameRect() shows
    // as column 0.
    setFrameTime(1.5);
    item.update();
    EXPECT_FALSE(item.finishing);
    EXPECT_FLOAT_EQ(item.frame, 10.f);
    EXPECT_EQ(item.getFrameRect().left, 0);
}

TEST_F(LevelItemTest, ReadsTheEntryAndResetRestoresTheSchedule) {
    auto entry =
        tree("<Level 1> <ZIEL> \"Grow\" <Geld> \"500\" </> <Rohstoffe> <Papyrus> \"5\" </> <Mais> </> </> </>"
             "<TIME> \"60\" \"90\" </> <TUTORIAL> \"Tut1\" </> <DIALOG> \"Story\" </>"
             "<ENEMY> <Windhose> \"30\" </> <Maus> \"45.5\" </> </> <UNLOCK> \"A\" \"B\" </> </Level 1>");
    auto bg = tree("<BG> </BG>");
    LevelItem item(0.f, 0.f);
    // The background tree is moved into the item, while the entry stays with the test.
    item.readEntry(entry.get(), std::move(bg), 0);
    EXPECT_EQ(item.name, "Level 1");
    EXPECT_EQ(item.goalText, "Grow");
    EXPECT_EQ(item.goalMoney, 500);
    EXPECT_EQ(item.goalGoods, (std::vector<std::string>{"Papyrus", "Mais"}));
    EXPECT_EQ(item.goalCounts, (std::vector<int>{5, 0})); // a count without value is 0
    EXPECT_DOUBLE_EQ(item.goldTime, 70.0);                // easy difficulty adds 10 s
    EXPECT_DOUBLE_EQ(item.silverTime, 100.0);
    EXPECT_EQ(item.tutorialDialogName, "Tut1");
    EXPECT_EQ(item.storyDialogName, "Story");
    EXPECT_EQ(item.unlocks, (std::vector<std::string>{"A", "B"}));
    ASSERT_NE(item.levelNode, nullptr);
    ASSERT_NE(item.backgroundNode, nullptr);

    // Imitates a level already played. reset() has to set one zero per goal and bring back both
    // enemy lists, which belong together by index.
    item.goalProgress = {3, 1};
    item.enemyNamesLeft.clear();
    item.enemyTimesLeft.clear();
    item.reset();
    EXPECT_EQ(item.goalProgress, (std::vector<int>{0, 0}));
    EXPECT_EQ(item.enemyNamesLeft, (std::vector<std::string>{"Windhose", "Maus"}));
    EXPECT_EQ(item.enemyTimesLeft, (std::vector<double>{30.0, 45.5}));
}

TEST_F(LevelItemTest, LockedItemIsHalfBrightWithTheLock) {
    Textur sheet;
    TexDetails details;
    details.texture = &sheet;
    LevelItem item(10.f, 20.f);
    item.setState(&details);
    item.playable = 0;
    Textur lock;
    item.lockTexture = &lock;
    item.draw();
    const auto sprites = lines("sprite");
    ASSERT_EQ(sprites.size(), 2u);
    // 7F is 127 of 255 in each colour channel, with full alpha. The lock comes second, so it lies
    // on top of the darkened picture.
    EXPECT_NE(sprites[0].find("colour FF7F7F7F"), std::string::npos) << sprites[0];
    EXPECT_NE(sprites[1].find("scale 0.5000 0.5000"), std::string::npos) << sprites[1];
}

} // namespace
