// The market window over the paused level: the goods in store grouped by kind, the vehicle's
// load in stacks, the goods offered for purchase; moving goods between store and load, ordering,
// OK and Cancel, and the window's own drawing.
#include "game/Game.h"
#include "game/GameDraw.h"

#include "core/InputState.h"
#include "core/Profil.h"
#include "gfx/Canvas.h"
#include "gfx/Textur.h"
#include "ui/GameText.h"

#include <algorithm>
#include <cmath>

using gameDraw::argb;

namespace {

// Tells which group of controls an id belongs to, with both ends included. It says nothing about
// how many rows exist, so callers still check the index against their list.
bool inRange(int id, int base) {
    return id >= base && id <= base + gameId::kRowRange;
}

/// A new market row of that name holding the item, with the item's icon and value when there is a
/// level to tell them.
SaleSlot goodsRecord(GameLevel* level, const std::string& name, Rohstoff* item) {
    SaleSlot record(name);
    // The parentheses make a vector of one element holding the item, so a new record is never
    // empty.
    record.goods = std::make_unique<std::vector<Rohstoff*>>(1, item);
    if (level) {
        const GoodsIcon icon = level->goodsIcon(item);
        record.icon = icon.texture;
        record.iconRect = icon.rect;
        record.price = level->goodsValue(item);
    }
    return record;
}

} // namespace

SaleSlot::SaleSlot(std::string n) : name(std::move(n)) {}

// A record made from a name alone has no vector yet; it gets one with its first item.
void SaleSlot::add(Rohstoff* item) {
    if (!goods)
        goods = std::make_unique<std::vector<Rohstoff*>>();
    goods->push_back(item);
}

// Asks the level for the value of each item instead of multiplying the record's price, and gives 0
// without goods or without a level.
int SaleSlot::totalValue(GameLevel* level) const {
    int sum = 0;
    if (goods && level)
        for (Rohstoff* item : *goods)
            sum += level->goodsValue(item);
    return sum;
}

// Builds one control of the market window and hands it over to the parent, which owns it from then
// on. The returned pointer lets the caller hang buttons under a row. Controls without a texture,
// such as the rows, get an empty source rectangle and are painted by their callback.
GuiElement* Game::addMarketChild(GuiElement* parent, int id, const char* textKey, Textur* texture, int w,
                                 int h, int x, int y, int mode, double fx, double fy, GuiDrawOp callback) {
    GuiElementDesc desc(id, nullptr, textKey, texture, texture);
    const GuiRect rect(x, y, w, h, false);
    const ScreenRect source = texture ? ScreenRect(texture->getRect()) : ScreenRect();
    const GuiBehaviour behaviour(this, callback, true, true, 0.5, 0.5, true);
    const GuiAnchor anchor{mode, fx, fy};
    return parent->addChild(std::make_unique<GuiElement>(&desc, &rect, &source, &behaviour, &anchor, "",
                                                         GuiBorder{}, GuiBorder{}));
}

