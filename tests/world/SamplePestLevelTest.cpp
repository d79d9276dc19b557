// The sample pest level played headless from the built sample data: the jackals come on their
// schedule, walk the fields, and one is caged with three clicks and collected with the fourth.
#include "WorldTestSupport.h"

#include "gfx/GameFiles.h"
#include "world/objects/Feld.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

#include <filesystem>

namespace {

using worldtest::LevelTest;
namespace fs = std::filesystem;

// Plays levels from the real level list instead of a map built by the test. A test calls
// sampleData first and skips itself when it answers false, then start, and only then runs the
// level.
class SamplePestLevelTest : public LevelTest {
protected:
    /// Copies the loose sample data the level reads into the test's folder; false without it.
    bool sampleData() {
        const fs::path data = DW_DATA_DIR;
        // The level list stands for the whole sample data: if it is missing, nothing is copied.
        if (!fs::exists(data / "Game" / "Levels.cfg"))
            return false;
        // The recursive option is needed for the folders inside these two; without it only the
        // files directly in them would be copied.
        for (const char* folder : {"Game", "Sound"})
            fs::copy(data / folder, fs::path(work.path()) / folder, fs::copy_options::recursive);
        return true;
    }
    /// Starts the level of that name from the level list.
    void start(const std::string& levelName) {
        // The list is a local, so the entry and the background node are valid only during this
        // function, and readEntry has to take what the item needs before it ends.
        std::unique_ptr<Node> list = loadGameTree("Game\\Levels.cfg");
        ASSERT_NE(list, nullptr);
        const Node* levels = list->getChild(0, "LEVEL");
        ASSERT_NE(levels, nullptr);
        const Node* entry = levels->getChild(0, levelName);
        ASSERT_NE(entry, nullptr) << levelName;
        // The level gets a plain pointer to the item, so the item is made and filled first and has
        // to stay alive as long as the level is used.
        item = std::make_unique<LevelItem>(0.f, 0.f);
        item->readEntry(entry, list->getChild(0, "BG"), 1);
        level = std::make_unique<Level>(item.get(), &owner);
    }
    /// Clicks the middle of the animal's picture.
    void clickOn(Tiere* t) {
        const platform::Vec2 p = t->getPosition(false);
        // The position is the point under the feet and y grows downwards, so half the frame height
        // is taken off to reach the middle.
        moveMouse(p.x, float(p.y - t->getFrameHeight() / 2.0));
        // The level is told of the mouse's new place before the press, in the order in which a
        // real click arrives.
        level->MouseMove(mouse(), nullptr);
        level->MouseLDown(mouse(), nullptr);
    }
};

TEST_F(SamplePestLevelTest, AJackalComesOnTimeIsCagedAndCollected) {
    if (!sampleData())
        GTEST_SKIP() << "sample data not built (make data)";
    start("Level 6");
    ASSERT_FALSE(level->getFelder().empty());
    EXPECT_FALSE(level->getDekos().empty()) << "the sample decorations stand on the map";

    // The animal may come a little before its nominal 20 s. The checks at 18.9 and 19.4 s enclose
    // the moment it appears.
    run(18.9);
    EXPECT_TRUE(level->getAnimals().empty()) << "the first jackal is due at 20 s";
    run(0.5);
    ASSERT_EQ(level->getAnimals().size(), 1u);
    Tiere* jackal = level->getAnimals()[0];
    EXPECT_EQ(jackal->getName(false), "Schakal");
    // The first appearance of a kind asks the level's owner for the tutorial of that name.
    EXPECT_EQ(owner.tutorials, (std::vector<std::string>{"Schakal"}));
    EXPECT_EQ(jackal->animations.size(), 32u) << "walking and three eating phases in eight directions";
    ASSERT_NE(jackal->cageFront, nullptr);
    ASSERT_NE(jackal->cageBack, nullptr);
    const platform::Rect area = level->getTierArea();

    for (int click = 1; click <= 3; ++click) {
        // These runs also use up level time: the third click falls at 19.4 + 6 = 25.4 s, which
        // counts for the second jackal's turn below.
        run(2.0); // it walks on between the clicks, inside its area
        const platform::Vec2 p = jackal->getPosition(false);
        EXPECT_GE(p.x, float(area.left));
        EXPECT_LE(p.x, float(area.right));
        clickOn(jackal);
        // The counter goes 2, 1, 0. At 0 the jackal is caged but still among the animals;
        // collecting it takes one more click.
        EXPECT_EQ(jackal->getClicksLeft(), float(3 - click));
    }
    // Clearing first makes sure that the lines found come from this one drawing.
    canvas->lines.clear();
    level->draw();
    EXPECT_FALSE(lines("sprite ").empty()) << "the cage is drawn";

    const platform::Vec2 caged = jackal->getPosition(false);
    run(2.0);
    EXPECT_EQ(jackal->getPosition(false), caged) << "a caged jackal stays where it is";
    // This click removes the jackal from the level and ends the use of the pointer. The animal
    // turns into a stored item of the same name.
    clickOn(jackal);
    EXPECT_TRUE(level->getAnimals().empty());
    EXPECT_EQ(level->countStored("Schakal"), 1);

    // The clock stands at 27.4 s here, so this run ends at 78.4 s, past the 70 s of the second
    // jackal. No names are left to send after that one.
    run(51.0);
    EXPECT_EQ(level->getAnimals().size(), 1u) << "the second jackal at 70 s";
    EXPECT_TRUE(item->enemyNamesLeft.empty());
}

TEST_F(SamplePestLevelTest, TheWhirlwindLevelSendsAWhirlwindThatFiveClicksBreakUp) {
    if (!sampleData())
        GTEST_SKIP() << "sample data not built (make data)";
    start("Level 7");
    // As with the jackals, the checks at 28.9 and 29.4 s enclose an arrival slightly before the
    // nominal time.
    run(28.9);
    EXPECT_TRUE(level->getWindhosen().empty()) << "due at 30 s, within a second";
    run(0.5);
    ASSERT_EQ(level->getWindhosen().size(), 1u);
    Windhose* w = level->getWindhosen()[0];
    EXPECT_EQ(w->getArea(), level->getSpawnArea());
    EXPECT_NE(w->texture, nullptr) << "its sand particle picture";
    EXPECT_EQ(owner.tutorials.back(), "Windhose");
    // The whirlwind builds up its particles over time, so it gets 3 s before they are counted. The
    // later clicks need them too, because they aim at the particles.
    run(3.0);
    EXPECT_GT(w->getDebris().size(), 20u);
    canvas->lines.clear();
    level->draw();
    // More than ten sprites for each of at least twenty particles: a drawing without the trails
    // would fall far short.
    EXPECT_GT(lines("sprite ").size(), 20u * 10u) << "particles with their trails";

    // Clicks the average of all particle points, which lies inside the whirlwind wherever it has
    // moved to. It divides by the number of particles, so it may be called only while there are
    // some.
    auto clickInside = [&] {
        float x = 0.f, y = 0.f;
        for (const auto& d : w->getDebris()) {
            x += d->getPoint().x;
            y += d->getPoint().y;
        }
        const float n = float(w->getDebris().size());
        moveMouse(x / n, y / n);
        level->MouseLDown(mouse(), nullptr);
    };
    // The counter goes 3, 2, 1, 0 and the whirlwind survives all four clicks. As with the cage, it
    // is the click after reaching 0 that removes it.
    for (int click = 1; click <= 4; ++click) {
        clickInside();
        EXPECT_EQ(w->getClicksLeft(), float(4 - click));
        run(0.2);
    }
    clickInside();
    EXPECT_TRUE(level->getWindhosen().empty());
}

} // namespace
