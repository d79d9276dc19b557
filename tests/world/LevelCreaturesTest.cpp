/*
 * Tests how animals and whirlwinds come onto a level, are found by name, die and leave again, and
 * how decorations are loaded. Creatures come from a direct spawn call or from two parallel lists
 * of names and due times, which the level works through as played time passes. An animal is held
 * both in the level's list of animals and in the draw list, so a removal has to clear both. The
 * owner records the tutorial dialogs asked for, and its state decides whether there is one.
 */
#include "CreatureTestSupport.h"

#include "world/objects/Deko.h"

#include <algorithm>

namespace {

using worldtest::CreatureTest;

class LevelCreaturesTest : public CreatureTest {};

TEST_F(LevelCreaturesTest, AnimalsWalkInsideTheMarginsAndWhirlwindsOverAllFields) {
    buildCreatures(rectField("A", 100, 200, 300, 400) + rectField("B", 350, 220, 600, 500));
    EXPECT_EQ(level->getSpawnArea(), (platform::Rect{100, 200, 600, 500}));

    Tiere* tier = spawn("Schakal");
    ASSERT_NE(tier, nullptr);
    // The spawn area is the rectangle around both fields. For animals it shrinks by 75 at the
    // left, 90 at the top, 64 at the right and 32 at the bottom, giving 175, 290, 536 and 468.
    EXPECT_EQ(tier->getArea(), (platform::Rect{175, 290, 536, 468}));
    EXPECT_TRUE(tier->isActive());
    // The position is the animal's top left corner, so its width and height come off the far
    // edges; otherwise it could stick out of its area.
    const platform::Vec2 p = tier->getPosition(false);
    EXPECT_GE(p.x, 175.f);
    EXPECT_LE(p.x, 536.f - kTierW);
    EXPECT_GE(p.y, 290.f);
    EXPECT_LE(p.y, 468.f - kTierH);
    EXPECT_EQ(std::count(level->getDrawList().begin(), level->getDrawList().end(), tier), 1);

    Windhose* w = spawnWindhose();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getArea(), (platform::Rect{100, 200, 600, 500}));
    EXPECT_EQ(w->getDebris().size(), 1u) << "activation adds the first particle";
}

TEST_F(LevelCreaturesTest, SpawningByNameAsksForTheTutorialDialogByState) {
    struct Case {
        int state;
        const char* name;
        std::vector<std::string> dialogs;
    } cases[] = {
        {1, "Schakal", {"Schakal"}},   {9, "Schakal", {"Schakal"}}, {2, "Schakal", {}},
        {1, "Windhose", {"Windhose"}}, {9, "Windhose", {}}, // a question hides the whirlwind's dialog
    };
    for (const Case& c : cases) {
        buildCreatures();
        // The owner outlives the map built for each case, so the dialogs recorded by the case
        // before have to be cleared by hand.
        owner.tutorials.clear();
        owner.state = c.state;
        level->spawnTier(c.name);
        EXPECT_EQ(owner.tutorials, c.dialogs) << c.state << " " << c.name;
        // The creature comes whether or not a dialog was asked for, and it lands in exactly one of
        // the two lists.
        EXPECT_EQ(level->getAnimals().size() + level->getWindhosen().size(), 1u) << c.name;
    }
}

TEST_F(LevelCreaturesTest, AnEmptyNameSpawnsNothingAndAnUnknownOneIsLogged) {
    buildCreatures();
    level->spawnTier("");
    EXPECT_TRUE(level->getAnimals().empty());
    EXPECT_TRUE(level->getWindhosen().empty());
    // Unlike the empty name, an unknown one still creates an animal after the log line; it just
    // has no animations.
    level->spawnTier("Einhorn");
    EXPECT_NE(gameLog().find("Level::spawnTier   Kein Tier mit Namen: Einhorn"), std::string::npos);
    ASSERT_EQ(level->getAnimals().size(), 1u) << "loaded from no entry, as the data says";
    EXPECT_TRUE(level->getAnimals()[0]->animations.empty());
}

