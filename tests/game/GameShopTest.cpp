// The card shop: the grid, the level and price each card offers, buying with points, demolishing
// for a refund, cards locked until a level is won, and a shop without a grid.
#include "GameTestSupport.h"

#include "game/ShopRules.h"
#include "gfx/Textur.h"

#include <limits>

namespace {

using namespace gametest;

// ---- rules without a window -----------------------------------------------------------------------

TEST(ShopGridTest, FourByThreeOnTheDesignSize) {
    // Four columns and three rows on 1024 x 768, with a card picture of 100 x 120. The expected
    // cells follow from 0.9 * 1024 / 4 = 230.4 and 0.8 * 768 / 3 = 204.8.
    const ShopGrid grid(4, 3, 1024, 768, 100, 120);
    EXPECT_DOUBLE_EQ(grid.cellWidth, 230.4);
    EXPECT_DOUBLE_EQ(grid.cellHeight, 204.8);
    // The card keeps the picture's shape: limited by the cell height less 20.
    EXPECT_NEAR(grid.cardWidth, 154.0, 1e-9);
    // 204.8 - 20 = 184.8, and the 100:120 shape then gives 184.8 * 100 / 120 = 154 for the width.
    // Filling the cell's width instead would make the card taller than its cell.
    EXPECT_NEAR(grid.cardHeight, 184.8, 1e-9);
    // Cards count from 0 along the rows, so card 5 of four columns is column 1, row 1. The sum is
    // 286.6 and the result is cut to 286, not rounded.
    EXPECT_EQ(grid.cardX(5), 286) << "column 1: 51.2 + 230.4 + 5";
    EXPECT_EQ(grid.cardY(5), 229) << "row 1: 19.2 + 204.8 + 5";
    // The points panel takes the column count for its row too: column 3, row 3, below the cards.
    EXPECT_EQ(grid.pointsX(), 742);
    // 19.2 + 3 * 204.8 = 633.6, cut to 633, as x is 51.2 + 3 * 230.4 = 742.4 cut to 742. Unlike a
    // card, the panel gets no inset of 5.
    EXPECT_EQ(grid.pointsY(), 633);
}

// chooseOffer takes the held level as the index of the next price: at level 1 the card offers
// kosten[1], the step to level 2. The table walks through that index, the cap, the lock and the
// points without needing a game.
TEST(ShopRulesTest, OfferByProfileLevel) {
    const std::vector<int> kosten{100, 200, 300};
    struct Case {
        int level;
        // The highest level the level data supports, or -1 for no such limit. With cap 2 a card at
        // level 2 is sold out although kosten still has a third price.
        int cap;
        bool unlocked;
        int points;
        int index;
        int price;
        // buyable leaves the points out, clickable adds them: at price 200, 199 points give a
        // buyable card that takes no click. A locked card is neither, yet keeps its index and
        // price.
        bool soldOut, buyable, clickable;
    } cases[] = {
        {0, -1, true, 1000, 0, 100, false, true, true}, // not held: the first price
        {1, -1, true, 1000, 1, 200, false, true, true}, // a new profile's level 1
        {2, -1, true, 1000, 2, 300, false, true, true},
        {3, -1, true, 1000, 2, 0, true, false, false}, // every price paid: the last picture stays
        {7, -1, true, 1000, 2, 0, true, false, false},
        {1, -1, false, 1000, 1, 200, false, false, false}, // still locked
        {1, -1, true, 199, 1, 200, false, true, false},    // too few points
        {1, -1, true, 200, 1, 200, false, true, true},     // exactly enough
        {2, 2, true, 1000, 2, 0, true, false, false},      // the data has no stage 3
        {1, 2, true, 1000, 1, 200, false, true, true},
    };
    for (const Case& c : cases) {
        const CardOffer o = chooseOffer(kosten, c.level, c.cap, c.unlocked, c.points);
        SCOPED_TRACE("level " + std::to_string(c.level) + " cap " + std::to_string(c.cap));
        // The index stops at the last price, so levels 3 and 7 both give 2 with three prices.
        // Without that stop a fully upgraded card would look for a picture past the end.
        EXPECT_EQ(o.index, c.index);
        EXPECT_EQ(o.price, c.price);
        EXPECT_EQ(o.soldOut, c.soldOut);
        EXPECT_EQ(o.buyable, c.buyable);
        EXPECT_EQ(o.clickable, c.clickable);
    }
    EXPECT_TRUE(chooseOffer({}, 0, -1, true, 1000).soldOut) << "no prices: nothing to sell";
}

// ---- the shop window --------------------------------------------------------------------------------

class GameShopTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        texts.push_back({"ABRISS_ABFRAGE", "Demolish?"});
        startOnTheMap();
    }
    // size holds two quoted numbers, columns before rows, and cards is a run of card() entries.
    // Their order in the file gives the index that cardOf, price and clickable take. Call this
    // before open, which builds the game and opens the shop.
    void writeShop(const std::string& size, const std::string& cards) {
        testsupport::writeFile(work.file("Game/Shop.cfg"), "<>\n \t</>\n<SHOP> <Size> " + size +
                                                               " </Size> <Elements> " + cards +
                                                               " </Elements> </SHOP>\n");
    }
    // kosten goes into the file as it is, so the caller puts quotes around each price. unlock is
    // the number of the level that must be won first; 0 leaves the card open from the start.
    static std::string card(const std::string& name, const std::string& kosten, int unlock) {
        return "<" + name + "> <NAME> \"" + name + " card\" </> <KOSTEN> " + kosten +
               " </> <UNLOCK_AFTER_LEVEL> \"" + std::to_string(unlock) + "\" </> </" + name + ">";
    }
    // The points are set before the shop opens, so the cards are judged against them from their
    // first display. Nothing here asserts that the window came up, because the test without a grid
    // expects it to stay closed.
    void open(int points) {
        makeGame();
        frames(25);
        game->setPoints(points);
        clickId(gameId::kMapShop);
        frames(2);
    }
    // Valid only while the shop is open, since getShopWindow() is null otherwise. The card is
    // looked up by id at each call, so tests need not hold a pointer across a purchase or a
    // reopening.
    GuiElement* cardOf(int i) const { return game->getShopWindow()->findById(gameId::kFirstCard + i); }
    // The third value of the card's description is its price; a sold-out card has 0 there.
    int price(int i) const { return cardOf(i)->getDesc().values[2]; }
    bool clickable(int i) const { return cardOf(i)->getBehaviour().clickable; }
    // An upgrade the profile does not hold counts as level 0, the same meaning chooseOffer gives
    // to 0.
    int level(const std::string& upgrade) const {
        const UpgradeEntry* u = profile->getUpgrade(upgrade);
        return u ? u->level : 0;
    }
    // Asks to demolish card i. The mouse has to be moved first, because mouseRDown works on the
    // state that input() returns.
    void rightClick(int i) {
        const GuiRect& r = cardOf(i)->getRect();
        moveMouse(float(r.x + r.width / 2), float(r.y + r.height / 2));
        game->mouseRDown(input());
    }
};

