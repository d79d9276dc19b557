// Reading a saved "ACTIVE_LEVEL" tree back into a freshly loaded level.
#include "world/Level.h"

#include "core/DataBounds.h"
#include "core/Logger.h"
#include "core/Node.h"
#include "world/LevelItem.h"
#include "world/objects/Feld.h"
#include "world/objects/Pflanze.h"
#include "world/objects/Rohstoff.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

/// Raises the object's stage towards the saved one, never past the highest stage it can reach.
void raiseTo(Objekte* object, int saved) {
    const int target = std::min(saved, object->getMaxStage());
    while (object->getStage() < target && object->canRaiseStage())
        object->raiseStage();
}

} // namespace

void Level::restore(const Node* saved) {
    if (!saved)
        return;
    if (const Node* n = saved->getChild(0, "GUTHABEN"); n && n->getValueCount() > 0) {
        money = databounds::toIntChecked(n->getDouble(0, money), money);
    }
    if (const Node* n = saved->getChild(0, "PLAYED_TIME"); n && n->getValueCount() > 0)
        playedTime = n->getDouble(0, playedTime);

    // A level saved before a kind was renamed names it by a former name; its goods and goal
    // counts come back under the present one, and so the level is saved under that one again.
    auto kindOf = [this](const std::string& savedName) {
        return rohstoffManager ? rohstoffManager->presentName(savedName) : savedName;
    };

    // Stored goods: one item per child, counted for every goal of its kind.
    auto storeSaved = [this](const std::string& name) {
        Rohstoff* item = rohstoffManager ? rohstoffManager->getRohstoff(name) : nullptr;
        if (!item)
            return true; // no such kind: passed over
        if (const Objekte* lager = getObjectByType(kTypLager)) {
            const platform::Vec2 at = lager->getPosition(false);
            item->setPosition(at.x, at.y);
        }
        if (!storeItem(item)) {
            delete item;
            return false;
        }
        if (levelItem)
            for (std::size_t g = 0; g < levelItem->goalGoods.size() && g < levelItem->goalProgress.size();
                 ++g)
                if (levelItem->goalGoods[g] == name)
                    ++levelItem->goalProgress[g];
        return true;
    };
    // Goods the storehouse refuses at its first stage are tried again once the buildings (the
    // storehouse's own stage among them) are back.
    std::vector<std::string> refused;
    if (const Node* stored = saved->getChild(0, "ROHSTOFFE"))
        for (int i = 0; const Node* child = stored->getChild(i); ++i)
            if (const std::string kind = kindOf(child->getName()); !storeSaved(kind))
                refused.push_back(kind);

    // The saved goal counts replace what the stored goods counted.
    auto applyGoals = [this, saved, &kindOf] {
        const Node* ziele = saved->getChild(0, "ZIELE");
        if (!ziele || !levelItem)
            return;
        for (int i = 0; const Node* child = ziele->getChild(i); ++i) {
            const auto& goods = levelItem->goalGoods;
            const auto it = std::find(goods.begin(), goods.end(), kindOf(child->getName()));
            const std::size_t g = std::size_t(it - goods.begin());
            if (it != goods.end() && g < levelItem->goalProgress.size())
                levelItem->goalProgress[g] = child->getInt(0, levelItem->goalProgress[g]);
        }
    };
    applyGoals();

    // Buildings: the k-th child of a name stands for the k-th building of that name; a building
    // that is not there was built on a site, which is built again free of charge.
    if (const Node* gebaeude = saved->getChild(0, "GEBAEUDE")) {
        std::map<std::string, int> occurrence;
        std::set<const Objekte*> matched;
        for (int i = 0; const Node* child = gebaeude->getChild(i); ++i) {
            // A level saved before its building was renamed names it by a former name.
            const std::string name = buildingNames.presentName(child->getName());
            const int savedStage = child->getInt(0, 0);
            int k = occurrence[name]++;
            Objekte* building = nullptr;
            for (Objekte* b : buildings)
                if (b->getName(false) == name && k-- == 0) {
                    building = b;
                    break;
                }
            if (!building) {
                Objekte* site = nullptr;
                for (Objekte* b : buildings)
                    if (!matched.count(b) && b->getUmbauName() == name) {
                        site = b;
                        break;
                    }
                if (!site)
                    continue;
                // A rebuilt site is replaced by the new building at the end of the list; a site
                // whose building the catalogue lacks stays as it is.
                const Objekte* lastBefore = buildings.back();
                askRebuild(site, true, true);
                if (buildings.back() != lastBefore && buildings.back()->getName(false) == name)
                    building = buildings.back();
            }
            if (!building)
                continue;
            matched.insert(building);
            raiseTo(building, savedStage);
        }
    }

    if (!refused.empty()) {
        for (const std::string& name : refused)
            if (!storeSaved(name))
                logLine(8, 0, "Game::loadLevelItems   Konnte Rohstoff nicht hinzuf\xFCgen...!"); // hinzufügen
        applyGoals();
    }

    // Plants: new ones at random points of their field, with the saved water and growth.
    if (const Node* felderNode = saved->getChild(0, "FELDER")) {
        for (int i = 0; const Node* child = felderNode->getChild(i, "Feld"); ++i) {
            const Node* index = child->getChild(0, "INDEX");
            const int at = index ? index->getInt(0, -1) : -1;
            if (at < 0 || std::size_t(at) >= felder.size())
                continue;
            const Node* plants = child->getChild(0, "PFLANZEN");
            for (int j = 0; const Node* plantNode = plants ? plants->getChild(j) : nullptr; ++j) {
                Node* entry = catalogue ? catalogue->getChild(0, plantNode->getName()) : nullptr;
                if (!entry) {
                    logLine(8, 0, "Level::restore   Keine Pflanze im Katalog: " + plantNode->getName());
                    continue;
                }
                auto* plant = new Pflanze(this);
                plant->load(entry, 0, 0);
                if (!felder[std::size_t(at)]->addPflanze(plant)) {
                    logLine(8, 1,
                            "Level::restore   PFLANZEN beyond " + std::to_string(Feld::kMaxPflanzen) +
                                " on field " + std::to_string(at) + " left out");
                    delete plant;
                    break;
                }
                if (const Node* n = plantNode->getChild(0, "WASSER"); n && n->getValueCount() > 0)
                    plant->water = float(n->getDouble(0, plant->water));
                if (const Node* n = plantNode->getChild(0, "WACHSTUM"); n && n->getValueCount() > 0)
                    plant->remainingGrowth = float(n->getDouble(0, plant->remainingGrowth));
            }
        }
    }
}