// Pauses the level and rebuilds the window's controls and lists from scratch. The stored list is
// only read: storeList takes copies of its pointers, so moving goods about in the window leaves
// the caller's list as it was.
void Game::openSaleDialog(std::vector<Rohstoff*>* stored) {
    state = kLevelPaused;
    blurIn();
    if (!level || !marketPanel)
        return;
    // Sizes are laid out for 1024 by 768 and shrink on a narrower canvas, cut to whole pixels: at
    // 800 by 600 both factors are 0.78125 and W(120) gives 93. Wider canvases keep the sizes as
    // written.
    const bool small = canvasWidth() < 1024;
    const float sx = small ? float(canvasWidth()) / 1024.f : 1.f;
    const float sy = small ? float(canvasHeight()) / 768.f : 1.f;
    auto W = [&](int v) { return int(float(v) * sx); };
    auto H = [&](int v) { return int(float(v) * sy); };
    const GuiDrawOp panels = &GUIDrawKlasse::drawElement2;
    const GuiDrawOp button = &GUIDrawKlasse::drawElement3;
    const GuiDrawOp shop = &GUIDrawKlasse::drawElement4;
    Textur* buttonTex = tex(gameTex::kButton);

    // While the second tutorial level is being learnt, its steps point at the one OK button.
    Profil* p = activeProfile();
    // The OK button must already exist for this branch; on an opening without one the full build
    // below creates it.
    if (p && p->tutorial && !p->isTutorialDone("Level2") && marketPanel->findById(gameId::kMarketOk)) {
        marketPanel->deleteChildrenExcept({gameId::kMarketOk});
    } else {
        marketPanel->deleteChildren();
        addMarketChild(marketPanel, gameId::kMarketOk, "OK_BUTTON", buttonTex, W(120), H(70), 0, -50, 6, 0.15,
                       0.5, button);
    }
    addMarketChild(marketPanel, gameId::kMarketCancel, "ABBRECHEN_BUTTON", buttonTex, W(250), H(70), 0, -50,
                   6, 0.825, 0.5, button);
    addMarketChild(marketPanel, gameId::kLoadColumn, nullptr, nullptr, W(300), H(721), 0, 0, 8, 0.5, 0.5,
                   panels);

    storeList.clear();
    buyList.clear();
    // One empty record per prototype comes first, so that the rows follow the level's order and
    // not the order of the stored items. An item whose name matches no prototype gets no row.
    for (Rohstoff* proto : level->getPrototypes())
        storeList.emplace_back(level->goodsName(proto));
    if (stored)
        for (Rohstoff* item : *stored) {
            const std::string name = level->goodsName(item);
            for (SaleSlot& record : storeList)
                if (record.name == name)
                    record.add(item);
        }
    // Kinds without stock go before the rows are built, because a row's number is its index in
    // storeList.
    storeList.erase(std::remove_if(storeList.begin(), storeList.end(),
                                   [](const SaleSlot& r) { return r.goodsCount() == 0; }),
                    storeList.end());
    // The first item stands for its kind: its icon and value are shown for the whole row.
    for (SaleSlot& record : storeList) {
        Rohstoff* first = record.goods->front();
        const GoodsIcon icon = level->goodsIcon(first);
        record.icon = icon.texture;
        record.iconRect = icon.rect;
        record.price = level->goodsValue(first);
    }

    Textur* sell = tex(gameTex::kSellGold);
    const int rowW = W((sell ? sell->getWidth() : 0) / 3 - 30);
    // An empty storehouse has no rows, and so no row height to share out.
    if (!storeList.empty()) {
        // Rows are at most 70 high and share the space when there are many kinds. In a panel 720
        // high, 7 kinds would get 74 each and are held to 70, while 10 kinds get 52.
        const int rowH = std::min(70, (marketPanel->getRect().height - 200) / int(storeList.size()));
        for (int i = 0; i < int(storeList.size()); ++i) {
            // The row and its two buttons carry the same offset i, which marketClick and
            // drawMarketElement turn back into an index of storeList. Records must therefore keep
            // their places while the window is open, even when their goods run out.
            GuiElement* row = addMarketChild(marketPanel, gameId::kStoreRow + i, nullptr, nullptr, rowW,
                                             H(rowH - 10), 0, 100 + i * rowH, 6, 1.0 / 6.0, 0.5, panels);
            addMarketChild(row, gameId::kTakeOne + i, "ADD_EINS", buttonTex, W(40), H(50), 0, 0, 8, 0.7, 0.5,
                           shop);
            addMarketChild(row, gameId::kTakeAll + i, "ADD_ALLE", buttonTex, W(70), H(50), 0, 0, 8, 0.95, 0.5,
                           shop);
        }
    }
    // The counts of these goods hold 1 plus the number ordered, so a count of 1 means nothing is
    // ordered. The rest of the window's sums rest on that.
    buyList = level->getBuyGoods();
    for (int i = 0; i < int(buyList.size()); ++i) {
        GuiElement* row = addMarketChild(marketPanel, gameId::kBuyRow + i, nullptr, nullptr, rowW, H(60), 0,
                                         int(float(100 + 70 * i) * sy), 6, 5.0 / 6.0, 0.5, panels);
        addMarketChild(row, gameId::kOrderMore + i, "ADD_EINS", buttonTex, W(60), H(50), 0, 0, 8, 0.7, 0.5,
                       shop);
        addMarketChild(row, gameId::kOrderLess + i, "REM_EINS", buttonTex, W(60), H(50), 0, 0, 8, 0.95, 0.5,
                       shop);
    }
    marketPanel->setAlpha(0.f);
    marketPanel->fadeIn();
}

