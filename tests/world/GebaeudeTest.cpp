// Production buildings and building sites: filling in batches, products, the idle swap, feeding
// and starving, the hit test, hover texts, the overlay, the buttons and the upgrade and rebuild
// questions.
#include "WorldTestSupport.h"

#include "ui/GuiElement.h"
#include "ui/Textmanager.h"
#include "world/InfoBox.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Gebaeude.h"
#include "world/objects/Lager.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Tiere.h"

#include <algorithm>

namespace {

using worldtest::LevelTest;

// The byte \xE4 is the Latin-1 form of the umlaut, so the tree must be given Latin-1 text and not
// UTF-8. The escape ends by itself here because the following "u" is not a hex digit.
constexpr const char* kSection = "Geb\xE4ude"; // Gebäude

/// A building entry of the test catalogue.
std::string entry(const std::string& name, const std::string& keys) {
    // Four pictures are listed, one for each of the stages 0 to 3. Stage 0 shows the site picture
    // "bau", the built stages all show "werk".
    return "<" + name + "> <Animation> \"bau\" \"werk\" \"werk\" \"werk\" </Animation> " + keys + " </" +
           name + ">";
}

// Fixture for the building tests. SetUp prepares the engine and the picture files, buildWorld
// makes a level with the catalogue below, and building() puts single houses into it. The level
// owns those houses, so their pointers end with level.reset() or a rebuild.
class GebaeudeTest : public LevelTest {
protected:
    void SetUp() override {
        // The base set-up has to come first: the lines below write into its work folder and
        // replace the engine links.
        LevelTest::SetUp();
        // The hub again, now with a text table, for the question and "NO_MONEY" texts.
        EngineLinks links;
        links.d3d = []() -> GraphicsService* { return D3D::getInstance(); };
        linkTextmanager(links);
        Engine::setLinks(links);
        Engine::getInstance()->loadConfig();
        timer()->tick();
        // The buttons and the coin: a sheet of 256 x 128 with the parts the buildings ask for.
        gfxtest::writePng(work.file("Game/hud.png"), 256, 128, [](int, int) { return 0xFFFFFFFFu; });
        // Each PART_RECT is left, top, right, bottom in hud.png, which gives four buttons of 64 x
        // 64 and a coin of 32 x 32. The button and price tests count on these sizes and on the
        // coin's place at 128, 0.
        testsupport::writeFile(
            work.file("Game/game.prt"),
            "<>\n \t</>\n<PRT> <TEXTUR> <SEARCHPATH> \"game\" </> <TEXTURNAME> \"hud.png\" </>" +
                part("upgrade_button", "0 0 64 64") + part("upgrade_button_m", "64 0 128 64") +
                part("umbau_button", "0 64 64 128") + part("umbau_button_m", "64 64 128 128") +
                part("gold", "128 0 160 32") + " </TEXTUR> </PRT>\n");
        // 192 x 128 holds six cells of 64 x 64 in three columns and two rows, the layout the
        // feeding indicator steps through.
        gfxtest::writePng(work.file("futter.png"), 192, 128, [](int, int) { return 0xFF00FF00u; });
    }
    static std::string part(const std::string& name, const std::string& rect) {
        std::string values;
        // Each space becomes a closing quote, a space and an opening quote, so "0 0 64 64" turns
        // into the four separate values "0" "0" "64" "64" once the outer quotes are added.
        for (char c : rect)
            values += c == ' ' ? std::string("\" \"") : std::string(1, c);
        return "<TEX_PART> <NAME_ID> \"" + name + "\" </> <PART_RECT> \"" + values +
               "\" </> <CUT_OUT> \"0\" </> "
               "</TEX_PART>";
    }

    /// The test catalogue's buildings (frames of 100 x 80) and the goose.
    static std::string buildings() {
        // Verarbeitung gives the greatest number of batches for each stage, and Rohstoff_In lists
        // the goods of one batch, with a kind repeated when several are needed. Kosten is read at
        // the current stage: a Presse at stage 1 is upgraded for 120, and the site at stage 0
        // shows 150. Changing a number here shifts the expected values in many tests.
        return std::string("<") + kSection + ">" +
               entry("Presse", "<Name> \"Press\" </> <Verarbeitung> \"0\" \"2\" \"2\" </> <Dauer> \"4\" </>"
                               "<Rohstoff_In> \"A\" \"A\" \"B\" </> <Rohstoff_Out> \"P\" </>"
                               "<Kosten> \"0\" \"120\" \"200\" </>") +
               entry("Ofen", "<Verarbeitung> \"0\" \"3\" </> <Dauer> \"4\" </> <Rohstoff_In> \"A\" </>"
                             "<Rohstoff_Out> \"P\" </>") +
               entry("Brauerei",
                     "<Verarbeitung> \"0\" \"2\" </> <Dauer> \"4\" </> <Rohstoff_In> \"Wasser\" </>"
                     "<Rohstoff_Out> \"P\" </>") +
               entry("Kessel", "<Verarbeitung> \"0\" \"3\" </> <Dauer> \"4\" </>"
                               "<Rohstoff_In> \"Wasser\" \"Wasser\" \"A\" </> <Rohstoff_Out> \"P\" </>") +
               entry("Stall",
                     "<Name> \"Goose house\" </> <Verarbeitung> \"0\" \"1\" \"2\" \"3\" </>"
                     "<Dauer> \"4\" </> <Rohstoff_In> \"A\" </> <Rohstoff_Out> \"Ei\" </>"
                     "<Pet> \"Gans\" </> <Futtertimer> \"60\" </> <Kosten> \"0\" \"50\" \"60\" </>"
                     "<Futteranim> <S1> \"futter.png\" \"192\" \"128\" <Offset> \"0.01\" \"0.02\" </> </S1>"
                     "<S2> \"futter.png\" \"192\" \"128\" </S2> </Futteranim>") +
               "<Windm\xFChle> <Animation> \"bau\" \"muehle\" </Animation> <Verarbeitung> \"0\" \"1\" </> "
               "<Dauer> \"8\" </> </Windm\xFChle>"
               "<B\xE4"
               "ckerei> <Animation> \"bau\" \"muehle\" </Animation> <Verarbeitung> \"0\" \"1\" </> "
               "<Dauer> \"8\" </> </B\xE4"
               "ckerei>" +
               entry("Bauplatz", "<Name> \"Building site\" </> <Kosten> \"150\" \"0\" </>") + "</" +
               kSection + "><Tiere> <Gans> <Name> \"Goose\" </> </Gans> </Tiere>";
    }