TEST_F(LevelCreaturesTest, TheEnemyScheduleSpawnsEachDueEntryOnce) {
    buildCreatures();
    // An entry belongs to the time at the same index. It is taken when its time lies within a
    // second of the played time, and then it leaves both lists, so it cannot spawn again.
    item->enemyNamesLeft = {"", "Schakal", "Schakal", "Windhose", "Gans"};
    item->enemyTimesLeft = {1.0, 2.0, 2.0, 3.0, 1.4};
    level->setPlayedTime(2.5); // the goose was due more than a second ago: it never comes
    run(1.0);
    EXPECT_EQ(level->getTiere("Schakal").size(), 2u) << "two entries of the same time both spawn";
    EXPECT_EQ(level->getWindhosen().size(), 1u);
    EXPECT_TRUE(level->getTiere("Gans").empty());
    EXPECT_EQ(item->enemyNamesLeft, (std::vector<std::string>{"", "Gans"}));
    // Back at 0 the empty entry, due at 1.0, comes within a second. The one due at 1.4 is still
    // 1.1 seconds ahead after the run of 0.3, so it stays.
    level->setPlayedTime(0.0);
    run(0.3);
    EXPECT_EQ(item->enemyNamesLeft, (std::vector<std::string>{"Gans"}))
        << "the empty entry goes, spawning nothing";
    EXPECT_EQ(level->getAnimals().size(), 2u);
    EXPECT_EQ(item->enemyTimesLeft.size(), item->enemyNamesLeft.size());
}

TEST_F(LevelCreaturesTest, LookupsAndKillsByName) {
    buildCreatures();
    Tiere* first = spawn("Gans");
    Tiere* second = spawn("Gans");
    Tiere* pest = spawn("Schakal");
    EXPECT_EQ(level->getTiere("").size(), 3u);
    EXPECT_EQ(level->getTiere("Gans"), (std::vector<Tiere*>{first, second}));
    EXPECT_EQ(level->getTierByName("Schakal"), pest);
    EXPECT_EQ(level->getTierByName("Einhorn"), nullptr);

    // An empty name kills nothing, although getTiere("") returns every animal.
    EXPECT_FALSE(level->killTierByName(""));
    EXPECT_FALSE(level->killTierByName("Einhorn"));
    // A dead animal stays listed while it fades. The search has to pass over it, or the second
    // call would meet the first goose again; two geese give true, true and then false.
    EXPECT_TRUE(level->killTierByName("Gans"));
    EXPECT_TRUE(first->isDead());
    // The first goose is dying already: the next starving one is the second.
    EXPECT_TRUE(level->killTierByName("Gans"));
    EXPECT_TRUE(second->isDead());
    EXPECT_FALSE(level->killTierByName("Gans"));
    EXPECT_FALSE(pest->isDead());
}

TEST_F(LevelCreaturesTest, FadedDeadAnimalsLeaveTheMap) {
    buildCreatures();
    Tiere* goose = spawn("Gans");
    spawn("Schakal");
    goose->kill();
    run(0.5);
    EXPECT_EQ(level->getAnimals().size(), 2u) << "still fading";
    run(0.5);
    ASSERT_EQ(level->getAnimals().size(), 1u);
    EXPECT_EQ(level->getAnimals()[0]->getName(false), "Schakal");
    // The pointer is only compared and not followed, because the goose may be freed by now.
    EXPECT_EQ(std::count(level->getDrawList().begin(), level->getDrawList().end(), goose), 0);
}

TEST_F(LevelCreaturesTest, EveryDecorationOfTheFileStandsOnTheMap) {
    build();
    addAnimation(*level->getAnimationManager(), "Palme", 64, 128);
    level->loadDekos(
        tree("<DEKO> <P1> <Animation> \"Palme\" </Animation> <Position> \"0.5\" \"0.25\" </Position> </P1>"
             " <P2> <Animation> \"Palme\" </Animation> </P2> </DEKO>")
            .get());
    level->loadDekos(nullptr); // a missing file adds nothing
    ASSERT_EQ(level->getDekos().size(), 2u);
    EXPECT_EQ(level->getDekos()[0]->getName(false), "P1");
    // Positions in the file are fractions of the screen: 0.5 x 1024 = 512 and 0.25 x 768 = 192.
    // The second decoration has no position entry and is still placed on the map.
    EXPECT_EQ(level->getDekos()[0]->getPosition(false), (platform::Vec2{512.f, 192.f}));
    EXPECT_EQ(level->getDekos()[1]->getName(false), "P2");
    EXPECT_EQ(std::count(level->getDrawList().begin(), level->getDrawList().end(), level->getDekos()[1]), 1);
}

} // namespace
