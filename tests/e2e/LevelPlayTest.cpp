// A whole level of the sample data played headless: loaded from the archive and from loose files,
// then sown, watered, harvested, stored and sold by scripted mouse input until its goals are
// reached, with the money and the store checked on the way. The Level is driven the way the game
// screen drives it: one update and one drawing per frame, mouse moves and left clicks on the map.
#include "SampleRun.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/FrameTimer.h"
#include "core/InputState.h"
#include "core/Node.h"
#include "core/SingleInstances.h"
#include "e2e/DrawnThings.h"
#include "e2e/LevelFarmer.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "gfx/GameFiles.h"
#include "gfx/Poly.h"
#include "support/ShellStart.h"
#include "world/Level.h"
#include "world/LevelItem.h"
#include "world/LevelOwner.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/ObjektButton.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

#include <gtest/gtest.h>

namespace {

using e2e::Data;

/// Plays the market window's part: whatever the window is opened over is sent to the market.
class MarketOwner : public LevelOwner {
public:
    int getGameState() const override { return 1; }
    void setGameState(int) override {}
    GuiElement* getQuestionPanel() override { return nullptr; }
    void showTutorialDialog(const std::string&) override {}
    void createLoadingScreen(int) override {}
    void loadingStep(const std::string& caption, int increment) override {
        captions.push_back(caption);
        steps += increment;
    }
    void openSaleDialog(std::vector<Rohstoff*>* stored) override {
        ++opened;
        pending = stored ? *stored : std::vector<Rohstoff*>{};
    }
    bool hasOwnCursor() override { return true; }

    std::vector<std::string> captions;
    int steps = 0;
    int opened = 0;
    std::vector<Rohstoff*> pending;
};

class LevelPlay : public ::testing::TestWithParam<Data> {
protected:
    void SetUp() override {
        if (!e2e::sampleDataBuilt())
            GTEST_SKIP() << "the sample data is not built";
        run = std::make_unique<e2e::SampleRun>(GetParam());
        singleInstances::destroyAll();
        resetShellState();
        ASSERT_EQ(testsupport::startShell(), S_OK);
        Engine::getInstance()->getFrameTimer()->tick();
    }
    void TearDown() override {
        level.reset();
        item.reset();
        singleInstances::destroyAll();
        resetShellState();
        run.reset();
    }

    /// The level entry of that name from the sample level list.
    void startLevel(const std::string& name) {
        const std::shared_ptr<const Node> list = loadGameTree("Game\\Levels.cfg");
        ASSERT_NE(list, nullptr);
        const Node* entry =
            list->getChild(0, "LEVEL") ? list->getChild(0, "LEVEL")->getChild(0, name) : nullptr;
        ASSERT_NE(entry, nullptr) << name;
        item = std::make_unique<LevelItem>(0.f, 0.f);
        item->readEntry(entry, std::shared_ptr<const Node>(list, list->getChild(0, "BG")), 1);
        level = std::make_unique<Level>(item.get(), &owner);
    }

    /// One frame of 50 ms as the game screen runs it: update, then the map and the floating texts.
    void frame() {
        platform::manualClock().advanceMillis(50.0);
        Engine::getInstance()->getFrameTimer()->tick();
        level->update();
        Canvas* canvas = activeCanvas();
        canvas->beginFrame(0xFF000000u);
        level->draw();
        level->drawFloatingTexts();
        canvas->endFrame();
        // The presents step the manual clock by themselves; the next frame measures from here.
        Engine::getInstance()->getFrameTimer()->tick();
    }
    void play(double seconds) {
        for (double t = 0; t < seconds; t += 0.05)
            frame();
    }
    /// Runs frames until the condition holds, at most limit seconds; false when it never did.
    template <class F> bool playUntil(F done, double limit) {
        for (double t = 0; t < limit; t += 0.05) {
            if (done())
                return true;
            frame();
        }
        return done();
    }