    // Builds a new level with a well and a storehouse but no production building. Tests that need
    // a second world call it again after level.reset().
    Level& buildWorld() {
        build();
        // The animations must be in the store before any building or good is created, because the
        // catalogue refers to them by name. The size of 100 x 80 is behind nearly every coordinate
        // expected below.
        AnimationManager& store = *level->getAnimationManager();
        addAnimation(store, "bau", 100, 80);
        addAnimation(store, "werk", 100, 80, 4);
        addAnimation(store, "muehle", 100, 80, 8);
        addAnimation(store, "icon", 40, 40);
        // The text added here brings the closing tag of Objekte along, so the helper's catalogue
        // has to leave that element open.
        level->setCatalogue(tree(catalogueEndingWith(buildings() + "</Objekte>")));
        // P is the only good here with a value above zero, which the sale test relies on. Wasser
        // has a name for the player that differs from its key, and Flour has none; the tooltip
        // tests need both kinds.
        level->loadRohstoffe(
            tree("<Rohstoffe> <A> <Animation> \"icon\" </> </A> <B> <Animation> \"icon\" </> </B>"
                 "<P> <Wert> \"30\" </> <Animation> \"icon\" </> </P>"
                 "<Flour> <Animation> \"icon\" </> </Flour>"
                 "<Wasser> <Name> \"Water\" </> <Wert> \"0\" </> </Wasser> </Rohstoffe>")
                .get());
        level->loadFelder(tree("<Felder> " + fieldText("Feld1", 100, 400, 200) + " </Felder>").get());
        // The first argument is the object type. The tests later find the well again through type
        // 5 and cast it to Brunnen.
        level->createBuilding(5, 1, 1, "Brunnen");
        level->createBuilding(6, 3, 3, "Lager");
        return *level;
    }

    /// A building of the catalogue at (x, y) between the two stages.
    Gebaeude* building(const std::string& name, int first, int last, float x = 200.f, float y = 300.f) {
        // The cast is unchecked and holds only because type 9 creates a Gebaeude. The level keeps
        // ownership of the returned building.
        auto* b = static_cast<Gebaeude*>(level->createBuilding(9, first, last, name));
        b->readPosition(
            tree("<Position> \"" + std::to_string(x) + "\" \"" + std::to_string(y) + "\" </>").get());
        return b;
    }

    // Looks at the goods lying or gliding on the map. Goods in the storehouse are not among them:
    // with four A stored and one batch taken, this finds the two on their way and countStored the
    // other two.
    std::vector<Rohstoff*> goodsNamed(const std::string& kind) const {
        std::vector<Rohstoff*> out;
        for (Rohstoff* r : level->getGoods())
            if (r->name == kind)
                out.push_back(r);
        return out;
    }

    int livingGeese() const {
        // Dying animals stay in the list while they fade, so isDead() has to be asked as well. The
        // comparison uses the catalogue key "Gans", not the displayed name "Goose".
        return int(std::count_if(level->getAnimals().begin(), level->getAnimals().end(),
                                 [](Tiere* t) { return t->getName(false) == "Gans" && !t->isDead(); }));
    }

    // The texts go into the engine's text manager and not into the level, so a test may load them
    // before buildWorld().
    static void texts(const std::string& entries) {
        Engine::getInstance()->getTextmanager()->loadTexteFromNode(
            tree("<L> <SPRACHEN> \"ENGLISCH\" </> <TEXTE> " + entries + " </TEXTE> </L>").get(), 0);
    }

    /// A question panel that is hidden (alpha 0) until the test shows it.
    GuiElement& questionPanel() {
        GuiElementDesc desc(13, nullptr, nullptr);
        desc.alpha = 0.f;
        GuiRect r{0.f, 0.f, 100.f, 100.f};
        ScreenRect source;
        GuiBehaviour behaviour(nullptr, nullptr, true, true, 0.5, 0.5, true);
        // The owner receives only a plain pointer, and the fixture's panel member keeps the
        // element alive. A second call replaces the panel and ends the reference returned by the
        // first.
        panel = std::make_unique<GuiElement>(&desc, &r, &source, &behaviour, nullptr, "", GuiBorder{},
                                             GuiBorder{});
        owner.questionPanel = panel.get();
        return *panel;
    }

    /// The mouse in the middle of a button.
    void overButton(const ObjektButton& b) { moveMouse(b.x + b.width() / 2.f, b.y + b.height() / 2.f); }