TEST_F(GameShopTest, BuyingClimbsThePricesUntilSoldOutAndDemolishingRefundsEightyPercent) {
    writeShop("\"3\" \"3\"", card("Lager", "\"100\" \"200\" \"300\"", 0));
    open(1000);
    ASSERT_NE(game->getShopWindow(), nullptr);
    EXPECT_EQ(game->getShownWindow(), gameWindow::kShop);
    // The profile holds Lager at level 1 without any purchase, so the first price on offer is the
    // second in the list.
    EXPECT_EQ(price(0), 200) << "held at level 1";

    clickId(gameId::kFirstCard);
    EXPECT_EQ(game->getPoints(), 800);
    EXPECT_EQ(level("Lager"), 2);
    EXPECT_EQ(price(0), 300);
    clickId(gameId::kFirstCard);
    EXPECT_EQ(game->getPoints(), 500);
    EXPECT_EQ(level("Lager"), 3);
    EXPECT_EQ(price(0), 0) << "sold out";
    // The 500 points left would pay for any price in the list, so the card is dark because it is
    // sold out and not for lack of points.
    EXPECT_FALSE(clickable(0));
    // Earlier frames drew the card with a price, so the record is emptied to leave only the lines
    // of this one drawing.
    canvas->lines.clear();
    game->drawGui(false);
    for (const std::string& l : lines("text Normal"))
        EXPECT_EQ(l.find("coins"), std::string::npos) << "a sold-out card prints no price: " << l;

    // A sold-out card takes no left click but still answers a right click; otherwise a top level
    // could never be given back.
    rightClick(0);
    ASSERT_EQ(game->getDemolishCard(), cardOf(0));
    frames(25);
    clickId(gameId::kDemolishYes);
    EXPECT_EQ(level("Lager"), 2);
    // The refund is taken from the price of the level given up: 300 was paid for level 3, so 240
    // comes back and the same step is on sale again at 300.
    EXPECT_EQ(game->getPoints(), 740) << "500 + 0.8 * 300";
    EXPECT_EQ(price(0), 300);
    EXPECT_TRUE(clickable(0));
    EXPECT_EQ(game->getDemolishCard(), nullptr);
}

