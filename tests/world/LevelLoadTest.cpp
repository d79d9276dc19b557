/*
 * Builds levels from data files on disk plus a level entry written as text, and checks the result:
 * fields, buildings, stages, prices, offers, money and log lines. SetUp() copies the fixture files
 * into the work directory, where a test may delete or rewrite some of them. load() then reads the
 * entry into a new LevelItem and constructs the Level, which does its loading in the constructor.
 * File changes and profile upgrades therefore have to come before load().
 */
#include "WorldTestSupport.h"

#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Gebaeude.h"
#include "world/objects/Lager.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"

#include <filesystem>

namespace {

using worldtest::LevelTest;
namespace fs = std::filesystem;

// The literal is split because a hex escape takes every hex digit that follows: without the break
// the "c" would be read as part of the escape. The name holds ä as the single byte E4.
constexpr const char* kBaeckerei = "B\xE4"
                                   "ckerei"; // Bäckerei

class LevelLoadTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        // Working on a copy lets a test remove or overwrite data files without touching the
        // fixture itself.
        fs::copy(testsupport::fixture("world/level"), work.path(), fs::copy_options::recursive);
    }
    /// Builds the level from the fixture data and a level entry.
    Level& load(const std::string& entry, const std::string& name = "Nile 1") {
        item = std::make_unique<LevelItem>(0.f, 0.f);
        // The name is the tag of the entry and becomes the item's name, on which the number of
        // loads in the first tutorial's well depends.
        auto node = tree("<" + name + "> " + entry + " </" + name + ">");
        item->readEntry(node.get(), nullptr, 1);
        level = std::make_unique<Level>(item.get(), &owner);
        return *level;
    }
    static std::vector<std::string> names(const std::vector<Rohstoff*>& list) {
        std::vector<std::string> out;
        for (const Rohstoff* r : list)
            out.push_back(r->name);
        return out;
    }
};

TEST_F(LevelLoadTest, TenLoadingStepsWithTheirCaptions) {
    load("");
    // The number announced to the loading screen has to equal the steps really taken, even for an
    // empty entry.
    EXPECT_EQ(owner.loadingScreens, (std::vector<int>{10}));
    EXPECT_EQ(owner.stepsTaken, 10);
    ASSERT_EQ(owner.captions.size(), 10u);
    EXPECT_EQ(owner.captions[7], "Calculating environment");
    EXPECT_EQ(owner.captions[8], "Loading ressources");
    EXPECT_EQ(owner.captions[9], "Placing Buildings");
}

TEST_F(LevelLoadTest, LoadsTheDataFilesAndTheEntry) {
    load("<BUILDINGS> <Brunnen> \"1\" \"1\" </> <Lager> \"1\" \"1\" </> <Roller> \"1\" \"1\" </> </BUILDINGS>"
         "<MONEY> \"250\" </MONEY> <Buy_menu> \"Mais\" \"Papyrus\" </Buy_menu>");
    EXPECT_EQ(level->getFelder().size(), 3u);
    EXPECT_EQ(level->getFelder()[2]->getName(false), "Feld3");
    EXPECT_NE(level->getCatalogue(), nullptr);
    EXPECT_NE(level->getBuildingSection(), nullptr);
    EXPECT_NE(level->getAnimalSection(), nullptr);
    EXPECT_EQ(level->getRohstoffManager()->getPrototypes().size(), 4u);
    EXPECT_EQ(level->getBuildings().size(), 3u);
    EXPECT_EQ(level->getMoney(), 250);
    EXPECT_EQ(level->getBuyMenuNames(), (std::vector<std::string>{"Mais", "Papyrus"}));
    const auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
    ASSERT_NE(well, nullptr);
    EXPECT_EQ(well->getLoads(), 5);
    EXPECT_NE(well->getCurrentAnimation(), nullptr) << "from its animation file";
    // Three fields take places 0 to 2 and three buildings 3 to 5. The well is at 3 because it
    // comes first in the entry.
    EXPECT_EQ(level->getDrawList().size(), 6u) << "fields, then buildings";
    EXPECT_EQ(level->getDrawList()[0]->getObjektTyp(), 4);
    EXPECT_EQ(level->getDrawList()[3], level->getObjectByType(5));
}

