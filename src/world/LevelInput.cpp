// Mouse moves and left clicks over the running level, the tool cursor and the right-click info
// box.
#include "world/Level.h"

#include "core/DInput.h"
#include "core/Engine.h"
#include "core/InputState.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "ui/GameText.h"
#include "world/InfoBox.h"
#include "world/LevelItem.h"
#include "world/LevelOwner.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

#include <algorithm>
#include <cmath>

namespace {

// Taken from money only after a field has accepted the seed.
constexpr int kSeedPrice = 10;

/// The mouse point grown by 25 pixels on every side, each edge cut towards zero.
platform::Rect mouseRect(platform::Vec2 m) {
    // For a mouse at (10.5, 100) the edges are -14, 75, 35 and 125: the left edge -14.5 is cut to
    // -14, not rounded down to -15.
    return {int(m.x - 25.f), int(m.y - 25.f), int(m.x + 25.f), int(m.y + 25.f)};
}

} // namespace

// Decides what the mouse is over, testing goods, animals and whirlwinds before fields, in the same
// order as MouseLDown. Whatever lies above a field ends that field's hover, so a click is not
// meant for both.
void Level::MouseMove(Mouse* mouse, SeedType* seed) {
    if (!mouse)
        return;
    const platform::Vec2 m = mouse->getPosition();
    // The distance is taken from hoverAnchor and not from the last event, so small jitter does not
    // restart the hover time, while a slow drift counts once it adds up to more than 5 pixels.
    if (std::hypot(double(m.x - hoverAnchor.x), double(m.y - hoverAnchor.y)) > 5.0)
        hoverTime = 0.f;
    // Chosen afresh on every move: the sowing cursor with a seed in hand, otherwise none. Over a
    // field, update() may replace it with a tool.
    currentToolCursor = seed && *seed != seedType::kNone ? toolCursors[kCursorSow] : nullptr;

    // Clears the flag in the field and the pointer here together; both must always name the same
    // field. With no hovered field it does nothing, so each early return can call it.
    auto leaveField = [&] {
        if (!hoveredFeld)
            return;
        logLine(8, 0, "Level::MouseMove   Mouse left field: " + hoveredFeld->getName(false));
        hoveredFeld->hovered = false;
        hoveredFeld = nullptr;
    };

    const platform::Rect r = mouseRect(m);
    // Goods gliding into a building are passed over, just as a click passes them over, so they do
    // not hide the field below.
    for (const Rohstoff* item : goods)
        if (!item->removeOnArrival && item->hitRect(r.left, r.top, r.right, r.bottom))
            return leaveField();
    for (Tiere* tier : animals)
        if (tier->handleButtons(mouse))
            return leaveField();
    for (Windhose* w : windhosen)
        if (w->isHit(mouse)) {
            currentToolCursor = toolCursors[kCursorBellows];
            return leaveField();
        }
    // Moves only when no goods, animal or whirlwind caught the mouse; above those the anchor keeps
    // its former place.
    hoverAnchor = m;
    for (Feld* feld : felder) {
        if (!feld->isHit(mouse))
            continue;
        // Still the same field: flag and pointer are right already, and returning here avoids a
        // log line for every move.
        if (feld == hoveredFeld)
            return;
        if (hoveredFeld) {
            hoveredFeld->hovered = false;
            logLine(8, 0, "Level::MouseMove   Mouse left field: " + hoveredFeld->getName(false));
        }
        feld->hovered = true;
        hoveredFeld = feld;
        logLine(8, 0, "Level::MouseMove   Mouse entered field: " + feld->getName(false));
        return;
    }
    leaveField();
}