// Puts one item on the load and tells whether it fitted. On false the item still belongs to the
// caller's list, so callers remove it from there only after true.
bool Game::addToSaleSlot(Rohstoff* item) {
    if (!level || !item)
        return false;
    const int perStack = level->getRollerCapacity(false);
    const std::string name = level->goodsName(item);
    // Started stacks are filled before a new one is opened, and this works even when the number of
    // stacks is at its limit. With 10 per stack, 25 items of one kind become stacks of 10, 10 and
    // 5.
    for (SaleSlot& slot : saleSlots)
        if (slot.name == name && slot.goodsCount() < perStack) {
            slot.add(item);
            return true;
        }
    if (int(saleSlots.size()) >= level->getRollerCapacity(true))
        return false;
    saleSlots.push_back(goodsRecord(level.get(), name, item));
    return true;
}

// Gives an item back to the record of its kind. That record is normally still there, since taking
// its last item leaves it in the list with no goods; otherwise a new one is added at the end,
// which moves no existing index.
bool Game::returnToStore(Rohstoff* item) {
    const std::string name = level ? level->goodsName(item) : std::string();
    for (SaleSlot& record : storeList)
        if (record.name == name) {
            record.add(item);
            return true;
        }
    storeList.push_back(goodsRecord(level.get(), name, item));
    return true;
}

// Unloads the stack under the mouse, one item or the whole stack. The load column is a single
// control, so the stack has to be found from the mouse position.
void Game::hitSaleSlot(Mouse* mouse, bool all) {
    GuiElement* column = getHovered();
    if (!mouse || !column || column->getDesc().id != gameId::kLoadColumn || saleSlots.empty())
        return;
    const platform::Vec2 m = mouse->getPosition();
    const double x = column->getRect().x;
    const double y = column->getRect().y;
    for (std::size_t k = 0; k < saleSlots.size(); ++k) {
        // Each box has a hit area of 100 by 60 around its centre, and centres lie 70 apart: the
        // first covers 100 to 160 below the column's top, the second 170 to 230, and the 10 pixels
        // between hit nothing. The numbers must match the drawing of the load column in
        // drawMarketElement.
        const double cx = x + 50.0;
        const double cy = y + 130.0 + 70.0 * double(k);
        if (!(m.x > cx - 50.0 && m.x <= cx + 50.0 && m.y > cy - 30.0 && m.y <= cy + 30.0))
            continue;
        // front is valid here because a stack starts with one item and is removed as soon as it is
        // empty.
        std::vector<Rohstoff*>& goods = *saleSlots[k].goods;
        do {
            returnToStore(goods.front());
            goods.erase(goods.begin());
        } while (all && !goods.empty());
        // Erasing the stack ends the life of the goods reference and moves the later stacks down
        // by one, so the loop must not go on after it.
        if (goods.empty())
            saleSlots.erase(saleSlots.begin() + std::ptrdiff_t(k));
        return;
    }
}

int Game::saleTotal() const {
    int sum = 0;
    for (const SaleSlot& slot : saleSlots)
        sum += slot.totalValue(level.get());
    return sum;
}

