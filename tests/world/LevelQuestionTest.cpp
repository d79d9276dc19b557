/*
 * Drives a level through the question that comes before an upgrade or a rebuild, and checks what
 * the answer does to stage, money and the list of buildings. The fixture supplies the question
 * panel and two kinds of building, one with an upgrade to buy and one site with a planned building
 * on it. A test calls askUpgrade or askRebuild once to put the question, which leaves the building
 * pending, and again with the last argument true to carry it out. The third tutorial and a free
 * rebuild need only one call.
 */
#include "WorldTestSupport.h"

#include "ui/GuiElement.h"
#include "world/InfoBox.h"
#include "world/objects/Gebaeude.h"

namespace {

using worldtest::LevelTest;

constexpr const char* kBaeckerei = "Baeckerei";

class LevelQuestionTest : public LevelTest {
protected:
    void SetUp() override {
        LevelTest::SetUp();
        GuiElementDesc desc(13, nullptr, nullptr, nullptr, nullptr);
        GuiBehaviour behaviour(nullptr, nullptr, true, true, 0.0, 0.0, true);
        GuiRect r{0, 0, 100, 100, false};
        ScreenRect source;
        panel = std::make_unique<GuiElement>(&desc, &r, &source, &behaviour, nullptr, "", GuiBorder{},
                                             GuiBorder{});
        panel->setAlpha(0.f);
        owner.questionPanel = panel.get();
    }
    // The owner holds a plain pointer to the panel, so the base fixture is torn down first and the
    // panel is freed after it.
    void TearDown() override {
        LevelTest::TearDown();
        panel.reset();
    }
    /// A production building with an upgrade to stage 2 for 60.
    Gebaeude* building() {
        auto* b = new Gebaeude(level.get());
        // Entry 1 of Kosten is what leaving stage 1 costs: 100 less 60 leaves the 40 the tests
        // expect.
        b->load(tree("<Muehle> <Name> \"Mill\" </> <Kosten> \"0\" \"60\" \"90\" </> </Muehle>").get(), 1, 2);
        b->createUpgradeButton(2);
        level->addBuilding(b);
        return b;
    }
    /// A building site on which the planned building costs price.
    Gebaeude* site(int price) {
        auto* s = new Gebaeude(level.get());
        // The 7 is the site's own cost. It turns up again as the price of the way back once the
        // planned building stands.
        s->load(tree("<Bauplatz> <Name> \"Site\" </> <Kosten> \"7\" </> </Bauplatz>").get(), 0, 0);
        auto info = std::make_unique<UmbauInfo>();
        info->name = kBaeckerei;
        info->first = 1;
        info->second = 2;
        info->price = price;
        s->setUmbauInfo(std::move(info));
        s->createUmbauButton();
        level->addBuilding(s);
        return s;
    }
    std::unique_ptr<GuiElement> panel;
};

TEST_F(LevelQuestionTest, UpgradeAsksFirstAndIsCarriedOutOnYes) {
    buildMap();
    level->setMoney(100);
    Gebaeude* b = building();
    level->askUpgrade(b, false);
    EXPECT_EQ(level->getPendingUpgrade(), b);
    EXPECT_EQ(owner.state, 9);
    EXPECT_FLOAT_EQ(panel->getDesc().alphaSpeed, 255.f) << "fading in";
    EXPECT_EQ(b->getStage(), 1) << "nothing happens before the answer";
    level->askUpgrade(b, false);
    EXPECT_EQ(b->getStage(), 1) << "no second question while one shows";
    // No frames run here, so the fade is completed by hand before the answer is given.
    panel->setAlpha(255.f);
    level->askUpgrade(b, true); // the answer yes
    EXPECT_EQ(b->getStage(), 2);
    EXPECT_EQ(level->getMoney(), 40);
    EXPECT_EQ(level->getPendingUpgrade(), nullptr);
    EXPECT_EQ(b->getUpgradeButton(), nullptr) << "at its last stage";
    EXPECT_EQ(owner.tutorials.back(), "Muehle");
}

TEST_F(LevelQuestionTest, ThirdTutorialUpgradesAtOnce) {
    item->name = "Tutorial Part 3";
    buildMap();
    level->setMoney(100);
    Gebaeude* b = building();
    level->askUpgrade(b, false);
    EXPECT_EQ(b->getStage(), 2);
    EXPECT_EQ(level->getMoney(), 40);
    EXPECT_EQ(owner.state, 1);
}

TEST_F(LevelQuestionTest, RebuildNeedsThePriceThenAsksThenBuilds) {
    buildMap();
    Gebaeude* s = site(120);
    level->setMoney(100);
    level->askRebuild(s, false, false);
    ASSERT_EQ(level->getFloatingTexts().size(), 1u);
    EXPECT_EQ(level->getFloatingTexts()[0]->text, " (120)") << "the no-money text (none here) and the price";
    EXPECT_EQ(level->getPendingRebuild(), nullptr);
    // Money equal to the price is enough: 120 less 120 leaves 0, while 100 was refused above.
    level->setMoney(120);
    level->askRebuild(s, false, false);
    EXPECT_EQ(level->getPendingRebuild(), s);
    EXPECT_EQ(owner.state, 9);
    panel->setAlpha(255.f);
    level->askRebuild(s, false, true);
    EXPECT_EQ(level->getMoney(), 0);
    EXPECT_EQ(level->getPendingRebuild(), nullptr);
    const Objekte* built = level->getBuildings().back();
    EXPECT_EQ(built->getName(false), kBaeckerei);
    ASSERT_NE(built->getUmbauInfo(), nullptr);
    EXPECT_EQ(built->getUmbauName(), "Bauplatz") << "it leads back to the site";
    EXPECT_EQ(built->getUmbauInfo()->price, 7);
    EXPECT_EQ(built->getStage(), 1);
    EXPECT_EQ(level->getObjectByName("Bauplatz"), nullptr) << "the site is gone";
}

TEST_F(LevelQuestionTest, FreeRebuildNeitherAsksNorPays) {
    buildMap();
    Gebaeude* s = site(500);
    // The money is left unset here, so a price of 500 could not be paid if it were asked for.
    level->askRebuild(s, true, true);
    EXPECT_EQ(level->getMoney(), 0);
    EXPECT_EQ(owner.state, 1);
    EXPECT_EQ(level->getObjectByName("Bauplatz"), nullptr);
    // The new building keeps the record name of the site, so it is found by "Bauplatz" here
    // although its own name differs.
    EXPECT_EQ(level->getObjectByRecordName("Bauplatz"), level->getBuildings().back());
}

} // namespace
