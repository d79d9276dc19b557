// Creatures of the level and the market vehicle's trips.
#include "world/Level.h"

#include "core/Node.h"
#include "gfx/Poly.h"
#include "world/LevelOwner.h"
#include "world/objects/Feld.h"
#include "world/objects/Lager.h"
#include "world/objects/Rohstoff.h"
#include "world/objects/Roller.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

#include <climits>

// Puts creatures into the level and sends the market vehicle out to sell or fetch goods. Creatures
// get the rectangle around all field polygons as their area, are loaded from their data and
// activated, and then join the level's lists. Both kinds of trip need the vehicle and change
// nothing without it. Selling only notes the proceeds on the vehicle, while buying takes the money
// at once.
platform::Rect Level::getSpawnArea() const {
    platform::Rect area{INT_MAX, INT_MAX, 0, 0};
    for (const Feld* f : felder)
        if (const Poly* p = f->getPoly()) {
            const platform::Rect b = p->getBoundingRect();
            area.left = std::min(area.left, b.left);
            area.top = std::min(area.top, b.top);
            area.right = std::max(area.right, b.right);
            area.bottom = std::max(area.bottom, b.bottom);
        }
    return area;
}

void Level::spawnTier(const std::string& tierName) {
    if (tierName.empty())
        return;
    if (tierName == "Windhose") {
        spawnWindhose();
        return;
    }
    showTutorialDialog(tierName);
    const platform::Rect s = getSpawnArea();
    // The area is drawn in from the edges, and bottom and right use the already moved top and
    // left. For 0 to 1000 both ways this gives left 150, top 300, bottom 895 and right 872.
    const int left = int(s.left + 0.15 * (s.right - s.left));
    const int top = int(s.top + 0.3 * (s.bottom - s.top));
    const int bottom = int(s.bottom - 0.15 * (s.bottom - top));
    const int right = int(s.right - 0.15 * (s.right - left));
    auto* tier = new Tiere(this);
    tier->load(animalSection ? animalSection->getChild(0, tierName) : nullptr, 0, 0);
    tier->setArea(left, top, right, bottom);
    tier->activate();
    addTier(tier);
}

void Level::spawnWindhose() {
    if (owner && owner->getGameState() == gameState::kRunning)
        owner->showTutorialDialog("Windhose");
    // The whirlwind gets the full rectangle, without the margins of the other creatures.
    const platform::Rect s = getSpawnArea();
    auto* w = new Windhose(this);
    w->load(catalogue ? catalogue->getChild(0, "Windhose") : nullptr, 0, 0);
    w->setArea(s.left, s.top, s.right, s.bottom);
    w->activate();
    addWindhose(w);
}

bool Level::killTierByName(const std::string& tierName) {
    if (tierName.empty())
        return false;
    Tiere* tier = getTierByName(tierName);
    return tier ? tier->kill() : false;
}

// An empty name selects all creatures. The list is a copy, but its pointers are the level's own
// creatures.
std::vector<Tiere*> Level::getTiere(const std::string& tierName) const {
    if (tierName.empty())
        return animals;
    std::vector<Tiere*> out;
    for (Tiere* t : animals)
        if (t->getName(false) == tierName)
            out.push_back(t);
    return out;
}

Tiere* Level::getTierByName(const std::string& tierName) const {
    for (Tiere* t : animals)
        if (t->getName(false) == tierName)
            return t;
    return nullptr;
}

// The items are deleted here, so the caller must not use its pointers afterwards. The list comes
// by value, which keeps the loop valid while the storehouse removes entries from its own.
void Level::sendRoller(std::vector<Rohstoff*> items) {
    auto* roller = static_cast<Roller*>(getObjectByType(kTypRoller));
    if (!roller)
        return; // without a vehicle nothing leaves the store
    auto* lager = static_cast<Lager*>(getObjectByType(kTypLager));
    std::vector<std::string> cargo;
    int sum = 0;
    for (Rohstoff* item : items) {
        if (!item)
            continue;
        cargo.push_back(item->name);
        // The storehouse must let go of the item before it is deleted below.
        if (lager)
            lager->removeRohstoff(item);
        sum += item->value;
        delete item;
    }
    roller->saleMoney = sum;
    roller->setCargoNames(std::move(cargo));
    roller->activate();
}

void Level::buyItems(std::vector<Rohstoff*> items) {
    auto* roller = static_cast<Roller*>(getObjectByType(kTypRoller));
    if (!roller)
        return; // nothing can be fetched, so nothing is paid
    int sum = 0;
    for (const Rohstoff* item : items) {
        if (!item)
            continue;
        roller->addBought(item);
        // One unit of the count is not charged: a count of 3 at value 20 costs 40, and a count of
        // 1 costs nothing. If the whole sum is 0, the vehicle is not started.
        sum += (item->count - 1) * item->value;
    }
    addMoney(-sum);
    if (sum != 0)
        roller->activate();
}
