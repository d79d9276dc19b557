// Goals, money and stock of the Level, and the lookups of its objects.
#include "world/Level.h"

#include "core/DSound.h"
#include "core/Engine.h"
#include "core/FindByName.h"
#include "gfx/Animation.h"
#include "gfx/Canvas.h"
#include "ui/GameText.h"
#include "world/InfoBox.h"
#include "world/LevelItem.h"
#include "world/objects/Brunnen.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"
#include "world/objects/Tiere.h"

#include <algorithm>

// Decides whether the level is won or stuck, and carries out the changes of money and goods that
// decision depends on. Storage calls look up the storehouse by type among the buildings, so
// without one nothing is stored and counts are zero. A win needs the goal money and every goal
// count at once; a goal without a progress entry counts as 0. Goods on the loose are kept in a
// list of their own, apart from the stored ones.
bool Level::goalsReached() const {
    if (!levelItem)
        return false;
    if (money < levelItem->goalMoney)
        return false;
    for (std::size_t i = 0; i < levelItem->goalCounts.size(); ++i) {
        const int have = i < levelItem->goalProgress.size() ? levelItem->goalProgress[i] : 0;
        if (have < levelItem->goalCounts[i])
            return false;
    }
    return true;
}

// The level is stuck in two cases: no money, no unwithered first plant on a field and nothing left
// to sell or under way, or a full storehouse with no vehicle to empty it.
bool Level::canContinue() const {
    bool living = false;
    for (const Feld* f : felder) {
        const Pflanze* first = f->getFirstPflanze();
        if (first && !first->isWithered())
            living = true;
    }
    if (money == 0 && !living) {
        const Objekte* roller = getObjectByName("Roller");
        if (!roller)
            return false;
        if (goods.empty() && countStored("") == 0 && !roller->isBusy())
            return false;
    }
    const auto* lager = static_cast<const Lager*>(getObjectByType(kTypLager));
    if (lager && lager->isFull() && !getObjectByType(kTypRoller))
        return false;
    return true;
}

// Only gains get a sign here, since %d writes the minus itself: 50 shows "+ 50", -50 shows "-50".
// No lower limit is kept, so the caller checks the funds first, as askRebuild does.
void Level::addMoney(int amount) {
    if (amount != 0) {
        addFloatingTextAt(formatText("%s%d", {amount > 0 ? "+ " : "", amount}), 200, canvasHeight() - 100);
        if (amount > 0)
            playSound(coinSound);
    }
    money += amount;
}

// On false the item still belongs to the caller; restore deletes it then.
bool Level::storeItem(Rohstoff* item) {
    auto* lager = static_cast<Lager*>(getObjectByType(kTypLager));
    if (!item || !lager || !lager->addRohstoff(item))
        return false;
    if (Animation* a = item->getCurrentAnimation()) {
        a->setFrame(0);
        a->setSpeed(0.0);
    }
    return true;
}

int Level::countStored(const std::string& kind) const {
    const auto* lager = static_cast<const Lager*>(getObjectByType(kTypLager));
    return lager ? lager->countRohstoff(kind) : 0;
}

std::vector<Rohstoff*> Level::getLagerRohstoffe(std::vector<std::string> names) {
    auto* lager = static_cast<Lager*>(getObjectByType(kTypLager));
    return lager ? lager->getRohstoffListe(names) : std::vector<Rohstoff*>{};
}

void Level::dropRohstoff(Rohstoff* item) {
    if (!item)
        return;
    if (Animation* a = item->getCurrentAnimation())
        a->setSpeed(10.0);
    closeInfoBox();
    item->vanishing = true;
    goods.push_back(item);
    playSound(dropSound);
}

// The item joins the loose goods whether or not it was stored; water also uses up a load of the
// well.
void Level::takeRohstoff(Rohstoff* item, bool fromStore) {
    if (!item)
        return;
    goods.push_back(item);
    if (item->name == "Wasser")
        if (auto* well = static_cast<Brunnen*>(getObjectByType(kTypBrunnen)))
            well->useLoad();
    if (fromStore)
        if (auto* lager = static_cast<Lager*>(getObjectByType(kTypLager)))
            lager->removeRohstoff(item);
}

Objekte* Level::getObjectByType(int type) const {
    return findFirstBy(buildings, &Objekte::getObjektTyp, type);
}

Objekte* Level::getObjectByName(const std::string& wanted) const {
    return findFirstBy(buildings, &Objekte::name, wanted);
}

Objekte* Level::getObjectByRecordName(const std::string& wanted) const {
    return findFirstBy(buildings, &Objekte::getUmbauName, wanted);
}

// Takes the object out of both lists but does not delete it. askRebuild deletes the site only
// after this call, so neither list keeps a dangling pointer.
void Level::removeObject(Objekte* object) {
    buildings.erase(std::remove(buildings.begin(), buildings.end(), object), buildings.end());
    drawList.erase(std::remove(drawList.begin(), drawList.end(), object), drawList.end());
}

bool Level::killTier(Tiere* tier) {
    return tier && !tier->isDead() ? tier->kill() : false;
}