// The value of the load counts as money for the orders. With 100 in hand and a load worth 50,
// three items at 40 cost 120 and pass; a cost of exactly 150 passes too. The sums run in double so
// that large products do not overflow an int.
bool Game::canAfford() const {
    if (!level || buyList.empty())
        return true;
    double cost = 0.0;
    for (Rohstoff* item : buyList)
        cost += double(level->goodsCount(item) - 1) * double(level->goodsValue(item));
    return cost <= double(level->getMoney()) + double(saleTotal());
}

// Despite its name this sends off the loaded goods: the stacks are joined into one list, in order,
// for the vehicle. With nothing loaded no vehicle is sent. The orders are handled by
// applyPurchase.
void Game::buyItems() {
    if (!level || saleSlots.empty())
        return;
    std::vector<Rohstoff*> load;
    for (const SaleSlot& slot : saleSlots)
        if (slot.goods)
            load.insert(load.end(), slot.goods->begin(), slot.goods->end());
    level->sendRoller(load);
}

void Game::applyPurchase() {
    if (!level)
        return;
    // The level gets the goods with their counts still holding the orders, so the reset to 1 has
    // to come after this call.
    level->buyItems(buyList);
    for (Rohstoff* item : buyList)
        level->setGoodsCount(item, 1);
}

// Forgets the load, the store rows and the orders, for Cancel as well as after OK. Only the lists
// of pointers go; the items are the level's own. buyList keeps its entries, with their counts back
// at 1, until the next opening replaces it.
void Game::refreshSaleSlots() {
    for (SaleSlot& slot : saleSlots)
        slot.goods.reset();
    for (SaleSlot& record : storeList)
        record.goods.reset();
    if (level)
        for (Rohstoff* item : buyList)
            level->setGoodsCount(item, 1);
    storeList.clear();
    saleSlots.clear();
}

// Returns true for an id of the market's own controls even when the click changes nothing, such as
// a full load or an order already at 0, and false for other ids.
bool Game::marketClick(int id, InputState* input) {
    Mouse* mouse = input;
    auto closeWindow = [&] {
        refreshSaleSlots();
        blurOut();
        state = kLevelRunning;
    };
    if (id == gameId::kMarketOk) {
        // When the orders cost too much the window stays open with load and orders unchanged, so
        // the player can correct them.
        if (canAfford()) {
            if (marketPanel)
                marketPanel->fadeOut();
            // The load and the orders must be handed to the level before closeWindow, which
            // empties saleSlots and sets the counts back.
            buyItems();
            applyPurchase();
            closeWindow();
        } else if (level) {
            level->addFloatingText(gameText("GEHT_NICHT"), mouse);
        }
        return true;
    }
    if (id == gameId::kMarketCancel) {
        if (marketPanel)
            marketPanel->fadeOut();
        closeWindow();
        return true;
    }
    if (inRange(id, gameId::kTakeOne)) {
        const std::size_t i = std::size_t(id - gameId::kTakeOne);
        // The item leaves the store only once the load has accepted it, so it is in one of the two
        // lists and not in both or neither.
        if (i < storeList.size() && storeList[i].goodsCount() > 0 &&
            addToSaleSlot(storeList[i].goods->front()))
            storeList[i].goods->erase(storeList[i].goods->begin());
        return true;
    }
    if (inRange(id, gameId::kTakeAll)) {
        const std::size_t i = std::size_t(id - gameId::kTakeAll);
        if (i >= storeList.size() || !storeList[i].goods)
            return true;
        std::vector<Rohstoff*>& goods = *storeList[i].goods;
        std::size_t j = 0;
        // Each turn either shortens the list or raises j, so the loop ends even when the load is
        // full. The refused item stays at the front, and what does not fit remains in the store.
        while (j < goods.size()) {
            if (addToSaleSlot(goods.front()))
                goods.erase(goods.begin());
            else
                ++j;
        }
        return true;
    }
    if (inRange(id, gameId::kOrderMore)) {
        const std::size_t i = std::size_t(id - gameId::kOrderMore);
        if (!level || i >= buyList.size())
            return true;
        Rohstoff* item = buyList[i];
        const int count = level->goodsCount(item);
        // count - 1 is the number already ordered, so one kind can be ordered up to a single stack
        // of the vehicle.
        if (count - 1 >= level->getRollerCapacity(false))
            return true;
        // count is also the number ordered after this click: with 2 ordered it is 3, and the money
        // must cover three pieces. The test looks at this kind alone; canAfford adds up the other
        // orders when OK is clicked.
        if (double(level->getMoney()) + double(saleTotal()) >=
            double(count) * double(level->goodsValue(item)))
            level->setGoodsCount(item, count + 1);
        else
            level->addFloatingText(gameText("NO_MONEY"), mouse);
        return true;
    }
    if (inRange(id, gameId::kOrderLess)) {
        const std::size_t i = std::size_t(id - gameId::kOrderLess);
        // A count of 1 is the floor, as it stands for no order.
        if (level && i < buyList.size() && level->goodsCount(buyList[i]) > 1)
            level->setGoodsCount(buyList[i], level->goodsCount(buyList[i]) - 1);
        return true;
    }
    return false;
}