    // Owns the element that owner.questionPanel points to.
    std::unique_ptr<GuiElement> panel;
};

// ---- filling and products -----------------------------------------------------------------------

TEST_F(GebaeudeTest, AnIncompleteSecondBatchStopsTheFillAndLeavesItsGoodsInStore) {
    buildWorld();
    Gebaeude* press = building("Presse", 1, 1);
    // A batch needs two A and one B, and stage 1 allows two batches. The second one would find its
    // two A but no B, so it must not take the A either: 4 - 2 leaves 2.
    store("A", 4);
    store("B", 1);
    press->activate();
    EXPECT_TRUE(press->isBusy());
    EXPECT_EQ(press->getBatchCount(), 1);
    EXPECT_EQ(level->countStored("A"), 2);
    EXPECT_EQ(level->countStored("B"), 0);
    EXPECT_EQ(goodsNamed("A").size(), 2u) << "the first batch glides into the building";

    // Dauer is 4 seconds; the extra 0.2 makes sure that the frame which finishes the work has run.
    run(4.2);
    EXPECT_FALSE(press->isBusy());
    EXPECT_TRUE(goodsNamed("A").empty()) << "inputs vanish when they arrive";
    EXPECT_EQ(goodsNamed("P").size(), 1u);
}

// The rows sit on the side of the building that faces the screen's middle. At x = 700 the first
// product stands at 700 - 40 = 660 and each next one 40 further left; at x = 100 the row starts at
// 100 + 100 = 200 and runs to the right.
TEST_F(GebaeudeTest, ProductsLineUpInTwoRowsOnTheSideTowardsTheMiddle) {
    struct Case {
        float x;
        float xs[3];
    } cases[] = {
        // base point 700 + 80 high; products 40 x 40 to the left of a building in the right half
        {700.f, {660.f, 620.f, 580.f}},
        // in the left half they start at the building's right edge
        {100.f, {200.f, 240.f, 280.f}},
    };
    for (const Case& c : cases) {
        buildWorld();
        Gebaeude* ofen = building("Ofen", 1, 1, c.x, 300.f);
        // One A makes one batch in the Ofen and stage 1 allows three, so this fill gives the three
        // products.
        store("A", 3);
        ofen->activate();
        run(4.2);
        const std::vector<Rohstoff*> products = goodsNamed("P");
        ASSERT_EQ(products.size(), 3u) << c.x;
        // The upper row is at half the building's height, 300 + 80 / 2 = 340, and the lower one 30
        // below it. The products alternate between the two.
        const float ys[] = {340.f, 370.f, 340.f};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(products[i]->getPosition(false).x, c.xs[i]) << c.x << " product " << i;
            EXPECT_FLOAT_EQ(products[i]->getPosition(false).y, ys[i]) << c.x << " product " << i;
        }
        // The old level must go before the next pass builds its own, so that no products of the
        // first case are counted in the second.
        level.reset();
    }
}

TEST_F(GebaeudeTest, FillsThatCannotStart) {
    buildWorld();
    Gebaeude* press = building("Presse", 1, 1);
    press->activate();
    EXPECT_FALSE(press->isBusy()) << "an empty storehouse";
    // One A is missing from the batch of two A and one B. The two goods that are there must remain
    // in store after the refused fill.
    store("A", 1);
    store("B", 1);
    press->activate();
    EXPECT_FALSE(press->isBusy()) << "not one complete batch";
    EXPECT_EQ(level->countStored(""), 2);

    Gebaeude* site = building("Bauplatz", 0, 0);
    std::vector<Rohstoff*> candidates = level->getLagerRohstoffe({});
    EXPECT_FALSE(site->fill(&candidates)) << "a building site is never filled";

    // This A completes the batch, so the building starts and the store is empty again.
    store("A", 1);
    press->activate();
    ASSERT_TRUE(press->isBusy());
    // Another full batch, and stage 1 would have room for it. Only the running work can be the
    // reason that all three goods stay where they are.
    store("A", 2);
    store("B", 1);
    press->activate();
    EXPECT_EQ(level->countStored(""), 3) << "a busy building takes nothing";
}

TEST_F(GebaeudeTest, WaterComesFromTheWellOneLoadABatch) {
    buildWorld();
    Gebaeude* brauerei = building("Brauerei", 1, 1);
    const int loads = level->getBrunnenLoads();
    // The fill takes two loads. With three or more in the well at least one is left over, and the
    // last check can tell taken loads from those that were merely offered.
    ASSERT_GE(loads, 3);
    brauerei->activate();
    EXPECT_EQ(brauerei->getBatchCount(), 2);
    EXPECT_EQ(level->getBrunnenLoads(), loads - 2);
    EXPECT_EQ(goodsNamed("Wasser").size(), 2u) << "only the taken loads glide; the others are released";
}

TEST_F(GebaeudeTest, ABatchOfTwoLoadsIsTakenOnlyWhileTheWellHoldsBoth) {
    buildWorld();
    Gebaeude* kessel = building("Kessel", 1, 1);
    store("A", 3);
    auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
    // Each batch takes two loads and one A. Five loads allow two batches, 2 x 2 = 4, and leave
    // one, although the goods and the stage would allow a third.
    well->setLoads(5);
    kessel->activate();
    EXPECT_EQ(kessel->getBatchCount(), 2) << "a third batch would need two of the one load left";
    EXPECT_EQ(level->getBrunnenLoads(), 1);
    EXPECT_EQ(level->countStored("A"), 1) << "the refused batch's goods stay in store";
    EXPECT_EQ(goodsNamed("Wasser").size(), 4u);
}

TEST_F(GebaeudeTest, ABusyBuildingsWellLoadsAreNotSavedAsGoods) {
    buildWorld();
    Gebaeude* kessel = building("Kessel", 1, 1);
    store("A", 1);
    kessel->activate();
    ASSERT_TRUE(kessel->isBusy());
    // The returned node owns the whole saved tree, and the child read below is valid only as long
    // as it lives. The store is empty by now, so the A found there can only come from the running
    // batch.
    std::unique_ptr<Node> saved = level->save();
    const Node* stored = saved->getChild(0, "ROHSTOFFE");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->countChildren("A"), 1) << "the batch's goods come back";
    EXPECT_EQ(stored->countChildren("Wasser"), 0);
}

// Stages are cut to what the catalogue entry offers, here 0 to 3. Both ends are lowered
// separately: 2 to 5 becomes 2 to 3, while 6 to 7 becomes 3 to 3. A request that already fits
// writes nothing to the log.
TEST_F(GebaeudeTest, StagesBeyondTheDataAreLoweredWithOneLogLine) {
    buildWorld();
    const struct {
        int first, last;
        int givenFirst, givenLast;
        const char* line; // null: nothing logged
    } cases[] = {
        {1, 3, 1, 3, nullptr},
        {0, 2, 0, 2, nullptr},
        {2, 5, 2, 3, "Objekte::clampStages   Stufe gesenkt: Ofen verlangt 2 bis 5, gegeben 2 bis 3"},
        {6, 7, 3, 3, "Objekte::clampStages   Stufe gesenkt: Ofen verlangt 6 bis 7, gegeben 3 bis 3"},
    };
    auto count = [](const std::string& log, const std::string& what) {
        int n = 0;
        // The search goes on one character after the last hit, which moves it past that hit and
        // ends the loop at the last one.
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.last));
        // The log grows over all cases of the loop, so only the difference before and after
        // creating the building says whether this one wrote a line.
        const int before = count(gameLog(), "Objekte::clampStages");
        Gebaeude* b = building("Ofen", c.first, c.last);
        EXPECT_EQ(b->getStage(), c.givenFirst);
        EXPECT_EQ(b->getMaxStage(), c.givenLast);
        const std::string log = gameLog();
        EXPECT_EQ(count(log, "Objekte::clampStages"), before + (c.line ? 1 : 0));
        if (c.line) {
            EXPECT_NE(log.find(c.line), std::string::npos);
        }
    }
}

