// A level saved and read back into a freshly built level of the same map: stored goods and goal
// counts (more than the storehouse's first stage holds), the inputs of a running batch, buildings on building
// sites and two buildings of one name, plants with their water and growth, the goods of a market trip,
// goods and buildings saved under a former name.
#include "WorldTestSupport.h"

#include "world/objects/Feld.h"
#include "world/objects/Gebaeude.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"

#include <algorithm>

namespace {

using worldtest::LevelTest;

// The byte E4 is the Latin-1 letter. A hex escape runs on as long as hex digits follow, so it ends
// here only because "u" is not one.
constexpr const char* kSection = "Geb\xE4ude"; // Gebäude

class LevelRestoreTest : public LevelTest {
protected:
    /// The map of every test: a field, the well, the storehouse, the vehicle, two ovens and a
    /// building site on which a press can be built (stages 1 to 2).
    Level& world() {
        build();
        AnimationManager& store = *level->getAnimationManager();
        addAnimation(store, "bau", 100, 80);
        addAnimation(store, "werk", 100, 80, 4);
        addAnimation(store, "icon", 40, 40);
        const std::string catalogue =
            catalogueEndingWith(std::string("<") + kSection + ">" +
                                "<Presse> <Alte_Namen> \"Kelter\" </> <Animation> \"bau\" \"werk\" \"werk\" "
                                "</> <Verarbeitung> \"0\" \"2\" \"2\" </>"
                                "<Dauer> \"4\" </> <Rohstoff_In> \"A\" \"B\" </> <Rohstoff_Out> \"P\" </>"
                                "<Kosten> \"0\" \"50\" \"60\" </> </Presse>"
                                "<Ofen> <Alte_Namen> \"Backofen\" </> <Animation> \"bau\" \"werk\" \"werk\" "
                                "\"werk\" </> <Verarbeitung> \"0\" \"1\" </>"
                                "<Dauer> \"4\" </> <Rohstoff_In> \"A\" </> <Rohstoff_Out> \"P\" </> </Ofen>"
                                "<Bauplatz> <Animation> \"bau\" </> <Kosten> \"0\" </> </Bauplatz>"
                                "</" +
                                kSection + "></Objekte>");
        level->setCatalogue(tree(catalogue));
        level->loadRohstoffe(
            tree("<Rohstoffe> <A> <Animation> \"icon\" </> </A> <B> <Animation> \"icon\" </> </B>"
                 "<P> <Wert> \"30\" </> <Animation> \"icon\" </> </P>"
                 "<Papyrus> <Wert> \"10\" </> <Animation> \"icon\" </> </Papyrus>"
                 "<Mais> <Wert> \"15\" </> <Animation> \"icon\" </> </Mais> </Rohstoffe>")
                .get());
        level->loadFelder(tree("<Felder> " + fieldText("Feld1", 100, 400, 200) +
                               fieldText("Feld2", 400, 400, 200) + " </Felder>")
                              .get());
        level->createBuilding(5, 1, 1, "Brunnen");
        level->createBuilding(6, 1, 3, "Lager");
        level->createBuilding(7, 1, 1, "Roller");
        level->createBuilding(9, 1, 3, "Ofen");
        level->createBuilding(9, 1, 3, "Ofen");
        // The site has only stage 0. The plan attached below is what askRebuild and restore turn
        // into a press, starting at stage 1 and able to reach stage 2.
        auto* site = static_cast<Gebaeude*>(level->createBuilding(9, 0, 0, "Bauplatz"));
        auto plan = std::make_unique<UmbauInfo>();
        plan->name = "Presse";
        plan->first = 1;
        plan->second = 2;
        plan->price = 40;
        site->setUmbauInfo(std::move(plan));
        return *level;
    }

