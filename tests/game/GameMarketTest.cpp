// The market window: store rows by kind, the load in stacks, taking one or all, giving back from
// a stack, ordering within money and stack size, OK and Cancel, an empty storehouse, and the
// rows' drawing.
#include "GameTestSupport.h"

#include <cstdio>

namespace {

using namespace gametest;

// SetUp() brings a scripted level to the running state, with three kinds that can be stored and
// one, korn, that can be bought. A test fills the storehouse with store(), calls open(), clicks by
// widget id and then checks the rows, the load and the events the script recorded. The fixture
// owns all goods; the game and the script hold plain pointers to them.
class GameMarketTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        startOnTheMap();
        // Starts from a fresh script, then adds the goods. Assigning it after them would lose the
        // prototypes.
        script = LevelScript{};
        for (const char* kind : {"Papyrus", "Mais", "Zuckerrohr"}) {
            // Kind, price and count: each costs 10. The order of the kinds here is the order of
            // the store rows later.
            prototypes.push_back(std::make_unique<FakeGoods>(FakeGoods{kind, 10, 1, nullptr}));
            script.prototypes.push_back(prototypes.back().get());
        }
        // Costs 30. Its count starts at 1, which stands for nothing ordered, so the number ordered
        // is always count - 1.
        korn = std::make_unique<FakeGoods>(FakeGoods{"Korn", 30, 1, nullptr});
        script.buyGoods = {korn.get()};
        makeGame();
        frames(25);
        game->startLevel(item("Level 1"));
        game->setSelectedItem(item("Level 1"));
        clickId(gameId::kLevelStartOk);
    }
    // Adds n separate goods of the kind at price 10. Tests call it before open(), as the rows are
    // built from stored when the window opens.
    void store(const char* kind, int n) {
        for (int i = 0; i < n; ++i) {
            goods.push_back(std::make_unique<FakeGoods>(FakeGoods{kind, 10, 1, nullptr}));
            stored.push_back(asRohstoff(goods.back().get()));
        }
    }
    void open() {
        // Passes the fixture's own vector, so a test can see afterwards whether the window changed
        // it.
        game->openSaleDialog(&stored);
        // Lets the window finish appearing: the panel is expected at full alpha right after
        // open().
        frames(25);
    }
    // One number per occupied stack. A stack that becomes empty is removed, so the vector gets
    // shorter and holds no zeros.
    std::vector<int> stacks() const {
        std::vector<int> v;
        for (const SaleSlot& s : game->getSaleSlots())
            v.push_back(s.goodsCount());
        return v;
    }
    std::vector<std::string> stackNames() const {
        std::vector<std::string> v;
        for (const SaleSlot& s : game->getSaleSlots())
            v.push_back(s.name);
        return v;
    }
    /// A press on stack k of the load column (left or right button).
    void clickStack(int k, bool right = false) {
        const GuiRect& c = find(gameId::kLoadColumn)->getRect();
        // Stack 0 is hit 130 below the column's top and each further one 70 lower, so k = 1 is at
        // 200.
        moveMouse(float(c.x + 50), float(c.y + 130 + 70 * k));
        if (right)
            game->mouseRDown(input());
        else
            game->mouseLDown(input());
    }

    std::vector<std::unique_ptr<FakeGoods>> prototypes;
    std::vector<std::unique_ptr<FakeGoods>> goods;
    std::unique_ptr<FakeGoods> korn;
    // Borrowed pointers into goods. The objects sit on the heap, so they stay put when the vector
    // grows.
    std::vector<Rohstoff*> stored;
};

TEST_F(GameMarketTest, StoreRowsGroupTheStoredGoodsByKindInPrototypeOrder) {
    store("Zuckerrohr", 2);
    store("Papyrus", 3);
    open();
    EXPECT_EQ(game->getState(), kLevelPaused);
    const auto& rows = game->getStoreList();
    // Sugar cane was stored first but papyrus leads, as the prototypes do. Maize has no goods and
    // gets no row, so row ids count the rows shown and not the prototypes.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Papyrus");
    EXPECT_EQ(rows[0].goodsCount(), 3);
    EXPECT_EQ(rows[1].name, "Zuckerrohr");
    EXPECT_EQ(rows[0].price, 10);
    ASSERT_NE(find(gameId::kStoreRow + 1), nullptr);
    EXPECT_EQ(find(gameId::kStoreRow + 2), nullptr);
    ASSERT_NE(find(gameId::kBuyRow), nullptr);
    EXPECT_EQ(find(gameId::kMarketPanel)->getDesc().alpha, 255.f);
}