TEST_F(GebaeudeTest, MillsPlayTheirAnimationOnceAndTheBakeryTwiceOverTheProcessing) {
    buildWorld();
    store("A", 1);
    struct Case {
        const char* name;
        double speed;
    } cases[] = {{"Windm\xFChle", 1.0},
                 {"B\xE4"
                  "ckerei",
                  2.0}};
    for (const Case& c : cases) {
        Gebaeude* b = building(c.name, 1, 1);
        b->activate();
        ASSERT_TRUE(b->isBusy()) << c.name;
        // The speed is frames times rounds divided by the duration: 8 x 1 / 8 = 1 for the mill and
        // 8 x 2 / 8 = 2 for the bakery.
        EXPECT_DOUBLE_EQ(b->getCurrentAnimation()->speed, c.speed) << c.name << ": 8 frames over 8 s";
        EXPECT_DOUBLE_EQ(b->sanduhr->speed, 0.5) << "the hourglass: 4 steps over 8 s";
    }
}

TEST_F(GebaeudeTest, TheIdleAnimationStandsInUntilTheNextFill) {
    buildWorld();
    AnimationManager& store = *level->getAnimationManager();
    addAnimation(store, "ruhe", 100, 80, 2);
    Gebaeude* b = static_cast<Gebaeude*>(level->createBuilding(9, 1, 1, "Ofen"));
    // The building's own list is emptied so that the picture with index 0 is sure to be "ruhe",
    // whichever entry the swap chooses.
    b->idleAnimations.clear();
    b->idleAnimations.push_back(store.getAnimation("ruhe"));
    // Kept for comparison: starting work must bring back this very object and not another copy of
    // the same picture.
    Animation* normal = b->getCurrentAnimation();
    setFrameTime(0.1);
    b->step();
    EXPECT_EQ(b->getCurrentAnimation(), b->idleAnimations[0].get());
    EXPECT_GE(b->idleCountdown, 5.0);
    // The local variable store hides the fixture's function of the same name, hence the this->.
    this->store("A", 1);
    b->activate();
    EXPECT_EQ(b->getCurrentAnimation(), normal);
    EXPECT_EQ(b->savedAnimation, nullptr);
}

TEST_F(GebaeudeTest, AProductIsMadeByAClickCollectedIntoTheStoreAndSold) {
    // The goals are set before buildWorld() so that they are in place when the level is made. One
    // P is enough to reach them.
    item->goalGoods = {"P"};
    item->goalCounts = {1};
    item->goalProgress = {0};
    buildWorld();
    level->createBuilding(7, 1, 1, "Roller");
    // An opaque picture for the building, so that the click finds it.
    gfxtest::writePng(work.file("ofen.png"), 128, 128, [](int, int) { return 0xFF806040u; });
    const std::string file = "ofen.png";
    const TexturRequest request(&file, nullptr, nullptr, nullptr);
    Textur sheet(&request);
    ASSERT_TRUE(sheet.isValid());
    AnimationManager& animations = *level->getAnimationManager();
    addAnimation(animations, "ofen", &sheet, platform::Rect{0, 0, 100, 80});
    Gebaeude* ofen = building("Ofen", 1, 1, 700.f, 300.f);
    // The building owns the plain pointers in its animations list. The old picture is therefore
    // deleted here, and the new one is released from its unique_ptr so that the building can take
    // it over.
    delete ofen->animations[0];
    ofen->animations[0] = animations.getAnimation("ofen").release();
    store("A", 1);

    // The middle of the building: 700 + 100 / 2 and 300 + 80 / 2.
    moveMouse(750.f, 340.f);
    level->MouseLDown(input(), nullptr);
    ASSERT_TRUE(ofen->isBusy()) << "the click fills the building";
    run(4.2);
    const std::vector<Rohstoff*> products = goodsNamed("P");
    ASSERT_EQ(products.size(), 1u);
    const platform::Vec2 p = products[0]->getPosition(false);
    // Products are 40 x 40, so 20 in each direction is the middle. This second click collects the
    // product instead of filling the building.
    moveMouse(p.x + 20.f, p.y + 20.f);
    level->MouseLDown(input(), nullptr);
    EXPECT_EQ(level->countStored("P"), 1);
    EXPECT_TRUE(level->goalsReached());

    const int money = level->getMoney();
    auto* lager = static_cast<Lager*>(level->getObjectByType(kTypLager));
    level->sendRoller(*lager->getRohstoffListe());
    EXPECT_EQ(level->countStored("P"), 0);
    // The cart's trip is long, so it runs in coarse frames of a quarter second.
    run(45.0, 0.25);
    EXPECT_EQ(level->getMoney(), money + 30) << "the product's value comes back with the cart";
    level.reset(); // before the picture its frame shows
}

// ---- animals --------------------------------------------------------------------------------------

TEST_F(GebaeudeTest, ALivestockBuildingStartsWithAnAnimalPerStageAndAnUpgradeBringsOneMore) {
    buildWorld();
    Gebaeude* stall = building("Stall", 2, 3);
    EXPECT_EQ(livingGeese(), 2);
    stall->upgrade();
    EXPECT_EQ(stall->getStage(), 3);
    EXPECT_EQ(livingGeese(), 3);
    EXPECT_EQ(level->getMoney(), 0) << "the caller pays, not the upgrade";
}