    /// Saves the level, builds the map afresh (the item's goal counts back to 0, as a new start
    /// leaves them) and restores the saved tree into it.
    std::unique_ptr<Node> saveAndResume() {
        // The tree is taken before the level is destroyed and is handed back to the caller, so
        // that a test can also look at what was written.
        std::unique_ptr<Node> saved = level->save();
        level.reset();
        // The item outlives the level, so its counts would still be there after the reset. Without
        // clearing them a goal check would pass even if restore read nothing.
        std::fill(item->goalProgress.begin(), item->goalProgress.end(), 0);
        world();
        level->restore(saved.get());
        return saved;
    }
    // Compares the internal name, not the display name, and keeps the order of the level's
    // building list. The tests with two ovens depend on that order to tell them apart.
    std::vector<Objekte*> named(const std::string& name) const {
        std::vector<Objekte*> out;
        for (Objekte* b : level->getBuildings())
            if (b->getName(false) == name)
                out.push_back(b);
        return out;
    }
    // Walks the children until getChild returns null. A null node gives an empty list, so a
    // missing section shows up as a failed comparison and not as a crash.
    static std::vector<std::string> childNames(const Node* node) {
        std::vector<std::string> names;
        for (int i = 0; const Node* c = node ? node->getChild(i) : nullptr; ++i)
            names.push_back(c->getName());
        return names;
    }
};

TEST_F(LevelRestoreTest, MoneyTimeStoreAndTheSavedGoalCountComeBack) {
    item->goalGoods = {"Papyrus", "Mais"};
    item->goalCounts = {5, 2};
    item->goalProgress = {1, 0};
    world();
    level->setMoney(321);
    level->setPlayedTime(75.25);
    // Three goods are stored against a saved count of 1, so the two possible sources of the goal
    // count give different results.
    store("Papyrus", 3);
    saveAndResume();
    EXPECT_EQ(level->getMoney(), 321);
    EXPECT_DOUBLE_EQ(level->getPlayedTime(), 75.25);
    EXPECT_EQ(level->countStored("Papyrus"), 3);
    EXPECT_EQ(item->goalProgress, (std::vector<int>{1, 0})) << "the saved count, not the three stored";
}

TEST_F(LevelRestoreTest, GoalsWithoutASavedCountAreCountedFromTheStore) {
    item->goalGoods = {"Papyrus"};
    item->goalCounts = {5};
    item->goalProgress = {0};
    world();
    store("Papyrus", 2);
    std::unique_ptr<Node> saved = level->save();
    // Without the ZIELE section restore has no count to read and falls back to the goods in the
    // store, here 2. The tree has to be edited between saving and restoring, so saveAndResume
    // cannot be used.
    saved->removeChild(saved->getChild(0, "ZIELE"));
    level.reset();
    world();
    level->restore(saved.get());
    EXPECT_EQ(item->goalProgress, std::vector<int>{2});
}

TEST_F(LevelRestoreTest, TheInputsOfARunningBatchAreSavedAsStoredGoodsAndComeBackIntoTheStore) {
    world();
    level->setMoney(100);
    // The first true makes the rebuild free and the second is the answer yes, so the press stands
    // after this one call.
    level->askRebuild(level->getObjectByName("Bauplatz"), true, true);
    auto* press = static_cast<Gebaeude*>(level->getObjectByName("Presse"));
    ASSERT_NE(press, nullptr);
    store("A", 2);
    store("B", 2);
    press->activate();
    ASSERT_TRUE(press->isBusy());
    ASSERT_EQ(press->getBatchCount(), 2);
    // An empty name counts goods of every kind. The store is empty at this point, so the four
    // entries found in the saved tree can only come from the running batch.
    ASSERT_EQ(level->countStored(""), 0);
    std::unique_ptr<Node> saved = saveAndResume();
    // Each stored good is an entry of its own: a batch count of 2 with the inputs A and B gives
    // two of each. The batch itself is not resumed, so the restored press is idle and its inputs
    // can be used again.
    EXPECT_EQ(childNames(saved->getChild(0, "ROHSTOFFE")), (std::vector<std::string>{"A", "A", "B", "B"}));
    Objekte* restored = level->getObjectByName("Presse");
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(restored->isBusy());
    EXPECT_EQ(level->countStored("A"), 2);
    EXPECT_EQ(level->countStored("B"), 2);
}

TEST_F(LevelRestoreTest, ABuildingSiteBuiltAndUpgradedIsBuiltAgainFreeAtItsStage) {
    world();
    level->setMoney(500);
    level->askRebuild(level->getObjectByName("Bauplatz"), false, true);
    Objekte* press = level->getObjectByName("Presse");
    ASSERT_NE(press, nullptr);
    press->upgrade();
    ASSERT_EQ(press->getStage(), 2);
    // The money is set after the rebuild and the upgrade are done. If restore charged the plan's
    // 40 or the upgrade's 50 when it builds the press again, 123 would not come back.
    level->setMoney(123);
    saveAndResume();
    // The fresh map has its site again, so restore has to replace it with the press and not add
    // the press beside it.
    EXPECT_TRUE(named("Bauplatz").empty());
    ASSERT_EQ(named("Presse").size(), 1u);
    EXPECT_EQ(named("Presse")[0]->getStage(), 2);
    EXPECT_EQ(level->getMoney(), 123) << "nothing paid";
}

TEST_F(LevelRestoreTest, TwoBuildingsOfOneNameKeepTheirOwnStagesWithinWhatTheDataDefines) {
    const struct {
        int first, second;
        // The last case asks for stage 99 of an oven that ends at stage 3 and gets 3. The pairs
        // 1/3 and 3/1 would show stages that were swapped between the two ovens.
        int wantFirst, wantSecond;
    } cases[] = {{1, 3, 1, 3}, {3, 1, 3, 1}, {2, 2, 2, 2}, {1, 99, 1, 3}};
    for (const auto& c : cases) {
        world();
        std::unique_ptr<Node> saved = level->save();
        Node* gebaeude = saved->getChild(0, "GEBAEUDE");
        int k = 0;
        for (int i = 0; Node* child = gebaeude->getChild(i); ++i)
            if (child->getName() == "Ofen") {
                // The new entry goes in at the index of the old one. The order of the ovens is
                // kept, and the next step of the loop moves past the entry just added.
                gebaeude->removeChild(child);
                auto stage = std::make_unique<Node>("Ofen");
                // k counts only the ovens, so the first one met gets c.first and the second
                // c.second, wherever they stand among the other buildings.
                stage->addValue(std::make_unique<NodeValue>(k++ == 0 ? c.first : c.second));
                gebaeude->addChild(std::move(stage), i);
            }
        level.reset();
        world();
        level->restore(saved.get());
        const std::vector<Objekte*> ovens = named("Ofen");
        ASSERT_EQ(ovens.size(), 2u);
        EXPECT_EQ(ovens[0]->getStage(), c.wantFirst) << c.first << "/" << c.second;
        EXPECT_EQ(ovens[1]->getStage(), c.wantSecond) << c.first << "/" << c.second;
        level.reset();
    }
}

TEST_F(LevelRestoreTest, BuildingsSavedUnderAFormerNameComeBackUnderThePresentOne) {
    world();
    level->setMoney(500);
    level->askRebuild(level->getObjectByName("Bauplatz"), false, true);
    std::unique_ptr<Node> saved = level->save();
    // As a level saved before the oven and the press were renamed: both ovens at their top stage.
    Node* gebaeude = saved->getChild(0, "GEBAEUDE");
    std::vector<std::unique_ptr<Node>> renamed;
    // Removing a child moves the next one to index 0, so the loop ends when the section is empty.
    // The new entries wait in a separate list, because adding them here would keep the loop
    // running for ever.
    while (Node* child = gebaeude->getChild(0)) {
        // The name is copied and the stage is read before removeChild, after which the child must
        // not be used.
        const std::string name = child->getName();
        const std::string old = name == "Ofen" ? "Backofen" : name == "Presse" ? "Kelter" : name;
        auto entry = std::make_unique<Node>(old);
        entry->addValue(std::make_unique<NodeValue>(name == "Ofen" ? 3 : child->getInt(0, 0)));
        renamed.push_back(std::move(entry));
        gebaeude->removeChild(child);
    }
    for (auto& entry : renamed)
        gebaeude->addChild(std::move(entry));
    level.reset();
    world();
    level->restore(saved.get());
    const std::vector<Objekte*> ovens = named("Ofen");
    ASSERT_EQ(ovens.size(), 2u);
    EXPECT_EQ(ovens[0]->getStage(), 3);
    EXPECT_EQ(ovens[1]->getStage(), 3);
    EXPECT_EQ(named("Presse").size(), 1u) << "built again on its site";
    EXPECT_TRUE(named("Bauplatz").empty());
    // Saving again writes the present names, so the former ones are gone after one round. The
    // temporary tree lives until the end of the full expression, which keeps the node valid while
    // childNames reads it.
    EXPECT_EQ(childNames(level->save()->getChild(0, "GEBAEUDE")),
              (std::vector<std::string>{"Brunnen", "Lager", "Roller", "Ofen", "Ofen", "Presse"}));
}

TEST_F(LevelRestoreTest, PlantsComeBackWithTheirExactWaterAndGrowthInsideTheirField) {
    world();
    Feld* second = level->getFelder()[1];
    ASSERT_TRUE(second->sow(level->getCatalogue()->getChild(0, "Papyrus")));
    for (Pflanze* p : second->getPflanzen()) {
        // 12.5 and 3 have exact binary forms, so the checks after the restore can compare floats
        // for equality.
        p->remainingGrowth = 12.5f;
        p->water = 3.0f;
    }
    saveAndResume();
    // The plants must return to the field they were saved with: the first field stays empty and
    // the second has its three again.
    EXPECT_TRUE(level->getFelder()[0]->getPflanzen().empty());
    const std::vector<Pflanze*> plants = level->getFelder()[1]->getPflanzen();
    ASSERT_EQ(plants.size(), 3u);
    for (Pflanze* p : plants) {
        EXPECT_EQ(p->getName(false), "Papyrus");
        EXPECT_EQ(p->remainingGrowth, 12.5f);
        EXPECT_EQ(p->water, 3.0f);
        const platform::Vec2 at = p->getPosition(false);
        // The second field starts at 400, 400 and is 200 wide and high, hence the range from 400
        // to 600 on both axes.
        EXPECT_TRUE(at.x >= 400.f && at.x <= 600.f && at.y >= 400.f && at.y <= 600.f) << at.x << "," << at.y;
        const auto& draw = level->getDrawList();
        // A plant that is only in its field's list would not be drawn, so restore has to enter it
        // in the draw list as well.
        EXPECT_NE(std::find(draw.begin(), draw.end(), p), draw.end());
    }
}

TEST_F(LevelRestoreTest, TheGoodsOfARunningTripAreBackInTheStoreAndTheVehicleIsHome) {
    world();
    level->setMoney(100);
    store("Papyrus", 1);
    // Sends the whole content of the store, which is the one Papyrus, so the good is on the road
    // when the level is saved.
    level->sendRoller(*static_cast<Lager*>(level->getObjectByType(kTypLager))->getRohstoffListe());
    std::unique_ptr<Rohstoff> offer(goods("Mais"));
    offer->count = 3;
    level->buyItems({offer.get()});
    // Two Mais at 15 each are paid for: 100 less 30 leaves 70. The same two are expected in the
    // store after the restore.
    ASSERT_EQ(level->getMoney(), 70);
    saveAndResume();
    EXPECT_EQ(level->getMoney(), 70);
    EXPECT_EQ(level->countStored("Papyrus"), 1);
    EXPECT_EQ(level->countStored("Mais"), 2) << "bought and paid for before the level was left";
    EXPECT_FALSE(level->getObjectByType(kTypRoller)->isBusy());
}

TEST_F(LevelRestoreTest, GoodsSavedUnderAFormerNameComeBackUnderThePresentOne) {
    item->goalGoods = {"Maize"};
    item->goalCounts = {5};
    item->goalProgress = {0};
    world();
    // A renamed kind lists its former names; "Mais" is also a kind of its own in this map.
    level->loadRohstoffe(
        tree("<Rohstoffe> <Maize> <Alte_Namen> \"Korn\" \"Mais\" </> <Animation> \"icon\" </> </Maize>"
             "</Rohstoffe>")
            .get());
    // The three names take three paths: Korn is only a former name and becomes Maize, Mais is a
    // present kind and is kept although Maize lists it too, and Gold matches nothing and is
    // logged.
    level->restore(tree("<ACTIVE_LEVEL> <ROHSTOFFE> <Korn> \"1\" </> <Korn> \"1\" </> <Mais> \"1\" </>"
                        "<Gold> \"1\" </> </ROHSTOFFE> <ZIELE> <Korn> \"1\" </> </ZIELE> </ACTIVE_LEVEL>")
                       .get());
    EXPECT_EQ(level->countStored("Maize"), 2);
    EXPECT_EQ(level->countStored("Mais"), 1) << "a name that is a kind of its own stays that kind";
    EXPECT_EQ(level->countStored(""), 3) << "a name of no kind, present or former, is passed over";
    // The saved count of 1 wins over the two Maize now in the store, so the former name was also
    // resolved in the goals.
    EXPECT_EQ(item->goalProgress, std::vector<int>{1}) << "the goal count saved under the former name";
    EXPECT_NE(gameLog().find("rohstoff mit namen __Gold__nicht gefunden!"), std::string::npos);
    EXPECT_EQ(gameLog().find("__Korn__"), std::string::npos);
    const std::unique_ptr<Node> again = level->save();
    EXPECT_EQ(childNames(again->getChild(0, "ROHSTOFFE")),
              (std::vector<std::string>{"Maize", "Maize", "Mais"}));
    EXPECT_EQ(childNames(again->getChild(0, "ZIELE")), std::vector<std::string>{"Maize"});
}

TEST_F(LevelRestoreTest, BrokenEntriesArePassedOver) {
    world();
    level->setMoney(55);
    // The first field has no INDEX and the second names field 7 of a map with two, so both are
    // skipped whole. In the third only the unknown plant is dropped and the Papyrus after it still
    // comes back.
    auto saved =
        tree("<ACTIVE_LEVEL> <GUTHABEN> </GUTHABEN> <ROHSTOFFE> <Gold> \"1\" </> <A> \"1\" </> </>"
             "<GEBAEUDE> <Schloss> \"2\" </> </> <FELDER> <Feld> <PFLANZEN> <Papyrus> </> </> </Feld>"
             "<Feld> <INDEX> \"7\" </> <PFLANZEN> <Papyrus> </> </> </Feld>"
             "<Feld> <INDEX> \"0\" </> <PFLANZEN> <Unkraut> </> <Papyrus> </> </> </Feld> </FELDER>"
             "</ACTIVE_LEVEL>");
    level->restore(saved.get());
    EXPECT_EQ(level->getMoney(), 55) << "a money node without a value";
    EXPECT_EQ(level->countStored(""), 1);
    const std::vector<Pflanze*> plants = level->getFelder()[0]->getPflanzen();
    // Exactly one plant also shows that a missing INDEX is not taken as 0, which would have put a
    // second one here.
    ASSERT_EQ(plants.size(), 1u);
    EXPECT_EQ(plants[0]->remainingGrowth, 40.f) << "without saved values the catalogue's";
    EXPECT_TRUE(level->getFelder()[1]->getPflanzen().empty());
}

TEST_F(LevelRestoreTest, OversizedSavedValuesAreClamped) {
    struct Case {
        const char* guthaben;
        int money;
    };
    // Converting a double outside the range of int is undefined in C++, so the value has to be
    // limited first. 2147483648 is the first whole number above the range, nan leaves the money as
    // it was, and 77.9 loses its fraction.
    const Case cases[] = {{"1e30", 2147483647},
                          {"-1e30", -2147483647 - 1},
                          {"nan", 55},
                          {"2147483648", 2147483647},
                          {"77.9", 77}};
    for (const Case& c : cases) {
        world();
        level->setMoney(55);
        level->restore(
            tree(std::string("<ACTIVE_LEVEL> <GUTHABEN> \"") + c.guthaben + "\" </GUTHABEN> </ACTIVE_LEVEL>")
                .get());
        EXPECT_EQ(level->getMoney(), c.money) << c.guthaben;
    }

    // More plants on one field than a field holds: the rest is left out, with a log line.
    world();
    std::string plants;
    // Five more than the limit: 1005 entries in the file give 1000 plants. The expected log text
    // spells the limit out, so it has to change together with kMaxPflanzen.
    for (int i = 0; i < Feld::kMaxPflanzen + 5; ++i)
        plants += "<Papyrus> </Papyrus>";
    level->restore(tree("<ACTIVE_LEVEL> <FELDER> <Feld> <INDEX> \"1\" </INDEX> <PFLANZEN> " + plants +
                        " </PFLANZEN> </Feld> </FELDER> </ACTIVE_LEVEL>")
                       .get());
    EXPECT_EQ(level->getFelder()[1]->getPflanzen().size(), std::size_t(Feld::kMaxPflanzen));
    EXPECT_NE(gameLog().find("Level::restore   PFLANZEN beyond 1000 on field 1 left out"), std::string::npos);
}

TEST_F(LevelRestoreTest, AFullerStoreThanTheFirstStageHoldsComesBackWithTheStoreStage) {
    item->goalGoods = {"A"};
    item->goalCounts = {20};
    item->goalProgress = {4};
    world();
    Objekte* lager = level->getObjectByType(kTypLager);
    lager->raiseStage();
    ASSERT_EQ(lager->getStage(), 2);
    // Eleven goods do not fit the first stage, which is full at nine. Restore must therefore raise
    // the storehouse before it fills it, or goods would be refused and the log line checked below
    // would appear.
    store("A", 11);
    saveAndResume();
    EXPECT_EQ(level->getObjectByType(kTypLager)->getStage(), 2);
    EXPECT_EQ(level->countStored("A"), 11);
    EXPECT_EQ(item->goalProgress, std::vector<int>{4});
    EXPECT_EQ(gameLog().find("Konnte Rohstoff"), std::string::npos);
}

TEST_F(LevelRestoreTest, GoodsTheStoreRefusesAreLoggedAndLost) {
    world();
    store("A", 9);
    std::unique_ptr<Node> saved = level->save();
    // Nine goods fill the storehouse at stage 1, so the added entry is the tenth. It is refused,
    // and the nine before it are unaffected.
    saved->getChild(0, "ROHSTOFFE")->addChild(std::make_unique<Node>("B"));
    level.reset();
    world();
    level->restore(saved.get());
    EXPECT_EQ(level->countStored("A"), 9);
    EXPECT_EQ(level->countStored("B"), 0);
    EXPECT_NE(gameLog().find("Konnte Rohstoff nicht hinzuf\xFCgen...!"), std::string::npos);
}

} // namespace
