#pragma once
// The scripted farmer of the whole-program tests: looks at the running level of the game screen and
// says where a player clicks next to win the first sample level — papyrus seed in hand, sow, water
// from the well (refilled when empty), harvest, store the goods, send one load to the market with
// the donkey cart and, in the market window, take everything and confirm. The caller clicks through
// the window messages a real mouse sends; the farmer only decides.
#include "core/InputState.h"
#include "e2e/MenuPlayer.h"
#include "frontend/MainMenu.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "gfx/Poly.h"
#include "world/Level.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Windhose.h"

#include <string>

namespace e2e {

/// A point at which the object takes the mouse and that is not on one of its buttons, searched
/// over a box around its position in whole pixels (as a click is sent); skip passes over that
/// many such points first.
inline bool hitPoint(Objekte* o, float& x, float& y, int skip = 0) {
    Mouse m;
    const platform::Vec2 p = o->getPosition(false);
    const float w = float(o->getFrameWidth() * o->getScale().x);
    const float h = float(o->getFrameHeight() * o->getScale().y);
    for (int j = 1; j < 12; ++j)
        for (int i = 1; i < 12; ++i) {
            m.x = float(int(p.x - w + 3.f * w * float(i) / 12.f));
            m.y = float(int(p.y - h + 3.f * h * float(j) / 12.f));
            if (o->getUpgradeButton() && o->getUpgradeButton()->isHit(&m))
                continue;
            if (o->getUmbauButton() && o->getUmbauButton()->isHit(&m))
                continue;
            if (o->isHit(&m) && skip-- <= 0) {
                x = m.x;
                y = m.y;
                return true;
            }
        }
    return false;
}

/// The middle of a whirlwind's particles, where a click blows on it; it must have a particle.
inline platform::Vec2 debrisCentre(const Windhose& w) {
    platform::Vec2 sum{};
    for (const auto& d : w.getDebris()) {
        sum.x += d->getPoint().x;
        sum.y += d->getPoint().y;
    }
    const float n = float(w.getDebris().size());
    return {sum.x / n, sum.y / n};
}

/// One click the farmer wants: on the element of that id of the game screen, or (element 0) at
/// the point; then pause frames of rest. An empty step means there is nothing to do this frame.
struct FarmMove {
    std::string step;
    int element = 0;
    float x = 0.f;
    float y = 0.f;
    int pause = 4;
    explicit operator bool() const { return !step.empty(); }
};

/// The game screen the menu runs; null while the menu shows.
inline Game* gameScreen(MainMenu& menu) {
    return menu.getGame() ? menu.getGame()->getGameScreen() : nullptr;
}

/// Carries a move out as a player does: a click on its element, or else at its point. False for
/// an empty move and for an element that is not there.
inline bool carryOut(Game& game, const FarmMove& move) {
    if (!move)
        return false;
    if (move.element)
        return ScriptedHands::click(game, move.element);
    ScriptedHands::clickAt(int(move.x), int(move.y));
    return true;
}

/// The work on the fields a player does next: sow the first empty field (coins allowing),
/// harvest a ripe one or water a thirsty one while the well has loads; else refill an empty well.
/// An empty move when there is nothing to do.
inline FarmMove fieldWork(Level& level) {
    auto* well = static_cast<Brunnen*>(level.getObjectByType(5));
    for (Feld* f : level.getFelder()) {
        const platform::Rect b = f->getPoly()->getBoundingRect();
        const float cx = float(b.left + b.right) / 2.f;
        const float cy = float(b.top + b.bottom) / 2.f + 15.f;
        const bool planted = f->getFirstPflanze() != nullptr;
        const bool act = !planted ? level.getMoney() >= 10
                                  : f->isHarvestable() || (f->needsWater() && well && well->getLoads() > 0);
        if (act)
            return {!planted ? "sow" : f->isHarvestable() ? "harvest" : "water", 0, cx, cy, planted ? 20 : 4};
    }
    float x = 0.f;
    float y = 0.f;
    if (well && well->getLoads() == 0 && !well->isBusy() && level.getMoney() >= 20 && hitPoint(well, x, y))
        return {"refill", 0, x, y, 10};
    return {};
}

class Farmer {
public:
    /// The next click in the running level (kLevelRunning), in the market window the cart
    /// opened (kLevelPaused with the market panel faded in), or on through a story dialog.
    FarmMove next(Game& game) {
        if (game.getState() == kStoryDialog)
            return story(game);
        if (game.getState() == kLevelPaused)
            return market(game);
        if (game.getState() == kLevelRunning)
            return farm(game);
        return {};
    }
    bool hasSentToMarket() const { return sentToMarket; }
    /// A story dialog is skipped with its button once that shows, else clicked on part by part.
    static FarmMove story(Game& game) {
        for (int i = 0; i < gameWindow::kCount; ++i)
            if (GuiElement* root = game.getWindow(i))
                if (root->findById(gameId::kStorySkip))
                    return on("story: skip", gameId::kStorySkip, 20);
        return on("story", gameId::kStoryRoot, 20);
    }

private:
    static FarmMove at(const char* step, float x, float y, int pause = 4) { return {step, 0, x, y, pause}; }
    static FarmMove on(const char* step, int element, int pause = 4) {
        return {step, element, 0.f, 0.f, pause};
    }

    FarmMove market(Game& game) {
        if (game.getShownWindow() == gameWindow::kLevelStart || !game.getMarketPanel() ||
            game.getMarketPanel()->getDesc().alpha < 255.f)
            return {};
        if (game.getSaleSlots().empty())
            return on("take all", gameId::kTakeAll);
        sentToMarket = true;
        return on("ok", gameId::kMarketOk, 60);
    }

    FarmMove farm(Game& game) {
        Level* level = game.getLevel() ? game.getLevel()->worldLevel() : nullptr;
        if (!level)
            return {};
        if (game.getToolMode() != 1)
            return on("seed", gameId::kSeedPapyrus);
        float x = 0.f;
        float y = 0.f;
        // Goods on the map go into the storehouse, but only one before the market trip.
        const bool mayStore = sentToMarket || level->countStored("Papyrus") == 0;
        for (Rohstoff* g : level->getGoods())
            if (mayStore && hitPoint(g, x, y))
                return at("store", x, y);
        if (!sentToMarket && level->countStored("Papyrus") > 0) {
            for (Objekte* b : level->getBuildings())
                if (b->getObjektTyp() == 7 && !b->isBusy() && hitPoint(b, x, y))
                    return at("cart", x, y, 10);
        }
        return fieldWork(*level);
    }

    bool sentToMarket = false;
};

} // namespace e2e
