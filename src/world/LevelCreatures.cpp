// The level's creatures: the spawning area over the fields, animals and whirlwinds made by name
// (from the "ENEMY" schedule and from production buildings), lookups and kills by name, the
// decorations of "Deko.cfg", and the removal of animals that have faded out.
#include "world/Level.h"

#include "core/FindByName.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "gfx/Poly.h"
#include "world/LevelItem.h"
#include "world/LevelOwner.h"
#include "world/objects/Deko.h"
#include "world/objects/Feld.h"
#include "world/objects/Tiere.h"
#include "world/objects/Windhose.h"

#include <algorithm>
#include <climits>
#include <cmath>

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

platform::Rect Level::getTierArea() const {
    const platform::Rect s = getSpawnArea();
    // 15 % of the width off the left, 30 % of the height off the top, then 15 % of what is left
    // off the bottom and the right, each cut towards zero.
    const int left = int(s.left + 0.15 * (double(s.right) - s.left));
    const int top = int(s.top + 0.3 * (double(s.bottom) - s.top));
    const int bottom = int(s.bottom - 0.15 * (double(s.bottom) - top));
    const int right = int(s.right - 0.15 * (double(s.right) - left));
    return {left, top, right, bottom};
}

void Level::spawnTier(const std::string& tierName) {
    if (tierName.empty())
        return;
    if (tierName == "Windhose") {
        spawnWindhose();
        return;
    }
    showTutorialDialog(tierName);
    Node* entry = animalSection ? animalSection->getChild(0, tierName) : nullptr;
    if (!entry) // it still comes, loaded from nothing: the data has to be mended
        logLine(8, 0, "Level::spawnTier   Kein Tier mit Namen: " + tierName);
    const platform::Rect a = getTierArea();
    auto* tier = new Tiere(this);
    tier->load(entry, 0, 0);
    tier->setArea(a.left, a.top, a.right, a.bottom);
    tier->activate();
    addTier(tier);
}

void Level::spawnWindhose() {
    if (owner && owner->getGameState() == gameState::kRunning)
        owner->showTutorialDialog("Windhose");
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
    // The first living one: an animal that is already dying cannot starve a second time.
    for (Tiere* t : animals)
        if (!t->isDead() && t->getName(false) == tierName)
            return t->kill();
    return false;
}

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
    return findFirstBy(animals, &Tiere::name, tierName);
}

void Level::spawnDueEnemies() {
    if (!levelItem)
        return;
    std::vector<std::string>& names = levelItem->enemyNamesLeft;
    std::vector<double>& times = levelItem->enemyTimesLeft;
    for (std::size_t i = 0; i < names.size() && i < times.size();) {
        if (std::abs(playedTime - times[i]) < 1.0) {
            const std::string spawn = names[i];
            names.erase(names.begin() + std::ptrdiff_t(i));
            times.erase(times.begin() + std::ptrdiff_t(i));
            spawnTier(spawn);
        } else {
            ++i;
        }
    }
}

void Level::removeFadedTiere() {
    for (std::size_t i = 0; i < animals.size();) {
        Tiere* tier = animals[i];
        if (tier->isDead() && tier->alpha <= 0.f) {
            removeObject(tier);
            animals.erase(animals.begin() + std::ptrdiff_t(i));
            delete tier;
        } else {
            ++i;
        }
    }
}

void Level::loadDekos(const Node* root) {
    if (!root)
        return;
    for (int i = 0; Node* child = root->getChild(i); ++i) {
        auto* deko = new Deko(this);
        deko->load(child, 0, 0);
        dekos.push_back(deko);
        drawList.push_back(deko);
    }
}