TEST_F(GebaeudeTest, FeedingTimeline) {
    // Difficulty 0: the feeding time never runs out.
    Profil* profil = activeProfile(0);
    buildWorld();
    Gebaeude* easy = building("Stall", 2, 2);
    // More than three times the Futtertimer of 60 seconds, long enough for starving to show if the
    // difficulty did not prevent it.
    run(200.0, 0.5);
    EXPECT_EQ(livingGeese(), 2);
    EXPECT_TRUE(easy->hasAnimals());
    level.reset();

    // Difficulty 1: hungry after 60 s, the first goose starves 5 s later, the second 5 to 10 s
    // after that; then the house is out of order until two new geese come about 60 s later.
    profil->setSchwere(1);
    buildWorld();
    Gebaeude* stall = building("Stall", 2, 2);
    run(64.8);
    EXPECT_EQ(livingGeese(), 2) << "fed until 60 s, then 5 s of grace";
    // The clock now stands at 65.4 seconds, just after the first death at about 65.
    run(0.6);
    EXPECT_EQ(livingGeese(), 1);
    EXPECT_TRUE(stall->hasAnimals());
    // Now at 76.4 seconds. The second goose dies at 75 at the latest, and the rest of the time
    // lets it fade from the map, since the building only counts as out of order after that.
    run(11.0);
    EXPECT_EQ(livingGeese(), 0);
    EXPECT_FALSE(stall->hasAnimals()) << "out of order once the last one has faded from the map";
    EXPECT_NE(stall->getTooltip().find("out of order because all ganss starved. New animal in"),
              std::string::npos)
        << stall->getTooltip();

    // With goods for two batches in store, a refusal can only come from the missing animals. These
    // two A stay unused and feed the fill at the end of the test.
    store("A", 2);
    stall->activate();
    EXPECT_FALSE(stall->isBusy()) << "an out-of-order building refuses to be filled";
    const auto& letters = stall->getSleepLetters();
    ASSERT_FALSE(letters.empty());
    EXPECT_TRUE(letters[0].text == "z" || letters[0].text == "Z");
    // The height is copied because letters refers to the building's live list, which changes
    // during the next run. Smaller y values are higher on the screen.
    const float before = letters[0].y;
    run(0.1);
    EXPECT_LT(stall->getSleepLetters()[0].y, before) << "letters rise";

    // The clock reaches about 123.4 seconds, some 58 after the first death, so the new geese are
    // not due yet. The 4 seconds that follow take it past 125.
    run(46.9);
    EXPECT_EQ(livingGeese(), 0) << "just under 60 s after the first death";
    run(4.0);
    EXPECT_EQ(livingGeese(), 2);
    EXPECT_TRUE(stall->hasAnimals());
    EXPECT_TRUE(stall->getSleepLetters().empty());
    // The countdown starts again at 60 when the geese arrive, which was somewhere within the last
    // run; hence the tolerance of 4 seconds.
    EXPECT_NEAR(stall->feedingCountdown, 60.0, 4.0);
    stall->activate();
    EXPECT_TRUE(stall->isBusy()) << "fed again: a fill feeds two geese";
    EXPECT_EQ(stall->getBatchCount(), 2);
}

TEST_F(GebaeudeTest, SleepLettersComeInThrees) {
    activeProfile(1);
    buildWorld();
    Gebaeude* stall = building("Stall", 1, 1);
    // The flag is set by hand to reach the out-of-order state without waiting for the animals to
    // starve. The living geese are killed too, so that the map agrees with it.
    stall->animalsPresent = false;
    for (Tiere* t : level->getAnimals())
        level->killTier(t);
    std::vector<std::size_t> counts;
    for (int i = 0; i < 8; ++i) {
        // Eight steps of 0.11 seconds make 0.88 in all. That is well within the pause after the
        // third letter, so the count has to stay at three.
        setFrameTime(0.11);
        stall->step();
        counts.push_back(stall->getSleepLetters().size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2, 3, 3, 3, 3, 3, 3})) << "then a pause of 3 s";
}

TEST_F(GebaeudeTest, KillingByNamePassesOverDyingAnimals) {
    buildWorld();
    level->spawnTier("Gans");
    level->spawnTier("Gans");
    // No frame runs between the calls, so the first goose is still on the map when the second is
    // looked for. The third call finds only dying geese and must report failure.
    ASSERT_TRUE(level->killTierByName("Gans"));
    EXPECT_TRUE(level->killTierByName("Gans")) << "the second goose is alive while the first fades";
    EXPECT_FALSE(level->killTierByName("Gans"));
    EXPECT_EQ(livingGeese(), 0);
}

// ---- hit test and hover ---------------------------------------------------------------------------

TEST_F(GebaeudeTest, PixelHitTestReadsOnlyTheFramesOwnPart) {
    buildWorld();
    // A sheet of two parts of 64 x 64: the left one opaque, the right one the frame, opaque
    // except for 8 x 8 transparent corners.
    gfxtest::writePng(work.file("haus.png"), 128, 64, [](int x, int y) {
        if (x < 64)
            return 0xFFFF0000u;
        // The column within the frame's own part, since that part begins at x = 64 of the sheet.
        const int lx = x - 64;
        const bool corner = (lx < 8 || lx >= 56) && (y < 8 || y >= 56);
        return corner ? 0x00000000u : 0xFF0000FFu;
    });
    const std::string file = "haus.png";
    const TexturRequest request(&file, nullptr, nullptr, nullptr);
    Textur sheet(&request);
    ASSERT_TRUE(sheet.isValid());
    // The rectangle is left, top, right, bottom. A hit test that forgot the offset of 64 would
    // read the opaque left half and report hits in the transparent corners.
    const Animation* look = addAnimation(*level->getAnimationManager(), "haus", &sheet, {64, 0, 128, 64});

    struct Case {
        float scale;
        float dx, dy;
        bool hit;
    } cases[] = {
        {1.f, 2.f, 2.f, false},    // a transparent corner
        {1.f, 32.f, 0.5f, true},   // an opaque pixel on the top row
        {1.f, 0.5f, 32.f, true},   // and on the left column
        {1.f, 62.f, 62.f, false},  // the far corner
        {1.f, 64.f, 32.f, false},  // on the right edge: outside
        {0.5f, 1.f, 1.f, false},   // shrunk: the corner is 4 screen pixels
        {0.5f, 16.f, 16.f, true},  // the middle of the shrunk frame
        {0.5f, 31.f, 31.f, false}, // its far corner
        {2.5f, 5.f, 5.f, false},   // grown: still the corner, never the opaque neighbour part
        {2.5f, 80.f, 80.f, true},  // the middle of the grown frame
    };
    for (const Case& c : cases) {
        // This building is not registered with the level; it lives for one case only. The distance
        // from its corner is divided by the scale to find the pixel: at scale 2.5, 5 / 2.5 = 2 is
        // in the corner and 80 / 2.5 = 32 is in the middle.
        Gebaeude b(level.get());
        b.AddAnimation(look);
        b.setScaleNow(c.scale, c.scale);
        b.setPosition(100.f, 100.f);
        moveMouse(100.f + c.dx, 100.f + c.dy);
        EXPECT_EQ(b.isHit(input()), c.hit) << "scale " << c.scale << " at " << c.dx << ", " << c.dy;
    }
}