// Paints the controls that have no texture of their own: a store row, a purchase row or the load
// column, told apart by id. A is the element's alpha and goes into the colours of box, icon and
// text, so that they fade together with the window.
void Game::drawMarketElement(GuiElement* e, const ScreenRect& R, unsigned A) {
    const int id = e->getDesc().id;
    const GuiRect& rect = e->getRect();
    const platform::Color black = argb(int(A), 0);
    const platform::Color white = argb(int(A), 0xFFFFFFu);
    Textur* box = tex(gameTex::kKaestchenGold);
    // cx and cy are the centre of the box. The icon fills a square of 50 by 50 from 20 left and 30
    // above it, and the count is set against the right side of a slightly wider area.
    auto drawBox = [&](int cx, int cy, Textur* icon, const platform::Rect& iconRect, int count) {
        if (box) {
            const platform::Rect src = box->getRect();
            gameDraw::sprite(box, &src, {1.f, 1.f},
                             {float(cx - box->getWidth() / 2), float(cy - box->getHeight() / 2)}, white);
        }
        if (icon)
            gameDraw::inRect(icon, &iconRect, {cx - 20, cy - 30, cx + 30, cy + 20}, white);
        gameDraw::text("Dialog", formatText("%dx", {count}), {cx - 20, cy - 30, cx + 50, cy + 20},
                       textFormat::kRight, black);
    };
    // The coin moves right as the number gets longer, by 10 pixels per power of ten: a price of 10
    // shifts it by 10, 1000 by 30.
    auto drawPrice = [&](int cx, int cy, int price) {
        gameDraw::text("Normal", formatText("%d", {price}), {cx + 65, cy - 30, cx + 200, cy + 20},
                       textFormat::kVCenter, black);
        // A price of 0 or less has no logarithm: its coin sits where a price of 1 would put it.
        const double shift = price > 0 ? 10.0 * std::log10(double(price)) : 0.0;
        if (Textur* gold = tex(gameTex::kGold)) {
            const platform::Rect src = gold->getRect();
            gameDraw::sprite(gold, &src, {0.4f, 0.6f}, {float(cx + 65 + shift + 10), float(cy - 20)}, white);
        }
    };
    const int cx = int(rect.x) + 50;
    if (inRange(id, gameId::kStoreRow)) {
        const std::size_t i = std::size_t(id - gameId::kStoreRow);
        // The lists can be shorter than the rows on screen: refreshSaleSlots empties storeList
        // while the panel may still be fading out.
        if (i >= storeList.size())
            return;
        const int cy = int(rect.y) + rect.height / 2;
        drawBox(cx, cy, storeList[i].icon, storeList[i].iconRect, storeList[i].goodsCount());
        drawPrice(cx, cy, storeList[i].price);
    } else if (inRange(id, gameId::kBuyRow)) {
        const std::size_t i = std::size_t(id - gameId::kBuyRow);
        if (i >= buyList.size() || !level)
            return;
        const int cy = int(rect.y) + rect.height / 2;
        const GoodsIcon icon = level->goodsIcon(buyList[i]);
        // Shows the number ordered, so a row without an order reads 0x.
        drawBox(cx, cy, icon.texture, icon.rect, level->goodsCount(buyList[i]) - 1);
        drawPrice(cx, cy, level->goodsValue(buyList[i]));
    } else if (id == gameId::kLoadColumn) {
        const platform::Color brown = argb(int(A), 0x4C1900u);
        gameDraw::text("Normal", gameText("LADEFLAECHE"), {R.left, R.top + 30, R.right, R.bottom},
                       textFormat::kCenter, brown);
        // Stack k is drawn at the place where hitSaleSlot looks for it; change both together.
        for (std::size_t k = 0; k < saleSlots.size(); ++k)
            drawBox(cx, int(rect.y + 130 + 70 * double(k)), saleSlots[k].icon, saleSlots[k].iconRect,
                    saleSlots[k].goodsCount());
        const platform::Rect total{int(rect.x - 40), int(rect.y + rect.height - 200),
                                   int(rect.x + rect.width + 40), int(rect.y + rect.height)};
        gameDraw::inRect(tex(gameTex::kKaestchenGesamt), nullptr, total, white);
        gameDraw::text("Ingame_Buttons", gameText("GESAMTBETRAG"),
                       {total.left, total.top - 50, total.right, total.bottom - 50}, textFormat::kCenter,
                       brown);
        // The total is the value of the load less the cost of the orders, and is negative when the
        // orders cost more: a load of 50 against orders of 120 shows -70.
        int cost = 0;
        if (level)
            for (Rohstoff* item : buyList)
                cost += (level->goodsCount(item) - 1) * level->goodsValue(item);
        gameDraw::text("Ingame_riesig", formatText("%d ", {saleTotal() - cost}),
                       {total.left, total.top, total.right, total.bottom - 20},
                       textFormat::kCenter | textFormat::kVCenter, brown);
    }
}