// A card bought under a building's former name is held under its present one when the game
// opens; a card under a name that a building or a card bears now stays, also where another
// entry lists that name as a former one, and two buildings that swapped names keep their cards
// apart.
TEST_F(GameShopTest, CardsUnderFormerNamesMoveAndCardsUnderPresentNamesStay) {
    // Oven claims three former names that are all in use: Goose house is a building, Lager an
    // object outside the building section, and Kiln a card of the shop. Mill and Press each list
    // the other, so renaming without checking present names would swap their levels.
    testsupport::writeFile(work.file("Game/LevelData/Objekte.cfg"),
                           "<>\n \t</>\n<OBJEKTE> <Lager> </Lager> <Geb\xE4ude>"  // Gebäude
                           "<Goose house> <Alte_Namen> \"G\xE4nsestall\" </> </>" // Gänsestall
                           "<Mill> <Alte_Namen> \"Press\" </> </> <Press> <Alte_Namen> \"Mill\" </> </>"
                           "<Oven> <Alte_Namen> \"Goose house\" \"Kiln\" \"Lager\" </> </>"
                           "</Geb\xE4ude> </OBJEKTE>\n");
    writeShop("\"3\" \"3\"", card("Kiln", "\"100\"", 0));
    // The starting upgrades are removed so that the final list holds only these entries. The old
    // and the new name of the goose house are both present, which makes the move meet an entry
    // that already exists.
    profile->upgrades.clear();
    for (const auto& [name, level] : std::vector<std::pair<std::string, int>>{
             {"Lager", 2}, {"G\xE4nsestall", 3}, {"Goose house", 1}, {"Mill", 2}, {"Press", 1}, {"Kiln", 1}})
        profile->upgrades.emplace_back(name, level);
    makeGame();
    std::string held;
    for (const UpgradeEntry& u : profile->upgrades)
        held += u.name + "=" + std::to_string(u.level) + " ";
    // The two goose house entries end as one at level 3, and the others keep their level and
    // order.
    EXPECT_EQ(held, "Lager=2 Goose house=3 Mill=2 Press=1 Kiln=1 ");
}

TEST_F(GameShopTest, ARefundOverTheIntLimitLeavesThePointsAtTheLimit) {
    writeShop("\"3\" \"3\"", card("Lager", "\"100\" \"200\" \"300\"", 0));
    // Each call raises the held level by one, so two calls take Lager from 1 to 3 before the game
    // exists.
    profile->addUpgrade("Lager");
    profile->addUpgrade("Lager");
    ASSERT_EQ(level("Lager"), 3);
    // Only 100 points fit below the limit, while the refund is 0.8 * 300 = 240, so a plain int
    // addition would overflow.
    open(std::numeric_limits<int>::max() - 100);
    rightClick(0);
    ASSERT_EQ(game->getDemolishCard(), cardOf(0));
    frames(25);
    clickId(gameId::kDemolishYes);
    EXPECT_EQ(level("Lager"), 2);
    EXPECT_EQ(game->getPoints(), std::numeric_limits<int>::max()) << "not wrapped by the refund of 240";
}