// Two equal neighbours are joined and each count is multiplied by the stage: Mais, Mais, Wasser at
// stage 2 gives 2 x 2 = 4 and 1 x 2 = 2. At most two are joined, so three N become "2x N and N",
// and equal kinds that are apart stay apart. A count of one or less gets no number.
TEST_F(GebaeudeTest, InputListTexts) {
    buildWorld();
    struct Case {
        std::vector<std::string> inputs;
        int stage;
        const char* text;
    } cases[] = {
        {{"Mais", "Mais", "Wasser"}, 2, "4x Mais and 2x Wasser"},
        {{"Mais", "Mais", "Wasser"}, 1, "2x Mais and Wasser"},
        {{"N", "N", "N"}, 1, "2x N and N"},
        {{"A", "B", "A"}, 3, "3x A and 3x B and 3x A"},
        {{"A"}, 0, "A"},
    };
    for (const Case& c : cases) {
        Gebaeude b(level.get());
        b.rohstoffIn = c.inputs;
        b.stage = c.stage;
        EXPECT_EQ(b.getInputListText(), c.text) << c.stage;
    }
}

TEST_F(GebaeudeTest, TooltipTakesTheFirstCaseThatApplies) {
    buildWorld();
    Gebaeude* press = building("Presse", 2, 2);
    EXPECT_EQ(press->getTooltip(), "Can be filled with 4x A and 2x B! Produces 2x P.");
    Gebaeude* site = building("Bauplatz", 0, 0);
    EXPECT_EQ(site->getTooltip(), "Here you can build a building site.");
    Gebaeude* mill = building("Windm\xFChle", 1, 1);
    EXPECT_EQ(mill->getTooltip(), "Windm\xFChle  -  Tier: 1") << "no inputs: the internal name";
    // The press still has inputs, so this also shows that the starving text comes before the
    // filling text.
    press->animalsPresent = false;
    press->pet = "Gans";
    // The seconds are cut off, not rounded: 42.7 reads as 42.
    press->respawnCountdown = 42.7;
    EXPECT_EQ(press->getTooltip(),
              "The press is out of order because all ganss starved. New animal in 42 seconds.");
}

// Inside its sentences a tooltip names goods by the names a player reads (water, not the kind's
// key "Wasser"), and buildings, animals and goods in small letters; a name in capitals stays.
TEST_F(GebaeudeTest, TooltipsNameThingsAsASentenceReadsThem) {
    buildWorld();
    // At stage 2 all amounts double, so two Wasser in the list read as "4x water".
    Gebaeude* press = building("Presse", 2, 2);
    struct Case {
        std::vector<std::string> inputs;
        const char* pet;
        const char* text;
    } cases[] = {
        {{"Flour", "Wasser"}, "", "Can be filled with 2x flour and 2x water! Produces 2x P."},
        {{"Wasser", "Wasser"}, "", "Can be filled with 4x water! Produces 2x P."},
        {{"A", "PX"}, "", "Can be filled with 2x A and 2x PX! Produces 2x P."},
        {{"A"},
         "Goose hen",
         "The press is out of order because all goose hens starved. New animal in 3 seconds."},
    };
    for (const Case& c : cases) {
        press->rohstoffIn = c.inputs;
        press->pet = c.pet;
        // Only the case with a pet is out of order. The others must have their animals marked as
        // present, or the starving text would hide the goods.
        press->animalsPresent = std::string(c.pet).empty();
        press->respawnCountdown = 3.5;
        EXPECT_EQ(press->getTooltip(), c.text);
    }
    press->rohstoffIn = {"Flour", "Wasser"};
    EXPECT_EQ(press->getInputListText(), "2x Flour and 2x Wasser") << "the list itself keeps the kinds' keys";
}

// ---- overlay --------------------------------------------------------------------------------------

TEST_F(GebaeudeTest, FeedingIndicatorAdvancesThroughSixCells) {
    buildWorld();
    Gebaeude* stall = building("Stall", 1, 1, 200.f, 300.f);
    // One picture for each of the entries S1 and S2 in Futteranim.
    ASSERT_EQ(stall->feedingImages.size(), 2u);
    // The 60 seconds are split into six cells of 10. With 35 left, 25 have gone, which is cell 2:
    // third column, first row. With 9 left, 51 have gone, which is cell 5: third column, second
    // row, at 128, 64.
    struct Case {
        double countdown;
        const char* source; // "" when nothing is drawn
    } cases[] = {
        {60.0, "src 0 0 64 64"},     // right after a fill: cell 0
        {35.0, "src 128 0 192 64"},  // 25 of 60 s gone: cell 2
        {9.0, "src 128 64 192 128"}, // the last sixth: cell 5
        {0.5, "src 128 64 192 128"}, // never beyond cell 5
        {0.0, ""},                   // gone when the time has run out
    };
    for (const Case& c : cases) {
        stall->feedingCountdown = c.countdown;
        // The canvas keeps collecting lines, so those of the case before must be removed first.
        canvas->lines.clear();
        stall->drawOverlay();
        const auto sprites = lines("xsprite");
        if (!*c.source) {
            EXPECT_TRUE(sprites.empty()) << c.countdown;
            continue;
        }
        ASSERT_EQ(sprites.size(), 1u) << c.countdown;
        EXPECT_NE(sprites[0].find(c.source), std::string::npos) << sprites[0];
        // The offset (0.01, 0.02) of the 1024 x 768 design.
        EXPECT_NE(sprites[0].find("at 210.24 315.36"), std::string::npos) << sprites[0];
    }
}