// Works through five groups in a fixed order, and a group that acts on the click usually returns,
// so one click has one effect. The returns after an erase are also needed because the loop's
// iterator is invalid by then.
void Level::MouseLDown(Mouse* mouse, SeedType* seed) {
    if (!mouse)
        return;
    const platform::Vec2 m = mouse->getPosition();

    // 1. Goods lying under the mouse go into the storehouse.
    if (getObjectByType(kTypLager)) {
        const platform::Rect r = mouseRect(m);
        for (auto it = goods.begin(); it != goods.end(); ++it) {
            Rohstoff* item = *it;
            // Inputs gliding into a building are the building's already.
            if (item->removeOnArrival || !item->hitRect(r.left, r.top, r.right, r.bottom))
                continue;
            // On success the item belongs to the store, so it is erased from goods without a
            // delete. On failure it stays on the map and can be clicked again.
            if (storeItem(item)) {
                if (levelItem)
                    for (std::size_t g = 0; g < levelItem->goalGoods.size(); ++g)
                        if (levelItem->goalGoods[g] == item->name && g < levelItem->goalProgress.size())
                            ++levelItem->goalProgress[g];
                // Erased only after the goal loop above has read the item's name.
                goods.erase(it);
                playSound(storeSound);
            } else {
                addFloatingText("Storage is full!");
            }
            return;
        }
    }

    // 2. Animals: a caged one becomes goods, a pest takes a click, a dead one is cleared away.
    for (auto it = animals.begin(); it != animals.end(); ++it) {
        Tiere* tier = *it;
        if (tier->handleButtons(mouse)) {
            logLine(8, 0, "Level::MouseLDown   Mousedown on Tier:  " + tier->getName(false));
            // An animal with no clicks left is turned into the goods item of the same name;
            // without a goods manager or a matching item it just disappears.
            if (tier->getClicksLeft() <= 0) {
                Rohstoff* item =
                    rohstoffManager ? rohstoffManager->getRohstoff(tier->getName(false)) : nullptr;
                if (item) {
                    // The place is read now because the animal is deleted before the item may have
                    // to be put down there.
                    const platform::Vec2 foot = tier->getAnchor();
                    item->setPosition(foot.x, foot.y);
                }
                // The object leaves the level's lists before it is freed, so that no later walk
                // over them meets a dead pointer.
                removeObject(tier);
                animals.erase(it);
                delete tier;
                // The animal is already gone at this point, so an item the full store refuses is
                // handed to dropRohstoff instead of being lost.
                if (item && !storeItem(item)) {
                    dropRohstoff(item);
                    addFloatingText("Storage is full!");
                }
                return;
            }
            // Only a pest uses up the click here. A harmless animal with clicks left lets it go on
            // to the following checks.
            if (tier->isBad()) {
                tier->click();
                return;
            }
        }
        if (tier->isDead()) {
            removeObject(tier);
            animals.erase(it);
            delete tier;
            return;
        }
    }

    // 3. Whirlwinds take clicks until they are blown away.
    for (auto it = windhosen.begin(); it != windhosen.end(); ++it) {
        Windhose* w = *it;
        if (w->isHit(mouse)) {
            logLine(8, 0, "Level::MouseLDown   Mousedown on windhose:  " + w->getName(false));
            if (w->getClicksLeft() > 0 && w->isBad()) {
                w->click();
                return;
            }
        }
        if (w->getClicksLeft() <= 0) {
            removeObject(w);
            windhosen.erase(it);
            delete w;
            return;
        }
    }

    // 4. The hovered field: harvest or plow, water, or sow.
    if (hoveredFeld) {
        if (hoveredFeld->getFirstPflanze()) {
            if (hoveredFeld->isHarvestable()) {
                hoveredFeld->startHarvest();
                return;
            }
            auto* well = static_cast<Brunnen*>(getObjectByType(kTypBrunnen));
            // With an empty or missing well the click is not used up and goes on to sowing, where
            // sow() decides whether the field takes the seed.
            if (well && well->getLoads() > 0) {
                const int schwere = getSchwere();
                if (schwere == 1 || (schwere == 0 && hoveredFeld->needsWater())) {
                    hoveredFeld->water(well->useLoad());
                    playSound(waterSound);
                }
                // Returns even if the plant was not watered, so a click on a planted field does
                // not sow while the well holds water.
                return;
            }
        }
        // Null without a seed type or when the type has no catalogue name; the click then passes
        // to the buildings.
        if (const char* plant = seed ? seedType::catalogueName(*seed) : nullptr) {
            if (money >= kSeedPrice) {
                Node* entry = catalogue ? catalogue->getChild(0, plant) : nullptr;
                if (!entry)
                    logLine(8, 0, std::string("Level::MouseLDown   Keine Pflanze im Katalog: ") + plant);
                else if (hoveredFeld->sow(entry)) {
                    // The empty string and -10 give the text "-10". Text and payment both depend
                    // on sow() succeeding, so a refused seed costs nothing.
                    addFloatingTextAt(formatText("%s%d", {"", -kSeedPrice}), 200, canvasHeight() - 100);
                    money -= kSeedPrice;
                }
            } else {
                addFloatingText(gameText("NO_MONEY"));
            }
        }
    }

    // 5. The first idle building under the mouse (its buttons act first).
    for (std::size_t i = 0; i < buildings.size(); ++i) {
        Objekte* b = buildings[i];
        if (!b->handleButtons(mouse))
            continue;
        logLine(8, 0, "Level::MouseLDown   Mousedown on Object:  " + b->getName(false));
        // A busy building does not stop the search: one behind it that is also under the mouse may
        // still take the click.
        if (b->isBusy())
            continue;
        // The vehicle opens the sale dialog through the owner; every other building handles its
        // click in activate().
        if (b->getObjektTyp() == kTypRoller) {
            const Objekte* roller = getObjectByName("Roller");
            auto* lager = static_cast<Lager*>(getObjectByType(kTypLager));
            // Without a storehouse the market still opens, with nothing to sell, for buying.
            if (roller && !roller->isBusy() && owner)
                owner->openSaleDialog(lager ? lager->getRohstoffListe() : &noStoredGoods);
        } else {
            b->activate();
        }
        return;
    }
}