// The HUD's coins start at 0 when a level is made, from its entry or from a saved game, and glide
// up to the money as they do after every payment.
TEST_F(LevelLoadTest, TheShownMoneyGlidesUpFromZeroAfterTheLoad) {
    struct Case {
        const char* what;
        const char* saved; // the saved level's money, or null for a fresh level
        int money;
    };
    const Case cases[] = {{"a fresh level", nullptr, 250}, {"a saved level", "480", 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load("<MONEY> \"250\" </MONEY>");
        // The saved money replaces the entry's 250, but the shown amount still has to start at 0.
        if (c.saved)
            level->restore(
                tree(std::string("<ACTIVE_LEVEL> <GUTHABEN> \"") + c.saved + "\" </GUTHABEN> </ACTIVE_LEVEL>")
                    .get());
        ASSERT_EQ(level->getMoney(), c.money);
        EXPECT_FLOAT_EQ(level->getShownMoney(), 0.f);
        setFrameTime(0.1);
        level->update();
        // Each update of 0.1 s covers a fifth of what is left. For 250 that is 50, then a fifth of
        // the remaining 200, which makes 90, or 0.36 of the whole.
        EXPECT_FLOAT_EQ(level->getShownMoney(), 0.2f * float(c.money)) << "a fifth of the way in 0.1 s";
        level->update();
        EXPECT_FLOAT_EQ(level->getShownMoney(), 0.36f * float(c.money));
        // The shown amount has to land on the money itself and not just come near it. The limit of
        // 100 updates makes the test fail instead of running on if it never does.
        for (int i = 0; i < 100 && level->getShownMoney() != float(c.money); ++i)
            level->update();
        EXPECT_FLOAT_EQ(level->getShownMoney(), float(c.money));
    }
}

TEST_F(LevelLoadTest, OffersComeInTheOrderBuyThenToBuy) {
    load("<BUY> \"Sack\" \"Papyrus\" </BUY> <TO_BUY> \"Korn\" \"Gold\" </TO_BUY>");
    // The unknown "Gold" is logged and left out, and the offers before it keep their order.
    EXPECT_EQ(names(level->getBuyGoods()), (std::vector<std::string>{"Sack", "Papyrus", "Korn"}));
    EXPECT_NE(gameLog().find("rohstoff mit namen __Gold__nicht gefunden!"), std::string::npos);
}

TEST_F(LevelLoadTest, WellStorehouseAndVehicleTakeTheProfilesLevel) {
    Profil* p = activeProfile(1);
    // The stage is 1 plus the number of upgrades under that name: one for the storehouse gives 2,
    // two for the vehicle give 3, and none for the well leaves 1.
    p->addUpgrade("Lager");
    p->addUpgrade("Roller");
    p->addUpgrade("Roller");
    load("<BUILDINGS> <Lager> \"3\" \"4\" </> <Roller> </> <Brunnen> \"0\" </> </BUILDINGS>");
    EXPECT_EQ(level->getObjectByType(6)->getStage(), 2) << "the entry's 3 and 4 are ignored";
    EXPECT_EQ(level->getObjectByType(6)->getMaxStage(), 2);
    EXPECT_EQ(level->getObjectByType(7)->getStage(), 3);
    EXPECT_EQ(level->getObjectByType(5)->getStage(), 1);
}

TEST_F(LevelLoadTest, WithoutProfileTheyStartAtLevelOne) {
    load("<BUILDINGS> <Lager> </> </BUILDINGS>");
    EXPECT_EQ(level->getObjectByType(6)->getStage(), 1);
}

TEST_F(LevelLoadTest, BuildingSitePriceComesFromTheKostenOfThePlannedBuilding) {
    load(std::string("<BUILDINGS> <Bauplatz> \"0\" \"0\" <") + kBaeckerei +
         "> \"2\" \"3\" </> </Bauplatz>"
         "<Bauplatz> \"0\" \"0\" <" +
         kBaeckerei + "> \"5\" \"5\" </> </Bauplatz> </BUILDINGS>");
    ASSERT_EQ(level->getBuildings().size(), 2u);
    const Objekte* site = level->getBuildings()[0];
    EXPECT_EQ(site->getObjektTyp(), 9);
    ASSERT_NE(site->getUmbauInfo(), nullptr);
    EXPECT_EQ(site->getUmbauName(), kBaeckerei);
    EXPECT_EQ(site->getUmbauInfo()->first, 2);
    EXPECT_EQ(site->getUmbauInfo()->second, 3);
    // The entry holds only the numbers 2 and 3, so the 70 has to come from the catalogue.
    EXPECT_EQ(site->getUmbauInfo()->price, 70);
    EXPECT_NE(site->getUmbauButton(), nullptr);
    // A site is found under the name of the building planned on it. With two sites planning the
    // same one, the first is returned.
    EXPECT_EQ(level->getObjectByRecordName(kBaeckerei), site);
    EXPECT_EQ(level->getBuildings()[1]->getUmbauInfo()->price, 0) << "an index beyond the list";
    EXPECT_NE(gameLog().find("Level::loadEntry   Kein Preis f\xFCr Bauplatz"), std::string::npos);

    // A site without a price is not built, asked or confirmed; a saved game's free rebuild still is.
    level->setMoney(500);
    Objekte* unpriced = level->getBuildings()[1];
    level->askRebuild(unpriced, false, true);
    EXPECT_EQ(level->getBuildings()[1], unpriced);
    EXPECT_EQ(level->getMoney(), 500);
    EXPECT_NE(gameLog().find("Level::askRebuild   Kein Preis f\xFCr Bauplatz"), std::string::npos);
    // Only the second argument differs from the call above; it makes the rebuild free, so no price
    // is needed. The new building is found at the end of the list.
    level->askRebuild(unpriced, true, true);
    EXPECT_EQ(level->getBuildings().back()->getName(false), kBaeckerei);
    EXPECT_EQ(level->getObjectByType(9), site) << "the priced site is still there";
}

TEST_F(LevelLoadTest, ProductionBuildingsTakeTheirStageRange) {
    // The second name is not in the catalogue. It still gives a building, so the list keeps one
    // place per entry, but one with default values and a line in the log.
    load(std::string("<BUILDINGS> <") + kBaeckerei + "> \"1\" \"2\" </> <Unbekannt> \"1\" </> </BUILDINGS>");
    ASSERT_EQ(level->getBuildings().size(), 2u);
    const Objekte* bakery = level->getBuildings()[0];
    // getName(true) gives the name for display, while getName(false) gives the name used in the
    // data.
    EXPECT_EQ(bakery->getName(true), "Bakery");
    EXPECT_EQ(bakery->getStage(), 1);
    EXPECT_EQ(bakery->getMaxStage(), 2);
    EXPECT_EQ(bakery->animations.size(), 2u);
    const Objekte* unknown = level->getBuildings()[1];
    EXPECT_EQ(unknown->getName(false), "unnamed") << "loaded from no node: the defaults";
    EXPECT_NE(gameLog().find("Level::createBuilding   Geb\xE4ude nicht im Katalog: Unbekannt"),
              std::string::npos);
}

TEST_F(LevelLoadTest, FirstTutorialStartsItsWellWithOneLoad) {
    // The two entries are the same and only the level name differs, so the name alone decides
    // between 1 load and 5.
    load("<BUILDINGS> <Brunnen> </> </BUILDINGS>", "Tutorial Part 1");
    EXPECT_EQ(level->getBrunnenLoads(), 1);
    load("<BUILDINGS> <Brunnen> </> </BUILDINGS>", "Tutorial Part 2");
    EXPECT_EQ(level->getBrunnenLoads(), 5);
}

TEST_F(LevelLoadTest, MissingFilesAreLoggedAndTheRestLoads) {
    // The files have to be gone before load(), as the level reads them while it is constructed.
    for (const char* f :
         {"Game/LevelData/Felder.cfg", "Game/LevelData/Rohstoffe.cfg", "Game/LevelData/animationen.ani"})
        fs::remove(work.file(f));
    load("<BUILDINGS> <Brunnen> </> <Lager> </> </BUILDINGS> <BUY> \"Papyrus\" </BUY> <MONEY> \"40\" "
         "</MONEY>");
    EXPECT_TRUE(level->getFelder().empty());
    EXPECT_EQ(level->getBuildings().size(), 2u);
    // The entry offers Papyrus, but without Rohstoffe.cfg there is no such kind to offer.
    EXPECT_TRUE(level->getBuyGoods().empty());
    EXPECT_EQ(level->getMoney(), 40);
    EXPECT_EQ(level->getObjectByType(5)->getCurrentAnimation(), nullptr);
    const std::string log = gameLog();
    // Deko.cfg is not among the files removed above, yet it is reported too. A missing file costs
    // one log line and does not stop the steps after it.
    for (const char* line : {"Level::load   Keine Felder config gefunden!!! ",
                             "Level::load   Datei nicht gefunden: Game\\LevelData\\Rohstoffe.cfg",
                             "Level::load   Datei nicht gefunden: Game\\LevelData\\animationen.ani",
                             "Level::load   Datei nicht gefunden: Game\\LevelData\\Deko\\Deko.cfg"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(LevelLoadTest, MissingCatalogueGivesDefaultsEverywhere) {
    fs::remove(work.file("Game/LevelData/Objekte.cfg"));
    load(std::string("<BUILDINGS> <Brunnen> </> <Lager> </> <Roller> </> <") + kBaeckerei +
         "> \"1\" \"1\" <Bauplatz> \"0\" </> </> </BUILDINGS>");
    EXPECT_EQ(level->getCatalogue(), nullptr);
    // The buildings are still made from the entry alone, with 0 for loads, capacity and price.
    EXPECT_EQ(level->getBuildings().size(), 4u);
    EXPECT_EQ(level->getBrunnenLoads(), 0);
    EXPECT_EQ(level->getRollerCapacity(false), 0);
    EXPECT_EQ(level->getBuildings()[3]->getUmbauInfo()->price, 0);
    moveMouse(150.f, 150.f);
    level->MouseMove(input(), nullptr);
    SeedType seed = 1;
    // 50 would pay for a sowing, so the field stays empty only for want of a plant entry, and the
    // failed try must cost nothing.
    level->setMoney(50);
    level->MouseLDown(input(), &seed);
    EXPECT_TRUE(level->getFelder()[0]->getPflanzen().empty()) << "no plant entry to sow";
    EXPECT_EQ(level->getMoney(), 50);
}

TEST_F(LevelLoadTest, CatalogueWithoutBuildingSectionIsLogged) {
    // Here the catalogue can be read but lacks the section for buildings, unlike the test above,
    // where the whole file is missing.
    testsupport::writeFile(work.file("Game/LevelData/Objekte.cfg"),
                           "<>\n \t</>\n<Objekte> <Lager> </Lager> </Objekte>\n");
    load("<BUILDINGS> <Bauplatz> </> </BUILDINGS>");
    EXPECT_EQ(level->getBuildingSection(), nullptr);
    EXPECT_EQ(level->getBuildings().size(), 1u);
    EXPECT_NE(gameLog().find("Level::setCatalogue   Kein Abschnitt Geb\xE4ude im Objektkatalog"),
              std::string::npos);
}

TEST_F(LevelLoadTest, NoItemLoadsNothing) {
    // Without an item the loading ends after the first of the ten steps, and the level stays
    // empty.
    level = std::make_unique<Level>(nullptr, &owner);
    EXPECT_EQ(owner.stepsTaken, 1);
    EXPECT_NE(gameLog().find("Level::load   KEINE Level-cfg gefunden!"), std::string::npos);
    EXPECT_TRUE(level->getFelder().empty());
    // An empty level still has to get through a frame of update and draw.
    setFrameTime(0.1);
    level->update();
    level->draw();
    // Having no goals at all must not count as having reached them.
    EXPECT_FALSE(level->goalsReached());
}

} // namespace