TEST_F(GebaeudeTest, PricesClimbLikeAStaircaseWithEveryDigit) {
    buildWorld();
    Gebaeude* site = building("Bauplatz", 0, 0, 200.f, 300.f);
    site->drawOverlay();
    // left = 200 + 50 - (3 / 2) * 30 - 10, top = 300 + 40 - 20
    EXPECT_EQ(lines("text"), (std::vector<std::string>{"text Normal [1] 210 320 250 360 fmt 5 FFFFFFFF",
                                                       "text Normal [5] 222 318 262 358 fmt 5 FFFFFFFF",
                                                       "text Normal [0] 234 316 274 356 fmt 5 FFFFFFFF"}));
    EXPECT_EQ(lines("halo").front(), "halo Normal [1] 210 320 250 360 r 4.0 20 3 fmt 5 20000000");
    ASSERT_EQ(lines("inrect").size(), 1u);
    EXPECT_NE(lines("inrect")[0].find("src 128 0 160 32 to 261 322 286 346 fit 1 1"), std::string::npos)
        << lines("inrect")[0];

    canvas->lines.clear();
    site->drawPrice(1234567, 0, 100);
    const auto digits = lines("text");
    ASSERT_EQ(digits.size(), 7u) << "no digit is cut off";
    // The seventh digit is six steps from the start at 0, 100: 6 x 12 = 72 across and 100 - 6 x 2
    // = 88 down.
    EXPECT_EQ(digits.back(), "text Normal [7] 72 88 112 128 fmt 5 FFFFFFFF");
}

// ---- buttons ----------------------------------------------------------------------------------------

TEST_F(GebaeudeTest, ButtonsSitBesideTheBuildingAndStayOnScreen) {
    buildWorld();
    // Unlike the products, the buttons sit on the side away from the screen's middle. At x = 300
    // they end at the building's left edge, 300 - 32 = 268 and 300 - 48 = 252. At x = 1000 the
    // place 1100 is off the screen, so they move back to 1024 - 32 = 992 and 1024 - 48 = 976.
    struct Case {
        float x;
        float upgradeX; // 32 wide at scale 0.5
        float umbauX;   // 48 wide at scale 0.75
    } cases[] = {
        {512.f, 612.f, 612.f}, // exactly in the middle: the right side
        {300.f, 268.f, 252.f},
        {10.f, 0.f, 0.f},       // clamped to the left edge
        {1000.f, 992.f, 976.f}, // clamped to the right edge
    };
    for (const Case& c : cases) {
        Gebaeude* b = building("Presse", 1, 2, c.x, 300.f);
        b->createUmbauButton();
        // Drawing is what gives the buttons their positions, so it must come before they are read.
        b->draw();
        EXPECT_FLOAT_EQ(b->getUpgradeButton()->x, c.upgradeX) << c.x;
        EXPECT_FLOAT_EQ(b->getUpgradeButton()->y, 308.f) << "300 + 80 / 2 - 32";
        EXPECT_FLOAT_EQ(b->getUmbauButton()->x, c.umbauX) << c.x;
        EXPECT_FLOAT_EQ(b->getUmbauButton()->y, 316.f) << "300 + 80 / 2 - (64 / 2) * 0.75";
    }
}

TEST_F(GebaeudeTest, BusyBuildingsAndUndrawnButtonsTakeNoClicks) {
    buildWorld();
    questionPanel();
    // Enough for the price of 120, so that a missing question cannot be put down to a lack of
    // money.
    level->setMoney(500);
    Gebaeude* press = building("Presse", 1, 2, 300.f, 300.f);
    const ObjektButton& button = *press->getUpgradeButton();
    moveMouse(1.f, 1.f); // where the button stands before it is drawn
    press->handleButtons(input());
    EXPECT_EQ(level->getPendingUpgrade(), nullptr) << "a button never drawn takes no click";

    press->draw();
    overButton(button);
    press->busy = true;
    EXPECT_FALSE(press->handleButtons(input())) << "the click goes to the building's hit test";
    EXPECT_EQ(level->getPendingUpgrade(), nullptr);
    press->busy = false;
    // The result is false even when the click opens the question, so the pending upgrade is what
    // shows that the button reacted.
    EXPECT_FALSE(press->handleButtons(input()));
    EXPECT_EQ(level->getPendingUpgrade(), press);
}

TEST_F(GebaeudeTest, RaiseStageSpawnsTheAnimalWithoutCostOrFade) {
    buildWorld();
    level->setMoney(100);
    Gebaeude* stall = building("Stall", 1, 3);
    ASSERT_EQ(livingGeese(), 1);
    stall->raiseStage();
    EXPECT_EQ(stall->getStage(), 2);
    // The picture list begins at the building's first stage, here 1, so stage 2 has index 1.
    EXPECT_EQ(stall->currentAnimation, 1u);
    EXPECT_FLOAT_EQ(stall->alpha, 255.f);
    // Full alpha and no previous picture mean that no cross-fade is under way, unlike a change the
    // player should see.
    EXPECT_EQ(stall->previousAnimation, -1);
    EXPECT_EQ(livingGeese(), 2);
    EXPECT_EQ(level->getMoney(), 100);
    // The first call reaches stage 3 and the second must do nothing, neither raise the stage nor
    // add a goose.
    stall->raiseStage();
    stall->raiseStage();
    EXPECT_EQ(stall->getStage(), 3) << "never beyond the last stage";
    EXPECT_EQ(livingGeese(), 3);
}

// ---- questions ----------------------------------------------------------------------------------