    void clickAt(platform::Vec2 p, SeedType seed = 0) {
        Mouse* m = DInput::getInstance()->getMouse();
        m->x = p.x;
        m->y = p.y;
        level->MouseMove(m, &seed);
        level->MouseLDown(m, &seed);
        frame();
    }
    static platform::Vec2 centreOf(const Feld* f) {
        const platform::Rect b = f->getPoly()->getBoundingRect();
        return {float(b.left + b.right) / 2.f, float(b.top + b.bottom) / 2.f};
    }
    static platform::Vec2 centreOf(const Objekte* o) {
        const platform::Vec2 p = o->getPosition(false);
        return {p.x + float(o->getFrameWidth() / 2), p.y + float(o->getFrameHeight() / 2)};
    }

    void sowAll() {
        for (const Feld* f : level->getFelder())
            clickAt(centreOf(f), seedType::kPapyrus);
    }
    void harvestStoreAndSell() {
        ASSERT_TRUE(playUntil(
            [&] {
                for (const Feld* f : level->getFelder())
                    if (!f->isHarvestable())
                        return false;
                return true;
            },
            40.0))
            << "the papyrus grows in 20 s";
        for (const Feld* f : level->getFelder()) {
            ASSERT_FALSE(f->getFirstPflanze()->isWithered());
            clickAt(centreOf(f));
        }
        play(2.5);
        ASSERT_EQ(level->getGoods().size(), 4u) << "one bundle from each field";
        while (!level->getGoods().empty()) {
            const std::size_t before = level->getGoods().size();
            ASSERT_NE(level->getGoods().front()->getCurrentAnimation(), nullptr) << "the icon";
            clickAt(centreOf(level->getGoods().front()));
            ASSERT_EQ(level->getGoods().size(), before - 1);
        }
        EXPECT_EQ(level->countStored("Papyrus"), 4);
        const int money = level->getMoney();
        clickAt(centreOf(level->getObjectByType(7)));
        ASSERT_EQ(owner.opened, ++sales) << "a click on the idle cart opens the market";
        level->sendRoller(owner.pending);
        EXPECT_EQ(level->countStored(""), 0);
        EXPECT_TRUE(level->getObjectByType(7)->isBusy());
        play(11.5);
        EXPECT_EQ(level->getMoney(), money);
        play(1.0);
        EXPECT_EQ(level->getMoney(), money + 4 * 25) << "four bundles of papyrus at 25";
    }