TEST_F(GameShopTest, ACardsPictureIsThePartOfItsLevelAndASoldOutCardKeepsTheLast) {
    // Three pictures on the game sheet, told apart by their rectangles.
    std::string prt = "<>\n \t</>\n<PRT> <TEXTUR> <SEARCHPATH> \"game\" </> <TEXTURNAME> \"game.png\" </>";
    // The parts start at 0, 100 and 200 and are 90 wide and 60 high, so the left edge alone tells
    // which picture a card carries.
    for (int k = 0; k < 3; ++k)
        prt += " <TEX_PART> <NAME_ID> \"bild" + std::to_string(k) + "\" </> <PART_RECT> \"" +
               std::to_string(100 * k) + "\" \"0\" \"" + std::to_string(100 * k + 90) +
               "\" \"60\" </> <CUT_OUT> \"0\" </> </TEX_PART>";
    testsupport::writeFile(work.file("Game/bilder.prt"), prt + " </TEXTUR> </PRT>\n");
    writeShop("\"3\" \"3\"", "<Lager> <ANIMFILE> \"bilder.prt\" </> <ANIM> \"bild0\" \"bild1\" \"bild2\" </> "
                             "<KOSTEN> \"0\" \"200\" \"300\" </> <UNLOCK_AFTER_LEVEL> \"0\" </> </Lager>");
    open(1000);
    auto pictureLeft = [&] {
        const Textur* t = cardOf(0)->getDesc().extraTexture;
        return t ? t->getRect().left : -1;
    };
    EXPECT_EQ(pictureLeft(), 100) << "held at level 1";
    clickId(gameId::kFirstCard);
    EXPECT_EQ(pictureLeft(), 200);
    clickId(gameId::kFirstCard);
    ASSERT_EQ(price(0), 0) << "sold out";
    // Level 3 would ask for a fourth picture; the index stays at 2, which is bild2 at 200.
    EXPECT_EQ(pictureLeft(), 200) << "the top level's picture stays";

    canvas->lines.clear();
    game->drawCard(cardOf(0), cardOf(0)->getRect().toRECT(), -1.0);
    bool drawn = false;
    for (const std::string& l : lines("inrect"))
        drawn = drawn || l.find("src 200 0 290 60") != std::string::npos;
    EXPECT_TRUE(drawn) << "the picture is drawn";
}

TEST_F(GameShopTest, ALockedCardStaysDarkUntilItsLevelIsWonAlsoAfterADemolition) {
    writeShop("\"3\" \"3\"",
              card("Lager", "\"100\" \"200\" \"300\"", 0) + card("Presse", "\"50\" \"80\"", 2));
    // Lager goes to level 2 so that there is a level to demolish; level 1 cannot be given back.
    profile->addUpgrade("Lager");
    open(1000);
    EXPECT_EQ(price(1), 50);
    EXPECT_FALSE(clickable(1)) << "level 2 not won";
    rightClick(0);
    frames(25);
    clickId(gameId::kDemolishYes);
    ASSERT_EQ(level("Lager"), 1);
    // The refund of 0.8 * 200 makes every card be judged again. Presse costs 50 and was affordable
    // all along, so only its lock can keep it dark here.
    EXPECT_FALSE(clickable(1)) << "the refund's refresh leaves the locked card dark";

    clickId(gameId::kShopClose);
    EXPECT_EQ(game->getShopWindow(), nullptr);
    // A best time marks the level as won. It is set while the shop is closed, and reopening judges
    // the lock anew.
    item("Level 2")->bestTime = 90.0;
    clickId(gameId::kMapShop);
    EXPECT_TRUE(clickable(1));
}

TEST_F(GameShopTest, ExactlyEnoughPointsLeaveNoneAndEveryPricedCardDark) {
    writeShop("\"3\" \"3\"", card("Lager", "\"100\" \"200\" \"300\"", 0) + card("Roller", "\"0\" \"50\"", 0));
    open(200);
    ASSERT_TRUE(clickable(0));
    clickId(gameId::kFirstCard);
    EXPECT_EQ(game->getPoints(), 0);
    EXPECT_FALSE(clickable(0));
    EXPECT_FALSE(clickable(1));
}

TEST_F(GameShopTest, OnlyLevelsAboveOneCanBeDemolished) {
    writeShop("\"3\" \"3\"",
              card("Lager", "\"100\" \"200\" \"300\"", 0) + card("Presse", "\"50\" \"80\"", 0));
    open(1000);
    clickId(gameId::kFirstCard + 1);
    ASSERT_EQ(level("Presse"), 1) << "bought once: level 1";
    // Both cards stand at level 1, one held from the start and one just bought. Neither may be
    // chosen for demolition, and the question must not begin to fade in.
    for (int i : {0, 1}) {
        rightClick(i);
        EXPECT_EQ(game->getDemolishCard(), nullptr) << i;
        EXPECT_LE(game->getDemolishQuestion()->getDesc().alphaSpeed, 0.f) << i;
    }
}