// Draws the name of the goods in the hovered store or purchase row beside the mouse. Other
// controls leave the label empty and show nothing.
void Game::drawSlotTexts(Mouse* mouse) {
    GuiElement* e = getHovered();
    Canvas* canvas = activeCanvas();
    if (!mouse || !e || !canvas)
        return;
    const int id = e->getDesc().id;
    std::string label;
    if (inRange(id, gameId::kStoreRow) && std::size_t(id - gameId::kStoreRow) < storeList.size())
        label = storeList[std::size_t(id - gameId::kStoreRow)].name;
    else if (inRange(id, gameId::kBuyRow) && std::size_t(id - gameId::kBuyRow) < buyList.size() && level)
        label = level->goodsName(buyList[std::size_t(id - gameId::kBuyRow)]);
    if (label.empty())
        return;
    const platform::Vec2 m = mouse->getPosition();
    const int x = int(m.x + 50.f);
    const int y = int(m.y + 50.f);
    const platform::Rect r = canvas->measureText("Normal", label, {x, y, x, y}, 0x400);
    // The text is centred in an area 30 wider and 20 higher than measured, which leaves a margin
    // inside the frame.
    const platform::Rect area{r.left, r.top, r.right + 30, r.bottom + 20};
    gameDraw::frame(area, 20, 0x7FFFFFFFu, 0xFFFFFFFFu);
    gameDraw::text("Normal", label, area, textFormat::kCenter | textFormat::kVCenter, 0xFF000000u);
}