TEST_F(GebaeudeTest, UpgradeQuestionWithAndWithoutTheMoney) {
    texts("<NO_MONEY> \"Not enough money\" </> <UPGRADE_ABFRAGE> \"Upgrade the %s?\" </>");
    buildWorld();
    GuiElement& panel = questionPanel();
    Gebaeude* press = building("Presse", 1, 2, 300.f, 300.f);
    // The button has no usable place until the building has been drawn, and overButton() reads
    // that place.
    press->draw();
    overButton(*press->getUpgradeButton());

    // The price at stage 1 is 120. Below it the click only shows a floating text with the price in
    // brackets, and no question is opened.
    level->setMoney(100);
    EXPECT_FALSE(press->handleButtons(input()));
    ASSERT_FALSE(level->getFloatingTexts().empty());
    EXPECT_EQ(level->getFloatingTexts().back()->text, "Not enough money (120)");
    EXPECT_EQ(level->getPendingUpgrade(), nullptr);

    // Exactly the price is enough, and paying it later leaves 0.
    level->setMoney(120);
    press->handleButtons(input());
    EXPECT_EQ(level->getPendingUpgrade(), press);
    EXPECT_EQ(owner.state, 9);
    EXPECT_EQ(panel.getDesc().extra1, "Upgrade the Press?");
    panel.getDesc().alpha = 255.f; // the panel has faded in
    // Without a yes this only concerns the question itself; neither the stage nor the money may
    // change.
    level->askUpgrade(press, false);
    EXPECT_EQ(press->getStage(), 1) << "no answer yet";

    level->askUpgrade(level->getPendingUpgrade(), true); // the game screen's yes
    level->clearPending();
    EXPECT_EQ(level->getMoney(), 0);
    EXPECT_EQ(press->getStage(), 2);
    EXPECT_EQ(press->getUpgradeButton(), nullptr) << "the last stage: no button";
    EXPECT_EQ(owner.tutorials.back(), "Presse");
}

TEST_F(GebaeudeTest, TheThirdTutorialUpgradesAtOnce) {
    // The level's name is what switches the question off, so it has to be set before the level is
    // built.
    item->name = "Tutorial Part 3";
    buildWorld();
    questionPanel();
    level->setMoney(300);
    Gebaeude* press = building("Presse", 1, 2, 300.f, 300.f);
    press->draw();
    overButton(*press->getUpgradeButton());
    press->handleButtons(input());
    EXPECT_EQ(press->getStage(), 2);
    // The price is still taken: 300 - 120 = 180.
    EXPECT_EQ(level->getMoney(), 180);
    EXPECT_EQ(owner.state, 1) << "no question";
}

TEST_F(GebaeudeTest, RebuildingASite) {
    texts("<NO_MONEY> \"Not enough money\" </> <UMBAU_ABFRAGE> \"Build a %s here?\" </>");
    buildWorld();
    GuiElement& panel = questionPanel();
    Gebaeude* site = building("Bauplatz", 0, 0);
    // The plan says what the site turns into: a Presse from stage 1 to stage 2 for 120. The site
    // takes ownership of it, so it must not be used here after the move.
    auto plan = std::make_unique<UmbauInfo>();
    plan->name = "Presse";
    plan->first = 1;
    plan->second = 2;
    plan->price = 120;
    site->setUmbauInfo(std::move(plan));
    site->createUmbauButton();
    // Placed well away from the site so that the buttons of the two do not overlap and each click
    // reaches just one of them.
    Gebaeude* other = building("Presse", 1, 2, 700.f, 100.f);
    site->draw();
    other->draw();

    level->setMoney(100);
    overButton(*site->getUmbauButton());
    site->handleButtons(input());
    ASSERT_FALSE(level->getFloatingTexts().empty());
    EXPECT_EQ(level->getFloatingTexts().back()->text, "Not enough money (120)");
    EXPECT_EQ(level->getPendingRebuild(), nullptr);

    // No to an upgrade question, then yes to the rebuild question.
    level->setMoney(250);
    overButton(*other->getUpgradeButton());
    other->handleButtons(input());
    ASSERT_EQ(level->getPendingUpgrade(), other);
    // Without this the first question would still be pending when the second is asked, and the yes
    // could be taken for the upgrade.
    level->clearPending(); // the game screen's no
    overButton(*site->getUmbauButton());
    site->handleButtons(input());
    ASSERT_EQ(level->getPendingRebuild(), site);
    EXPECT_EQ(panel.getDesc().extra1, "Build a Building site here?");
    panel.getDesc().alpha = 255.f;
    level->askRebuild(level->getPendingRebuild(), false, true);
    level->clearPending();

    // Only the rebuild is paid: 250 - 120 = 130.
    EXPECT_EQ(level->getMoney(), 130);
    EXPECT_EQ(other->getStage(), 1) << "the refused upgrade stays undone";
    // The new building keeps the site's record name, while its own name is now Presse. That is why
    // it is looked up by record here.
    Objekte* built = level->getObjectByRecordName("Bauplatz");
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->getName(false), "Presse");
    EXPECT_EQ(built->getStage(), 1);
    EXPECT_NE(built->getUmbauButton(), nullptr) << "it can be turned back into the site";
    EXPECT_EQ(built->getUmbauInfo()->price, 150) << "the site's own price";
    const auto& b = level->getBuildings();
    // The site has been deleted by now. Its pointer is only compared with the list and must not be
    // followed.
    EXPECT_EQ(std::count(b.begin(), b.end(), static_cast<Objekte*>(site)), 0) << "the site is gone";
    EXPECT_EQ(owner.tutorials.back(), "Presse");
}

TEST_F(GebaeudeTest, RebuildToAnUnknownBuildingKeepsTheSiteAndTheMoney) {
    buildWorld();
    Gebaeude* site = building("Bauplatz", 0, 0);
    auto plan = std::make_unique<UmbauInfo>();
    // The test catalogue has no building of this name, so creating the replacement fails. The site
    // must not be removed nor money taken before it is certain that the new building exists.
    plan->name = "Schloss";
    site->setUmbauInfo(std::move(plan));
    level->setMoney(100);
    level->askRebuild(site, true, true);
    // The same pointer, so the site was kept and not built anew.
    EXPECT_EQ(level->getObjectByName("Bauplatz"), site);
    EXPECT_EQ(level->getMoney(), 100);
}

} // namespace