TEST_F(GameShopTest, TheWellNeverGoesBeyondTheStagesOfTheLevelData) {
    // Four animation pictures mean stages 0 to 3, while the shop lists five prices. The limit
    // therefore comes from the level data before the prices run out.
    testsupport::writeFile(
        work.file("Game/LevelData/Objekte.cfg"),
        "<>\n \t</>\n<Objekte> <Brunnen> <Animation> \"b0\" \"b1\" \"b2\" \"b3\" </> </Brunnen> "
        "</Objekte>\n");
    writeShop("\"3\" \"3\"", card("Brunnen", "\"0\" \"10\" \"20\" \"30\" \"40\"", 0));
    open(1000);
    clickId(gameId::kFirstCard);
    clickId(gameId::kFirstCard);
    EXPECT_EQ(level("Brunnen"), 3);
    EXPECT_EQ(price(0), 0) << "stage 3 is the last the data defines";
    clickId(gameId::kFirstCard);
    EXPECT_EQ(level("Brunnen"), 3);
    // Two purchases cost 10 and 20. The third click takes nothing; without the limit it would have
    // cost 30 and left 940.
    EXPECT_EQ(game->getPoints(), 970);
}

TEST_F(GameShopTest, CardsSitInTheGridAndShowTheirPrice) {
    writeShop("\"4\" \"3\"", card("A", "\"10\"", 0) + card("B", "\"10\"", 0) + card("C", "\"10\"", 0) +
                                 card("D", "\"10\"", 0) + card("E", "\"10\"", 0) + card("F", "\"25\"", 0));
    open(1000);
    const GuiRect& r = cardOf(5)->getRect();
    EXPECT_EQ(int(r.x), 286);
    EXPECT_EQ(int(r.y), 229);
    EXPECT_EQ(r.width, 154);
    // The grid's height of 184.8 is cut to whole pixels.
    EXPECT_EQ(r.height, 184);
    canvas->lines.clear();
    game->drawGui(false);
    bool shown = false;
    // Only the sixth card costs 25, so this text can come from no other card.
    for (const std::string& l : lines("text Normal"))
        shown = shown || l.find("[25 coins]") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(GameShopTest, ACardShowsItsLevelStarsAndIsDarkWhenItCannotBeBought) {
    writeShop("\"3\" \"3\"", card("Lager", "\"100\" \"200\" \"300\"", 0) + card("Presse", "\"50\"", 2));
    profile->addUpgrade("Lager");
    open(1000);
    struct Case {
        int card;
        std::vector<std::string> stars; // source rectangles of the three stars, in order
        const char* colour;
    } cases[] = {
        {0, {"src 250 0 300 50", "src 250 0 300 50", "src 0 0 50 50"}, "colour FFFFFFFF"}, // level 2
        {1, {"src 0 0 50 50", "src 0 0 50 50", "src 0 0 50 50"}, "colour FF404040"},       // locked
    };
    for (const Case& c : cases) {
        canvas->lines.clear();
        GuiElement* e = cardOf(c.card);
        GuiRect r = e->getRect();
        const ScreenRect R = r.toRECT();
        game->drawCard(e, R, -1.0);
        const auto sprites = lines("sprite");
        // These cards name no picture, so the three stars are the only sprites drawn. Lager at
        // level 2 fills two of them from the source at 250, and Presse, not held, fills none.
        ASSERT_EQ(sprites.size(), 3u) << c.card;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_NE(sprites[i].find(c.stars[i]), std::string::npos) << sprites[i];
            EXPECT_NE(sprites[i].find(c.colour), std::string::npos) << sprites[i];
        }
    }
}

TEST_F(GameShopTest, WithoutAGridTheShopStaysClosed) {
    // Zero columns and zero rows are tried apart, as either one leaves no cell to place a card in.
    for (const char* size : {"\"0\" \"3\"", "\"3\" \"0\""}) {
        writeShop(size, card("Lager", "\"100\"", 0));
        open(1000);
        EXPECT_EQ(game->getShopWindow(), nullptr) << size;
        EXPECT_EQ(game->getShownWindow(), gameWindow::kMap) << size;
        // Each round ends its game before the next open builds a new one that reads the rewritten
        // shop file.
        game->detach();
        game.reset();
    }
    EXPECT_NE(gameLog().find("Shop.cfg: Size fehlt oder ist 0"), std::string::npos);
}

} // namespace