TEST_F(GameMarketTest, TakeAllFillsWholeStacksAndLeavesTheRest) {
    store("Papyrus", 12);
    open();
    clickId(gameId::kTakeAll);
    // Two stacks of five hold 10 of the 12, and those 10 at a price of 10 make the sale of 100.
    EXPECT_EQ(stacks(), (std::vector<int>{5, 5}));
    EXPECT_EQ(game->getStoreList()[0].goodsCount(), 2);
    EXPECT_EQ(game->saleTotal(), 100);
    // The load is full: one more does nothing.
    clickId(gameId::kTakeOne);
    EXPECT_EQ(game->getStoreList()[0].goodsCount(), 2);
}

TEST_F(GameMarketTest, GivingBackTheLastOfAStackMovesTheLaterStacksUp) {
    // One stack for each of the three kinds, so none is turned away for lack of room.
    script.stacks = 3;
    store("Papyrus", 1);
    store("Mais", 2);
    store("Zuckerrohr", 1);
    open();
    clickId(gameId::kTakeOne);
    // The first click emptied the papyrus row, yet the row ids don't shift: + 1 is still maize and
    // + 2 sugar cane.
    clickId(gameId::kTakeOne + 1);
    clickId(gameId::kTakeOne + 1);
    clickId(gameId::kTakeOne + 2);
    EXPECT_EQ(stackNames(), (std::vector<std::string>{"Papyrus", "Mais", "Zuckerrohr"}));
    // Papyrus had just one unit loaded, so giving it back empties stack 0. Maize moves to index 0,
    // which is what the next click on stack 0 hits.
    clickStack(0);
    EXPECT_EQ(stackNames(), (std::vector<std::string>{"Mais", "Zuckerrohr"}));
    EXPECT_EQ(game->getStoreList()[0].goodsCount(), 1);
    // Left takes one back, right the whole stack.
    clickStack(0);
    EXPECT_EQ(stacks(), (std::vector<int>{1, 1}));
    clickStack(1, true);
    EXPECT_EQ(stackNames(), (std::vector<std::string>{"Mais"}));
    // A press between the stacks takes nothing.
    const GuiRect& c = find(gameId::kLoadColumn)->getRect();
    // 35 is half the distance of 70 between two stacks, so the press falls midway between stack 0
    // and stack 1.
    moveMouse(float(c.x + 50), float(c.y + 130 + 35));
    game->mouseLDown(input());
    EXPECT_EQ(stacks(), (std::vector<int>{1}));
}

TEST_F(GameMarketTest, OrdersStayWithinTheStackSizeAndTheMoney) {
    open();
    script.money = 100;
    script.perStack = 2;
    clickId(gameId::kOrderLess);
    EXPECT_EQ(korn->count, 1) << "never below none ordered";
    clickId(gameId::kOrderMore);
    clickId(gameId::kOrderMore);
    clickId(gameId::kOrderMore);
    // Two units ordered plus the starting 1. The third click was refused by the stack size of 2.
    EXPECT_EQ(korn->count, 3) << "never above the stack size";
    script.perStack = 5;
    // The fourth would cost 90 + 30 > 100.
    clickId(gameId::kOrderMore);
    // Three ordered for 90, which 100 still covers.
    EXPECT_EQ(korn->count, 4);
    clickId(gameId::kOrderMore);
    EXPECT_EQ(korn->count, 4);
    // Exactly one message: the clicks refused at the lower limit and at the stack size showed
    // none.
    EXPECT_EQ(script.floating, std::vector<std::string>{"No money"});
}

TEST_F(GameMarketTest, OkIsRefusedWhileThePurchaseCostsMoreThanMoneyAndSale) {
    store("Papyrus", 2);
    open();
    script.money = 30;
    korn->count = 3; // 60 to pay, 30 + 20 at hand
    // Nothing is loaded yet, so the sale adds nothing and 30 stands against 60.
    clickId(gameId::kMarketOk);
    EXPECT_EQ(script.floating, std::vector<std::string>{"Not enough money"});
    // The refusal leaves the window open with the order intact, so the player can load more and
    // try again.
    EXPECT_EQ(game->getState(), kLevelPaused);
    clickId(gameId::kTakeAll);
    EXPECT_FALSE(game->canAfford()) << "50 < 60";
    script.money = 40;
    // 40 + 20 is exactly the 60 to pay, and equal is enough.
    EXPECT_TRUE(game->canAfford());
    clickId(gameId::kMarketOk);
    EXPECT_EQ(game->getState(), kLevelRunning);
    // The sale is sent before the purchase is made, and these are the last two events.
    EXPECT_EQ(script.events[script.events.size() - 2], "sent 2");
    EXPECT_EQ(script.events.back(), "bought 2");
    // Closing puts the count back to 1, so the next visit starts with nothing ordered.
    EXPECT_EQ(korn->count, 1);
    EXPECT_TRUE(game->getSaleSlots().empty());
    EXPECT_TRUE(game->getStoreList().empty());
}