    std::unique_ptr<e2e::SampleRun> run;
    std::unique_ptr<LevelItem> item;
    std::unique_ptr<Level> level;
    MarketOwner owner;
    int sales = 0;
};

TEST_P(LevelPlay, SowWaterHarvestStoreAndSellUntilTheGoalsAreReached) {
    startLevel("Tutorial Part 3");
    EXPECT_EQ(owner.steps, 10);
    ASSERT_EQ(level->getFelder().size(), 4u);
    ASSERT_NE(level->getObjectByType(5), nullptr);
    ASSERT_NE(level->getObjectByType(6), nullptr);
    ASSERT_NE(level->getObjectByType(7), nullptr);
    for (const Feld* f : level->getFelder())
        ASSERT_NE(f->getPoly(), nullptr);
    EXPECT_EQ(level->getMoney(), 80);
    EXPECT_EQ(item->goalMoney, 150);
    auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
    EXPECT_EQ(well->getLoads(), 5);
    for (const Objekte* b : level->getBuildings())
        EXPECT_NE(b->getCurrentAnimation(), nullptr) << b->getName(false);
    for (const char* tool : {"aussaehen", "Sense", "Spaten", "Giesskanne", "Blasebalk", "Sanduhr"})
        EXPECT_NE(level->getAnimationManager()->findAnimation(tool), nullptr) << tool;

    // First round: sow the four fields, water each once.
    play(0.5);
    sowAll();
    EXPECT_EQ(level->getMoney(), 40);
    for (const Feld* f : level->getFelder())
        EXPECT_EQ(f->getPflanzen().size(), 14u);
    for (const Feld* f : level->getFelder())
        clickAt(centreOf(f));
    EXPECT_EQ(well->getLoads(), 1);
    harvestStoreAndSell();
    EXPECT_EQ(level->getMoney(), 140);
    EXPECT_FALSE(level->goalsReached());
    EXPECT_TRUE(level->canContinue());

    // Second round: the well runs dry and is refilled on the way.
    sowAll();
    EXPECT_EQ(level->getMoney(), 100);
    clickAt(centreOf(level->getFelder()[0]));
    EXPECT_EQ(well->getLoads(), 0);
    clickAt(centreOf(well));
    EXPECT_TRUE(well->isBusy());
    EXPECT_EQ(level->getMoney(), 80);
    ASSERT_TRUE(playUntil([&] { return !well->isBusy(); }, 10.0));
    for (std::size_t i = 1; i < 4; ++i)
        clickAt(centreOf(level->getFelder()[i]));
    EXPECT_EQ(well->getLoads(), 2);
    harvestStoreAndSell();
    EXPECT_EQ(level->getMoney(), 180);
    EXPECT_TRUE(level->goalsReached());

    // Everything the level asked for was in the sample data.
    const std::string log = testsupport::readFile(run->work.file("Logs/Game_Log.txt"));
    for (const char* miss :
         {"Leere Animation", "nicht gefunden", "Keine Felder", "nicht im Katalog", "Kein Preis"})
        EXPECT_EQ(log.find(miss), std::string::npos) << miss << "\n" << log;
}

TEST_P(LevelPlay, EveryNameTheLevelLooksUpIsInTheSampleData) {
    startLevel("Level 1");
    const AnimationManager* store = level->getAnimationManager();
    for (const char* n : {"Sanduhr", "kaefig1", "kaefig2", "Pet_die", "bau_schild"})
        EXPECT_NE(store->findAnimation(n), nullptr) << n;
    for (const char* plant : {"Papyrus", "Zuckerrohr", "Mais"}) {
        Node* entry = level->getCatalogue()->getChild(0, plant);
        ASSERT_NE(entry, nullptr) << plant;
        Pflanze p(level.get());
        p.load(entry, 0, 0);
        EXPECT_EQ(int(p.animations.size()), entry->getChild(0, "Animation")->getValueCount()) << plant;
        EXPECT_NE(p.witheredLook, nullptr) << plant;
        EXPECT_GT(p.growthTime, 0.f) << plant;
        EXPECT_GT(p.waterNeed, 0.f) << plant;
        EXPECT_NE(level->getRohstoffManager()->findRohstoff(p.getRohstoffOut()), nullptr) << plant;
    }
    for (const Rohstoff* r : level->getRohstoffManager()->getPrototypes())
        EXPECT_EQ(r->animations.size(), 1u) << r->name;
    for (const Objekte* b : level->getBuildings()) {
        EXPECT_NE(b->getCurrentAnimation(), nullptr) << b->getName(false);
        EXPECT_NE(b->sanduhr, nullptr);
    }
    for (const Rohstoff* r : level->getBuyGoods())
        EXPECT_NE(r->getCurrentAnimation(), nullptr) << r->name;
}

TEST_P(LevelPlay, AJackalComesOnTimeIsCagedWithThreeClicksAndCollectedWithTheFourth) {
    startLevel("Level 6");
    EXPECT_FALSE(level->getDekos().empty()) << "the sample decorations stand on the map";
    play(18.9);
    EXPECT_TRUE(level->getAnimals().empty()) << "due at 20 s, within a second";
    play(0.5);
    ASSERT_EQ(level->getAnimals().size(), 1u);
    Tiere* jackal = level->getAnimals()[0];
    EXPECT_EQ(jackal->getName(false), "Jackal");
    EXPECT_EQ(jackal->animations.size(), 32u) << "walking and three eating phases in eight directions";
    ASSERT_NE(jackal->cageFront, nullptr);
    ASSERT_NE(jackal->cageBack, nullptr);
    const platform::Rect area = level->getTierArea();
    // The middle of its picture: it stands on the picture's bottom edge.
    auto onJackal = [&] {
        const platform::Vec2 p = jackal->getPosition(false);
        return platform::Vec2{p.x, float(p.y - jackal->getFrameHeight() / 2.0)};
    };
    for (int click = 1; click <= 3; ++click) {
        play(2.0); // it walks on between the clicks, inside its area
        const platform::Vec2 p = jackal->getPosition(false);
        EXPECT_GE(p.x, float(area.left));
        EXPECT_LE(p.x, float(area.right));
        EXPECT_GE(p.y, float(area.top));
        EXPECT_LE(p.y, float(area.bottom));
        clickAt(onJackal());
        EXPECT_EQ(jackal->getClicksLeft(), float(3 - click));
        EXPECT_EQ(jackal->cageFront->frame, double(click - 1));
    }
    const platform::Vec2 caged = jackal->getPosition(false);
    play(2.0);
    EXPECT_EQ(jackal->getPosition(false), caged) << "a caged jackal stays where it is";
    clickAt(onJackal());
    EXPECT_TRUE(level->getAnimals().empty());
    EXPECT_EQ(level->countStored("Jackal"), 1);

    const std::string log = testsupport::readFile(run->work.file("Logs/Game_Log.txt"));
    for (const char* miss : {"Leere Animation", "nicht gefunden", "Kein Tier"})
        EXPECT_EQ(log.find(miss), std::string::npos) << miss << "\n" << log;
}

TEST_P(LevelPlay, AWhirlwindComesSpinsAndFiveClicksBreakItUp) {
    startLevel("Level 7");
    play(28.9);
    EXPECT_TRUE(level->getWindhosen().empty()) << "due at 30 s, within a second";
    play(0.5);
    ASSERT_EQ(level->getWindhosen().size(), 1u);
    Windhose* w = level->getWindhosen()[0];
    EXPECT_EQ(w->getArea(), level->getSpawnArea());
    EXPECT_NE(w->texture, nullptr) << "its sand particle picture";
    play(3.0);
    EXPECT_GT(w->getDebris().size(), 20u);
    // The middle of its particles.
    auto inside = [&] { return e2e::debrisCentre(*w); };
    for (int click = 1; click <= 4; ++click) {
        clickAt(inside());
        EXPECT_EQ(w->getClicksLeft(), float(4 - click));
    }
    clickAt(inside());
    EXPECT_TRUE(level->getWindhosen().empty());
}

// Level 7's bakery is built on its site for the bakery's price; the built bakery's own button
// turns it back into the site for nothing (the site's own price), and the site then builds the
// bakery again at its price.
TEST_P(LevelPlay, TheBakeryIsBuiltOnItsSiteForItsPriceAndTurnsBackIntoTheSiteFree) {
    const std::string bakery = "B\xE4"
                               "ckerei"; // Bäckerei
    startLevel("Level 7");
    play(0.5);
    Objekte* site = level->getObjectByRecordName(bakery);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->getName(true), "Bakery on this site");
    EXPECT_EQ(site->getUmbauInfo()->price, 240);
    level->addMoney(300 - level->getMoney());
    level->askRebuild(site, false, true); // the question answered yes
    EXPECT_EQ(level->getMoney(), 60);
    Objekte* built = level->getObjectByName(bakery);
    ASSERT_NE(built, nullptr);
    ASSERT_NE(built->getUmbauInfo(), nullptr);
    EXPECT_EQ(built->getUmbauInfo()->price, 0) << "the way back";
    play(0.5);
    level->askRebuild(built, false, true);
    EXPECT_EQ(level->getMoney(), 60);
    EXPECT_EQ(level->getObjectByName(bakery), nullptr) << "the site stands again";
    Objekte* again = level->getObjectByRecordName(bakery);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getUmbauInfo()->price, 240);
}

// The building site's hammer stands beside the site, clear of its picture and inside the screen,
// so its price reads apart from the price on the site's board (a site at the screen's edge would
// have its hammer pushed onto it).
TEST_P(LevelPlay, TheBuildingSitesHammerStandsClearOfTheSite) {
    startLevel("Level 7");
    play(0.5);
    const Objekte* site = level->getObjectByRecordName("B\xE4"
                                                       "ckerei"); // Bäckerei
    ASSERT_NE(site, nullptr);
    const ObjektButton* hammer = site->getUmbauButton();
    ASSERT_TRUE(hammer && hammer->placed);
    const platform::Rect picture = e2e::drawnBox(*site);
    EXPECT_GE(hammer->x, 0.f);
    EXPECT_LE(hammer->x + hammer->width(), float(picture.left))
        << "hammer " << hammer->x << "+" << hammer->width() << ", the site's picture from " << picture.left;
}

INSTANTIATE_TEST_SUITE_P(SampleData, LevelPlay, ::testing::Values(Data::Archive, Data::LooseFiles),
                         [](const auto& info) {
                             return info.param == Data::Archive ? "Archive" : "LooseFiles";
                         });

} // namespace
