#pragma once
// The scripted farmer of the whole-program tests: looks at the running level of the game screen and
// says where a player clicks next to win the first sample level — papyrus seed in hand, sow, water
// from the well (refilled when empty), harvest, store the goods, send one load to the market with
// the donkey cart and, in the market window, take everything and confirm. The caller clicks through
// the window messages a real mouse sends; the farmer only decides.
#include "core/InputState.h"
#include "game/Game.h"
#include "game/GameTypes.h"
#include "gfx/Poly.h"
#include "world/Level.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Rohstoff.h"

#include <string>

namespace e2e {

/// A point at which the object takes the mouse, searched over a box around its position.
inline bool hitPoint(Objekte* o, float& x, float& y) {
    Mouse m;
    const platform::Vec2 p = o->getPosition(false);
    const float w = float(o->getFrameWidth() * o->getScale().x);
    const float h = float(o->getFrameHeight() * o->getScale().y);
    for (int j = 1; j < 12; ++j)
        for (int i = 1; i < 12; ++i) {
            m.x = p.x - w + 3.f * w * float(i) / 12.f;
            m.y = p.y - h + 3.f * h * float(j) / 12.f;
            if (o->isHit(&m)) {
                x = m.x;
                y = m.y;
                return true;
            }
        }
    return false;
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
        auto* well = static_cast<Brunnen*>(level->getObjectByType(5));
        for (Feld* f : level->getFelder()) {
            const platform::Rect b = f->getPoly()->getBoundingRect();
            const float cx = float(b.left + b.right) / 2.f;
            const float cy = float(b.top + b.bottom) / 2.f + 15.f;
            const bool planted = f->getFirstPflanze() != nullptr;
            const bool act = !planted
                                 ? level->getMoney() >= 10
                                 : f->isHarvestable() || (f->needsWater() && well && well->getLoads() > 0);
            if (act)
                return at(!planted             ? "sow"
                          : f->isHarvestable() ? "harvest"
                                               : "water",
                          cx, cy, planted ? 20 : 4);
        }
        if (well && well->getLoads() == 0 && !well->isBusy() && level->getMoney() >= 20 &&
            hitPoint(well, x, y))
            return at("refill", x, y, 10);
        return {};
    }

    bool sentToMarket = false;
};

} // namespace e2e