TEST_F(GameMarketTest, CancelLeavesStoreAndMoneyAsTheyWere) {
    store("Papyrus", 3);
    open();
    clickId(gameId::kTakeAll);
    clickId(gameId::kOrderMore);
    // Drops whatever was recorded while the level started and the window opened, so just Cancel's
    // own effects remain.
    script.events.clear();
    clickId(gameId::kMarketCancel);
    EXPECT_EQ(game->getState(), kLevelRunning);
    EXPECT_TRUE(script.events.empty()) << "nothing sent, nothing bought";
    EXPECT_EQ(korn->count, 1);
    EXPECT_TRUE(game->getSaleSlots().empty());
    // Taking goods moves them between the rows and the load inside the window. The list passed in
    // keeps all three.
    EXPECT_EQ(stored.size(), 3u);
}

TEST_F(GameMarketTest, AnEmptyStorehouseOpensAndClosesWithoutATrip) {
    open();
    EXPECT_TRUE(game->getStoreList().empty());
    EXPECT_EQ(find(gameId::kStoreRow), nullptr);
    ASSERT_NE(find(gameId::kLoadColumn), nullptr);
    canvas->lines.clear();
    // Draws the window once with no store rows and no load, which must work as well.
    game->drawGui(false);
    clickId(gameId::kMarketOk);
    EXPECT_EQ(game->getState(), kLevelRunning);
    // With an empty load, OK closes the window without sending a trip of zero goods.
    EXPECT_TRUE(std::find(script.events.begin(), script.events.end(), "sent 0") == script.events.end());
}

TEST_F(GameMarketTest, RowsDrawTheirCountsPricesAndTheTotal) {
    store("Papyrus", 3);
    // Built by hand because store() gives every good a price of 10, and this one needs 0.
    goods.push_back(std::make_unique<FakeGoods>(FakeGoods{"Mais", 0, 1, nullptr}));
    stored.push_back(asRohstoff(goods.back().get()));
    open();
    clickId(gameId::kTakeOne);
    // One ordered, so the purchase is 30.
    korn->count = 2;
    canvas->lines.clear();
    game->drawGui(false);
    EXPECT_EQ(lines("text Dialog [2x]").size(), 1u) << "two papyrus left in store";
    EXPECT_EQ(lines("text Dialog [1x]").size(), 3u) << "one maize, one ordered, one stack";
    EXPECT_EQ(lines("text Normal [0]").size(), 1u);
    // Sale 10 minus purchase 30.
    EXPECT_EQ(lines("text Ingame_riesig [-20 ]").size(), 1u);
    // A price of 0 puts its coin where a price of 1 would, not at minus infinity.
    const GuiRect& row = find(gameId::kStoreRow + 1)->getRect();
    char at[64];
    // The coin's expected place in row 1, the maize at price 0, in the two-decimal form compared
    // with the canvas lines.
    std::snprintf(at, sizeof at, "at %.2f %.2f", double(int(row.x) + 50 + 75),
                  double(int(row.y) + row.height / 2 - 20));
    // Several sprites are drawn, so it is enough that one of them stands at the expected place.
    bool coin = false;
    for (const auto& l : lines("sprite"))
        coin = coin || l.find(at) != std::string::npos;
    EXPECT_TRUE(coin) << at;
}

TEST_F(GameMarketTest, HoveringARowLabelsItWithItsKind) {
    store("Papyrus", 1);
    open();
    const GuiRect& r = find(gameId::kStoreRow)->getRect();
    moveMouse(float(r.x + 5), float(r.y + 5));
    // One move is enough for a row, unlike the map's items, which need a second one before they
    // count as hovered.
    game->mouseMove(input());
    canvas->lines.clear();
    game->drawSlotTexts(input());
    ASSERT_EQ(lines("text Normal [Papyrus]").size(), 1u);
    ASSERT_EQ(lines("frame").size(), 1u);
}

} // namespace