bool Level::hasToolCursor() const {
    if (!currentToolCursor || !owner || owner->getGameState() != gameState::kRunning)
        return false;
    // The other tools act on a field and need one under the mouse. The bellows act on a whirlwind,
    // for which MouseMove has just cleared hoveredFeld.
    return hoveredFeld || currentToolCursor == toolCursors[kCursorBellows];
}

void Level::drawToolCursor() {
    if (!currentToolCursor || !owner || !owner->hasOwnCursor())
        return;
    Canvas* canvas = activeCanvas();
    const AnimFrame* f = currentToolCursor->getCurrentFrame();
    DInput* input = hub->getDInput();
    if (!canvas || !f || !input)
        return;
    const platform::Vec2 m = input->getMouse()->getPosition();
    // Centres the frame on the mouse using whole halves: a 41 pixel wide frame starts 20 pixels to
    // the left.
    const platform::Vec2 p{m.x - float(f->rect.width() / 2), m.y - float(f->rect.height() / 2)};
    canvas->drawSprite(f->texture, &f->rect, {1.f, 1.f}, p, 0xFFFFFFFFu);
}

// Opens the box at once, without the hover delay, and prefers the hovered field's plant to a
// building. Unlike updateHover, it shows the field's tooltip for a plant. If nothing is hit, an
// open box stays.
void Level::showInfoBox(Mouse* mouse) {
    if (hoveredFeld)
        if (Pflanze* first = hoveredFeld->getFirstPflanze()) {
            closeInfoBox();
            infoBox =
                new InfoBox(first->getCurrentAnimation(), first->getName(true), hoveredFeld->getTooltip());
            keepInfoBoxClearOfHud();
            return;
        }
    for (Objekte* b : buildings)
        if (b->isHit(mouse)) {
            closeInfoBox();
            infoBox = new InfoBox(b->getCurrentAnimation(), b->getName(true), b->getTooltip());
            keepInfoBoxClearOfHud();
            return;
        }
}
