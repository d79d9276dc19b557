// The saved game in the active profile: the results of every level item ("SAVEGAME" / "LEVEL"),
// the running level ("ACTIVE_LEVEL") and the points ("GUTHABEN"); written by saveGame, read back
// when the level items are built.
#include "game/Game.h"
#include "game/GameLog.h"

#include "core/Node.h"
#include "core/Profil.h"
#include "core/ProfilManager.h"
#include "world/LevelItem.h"

void Game::saveGame() {
    Profil* p = activeProfile();
    if (!p)
        return;
    if (!savedGameRead) {
        // The screen never got to its level items (no level list): writing its empty lists would
        // drop the stored results and a running level that was never resumed.
        logGame("Game::saveGame", "the saved game was never read: it is kept as stored");
        p->guthaben = points;
        profiles->save();
        return;
    }
    auto savegame = std::make_unique<Node>("SAVEGAME");
    auto list = std::make_unique<Node>("LEVEL");
    auto write = [&](const std::vector<std::unique_ptr<LevelItem>>& items) {
        for (const auto& item : items) {
            auto node = std::make_unique<Node>(item->name);
            node->addChild(std::make_unique<Node>("ZEIT"))
                ->addValue(std::make_unique<NodeValue>(item->bestTime));
            node->addChild(std::make_unique<Node>("ANZ"))
                ->addValue(std::make_unique<NodeValue>(item->finishCount));
            list->addChild(std::move(node));
        }
    };
    write(tutorialItems);
    write(levelItems);
    // What the stored game holds for levels this screen has no item for (a damaged or changed
    // level list) is not this screen's to drop: it stays as it was, for a list that has them again.
    const Node* stored = p->savegame ? p->savegame.get() : nullptr;
    int kept = 0;
    if (const Node* storedList = stored ? stored->getChild(0, "LEVEL") : nullptr)
        for (int i = 0; const Node* result = storedList->getChild(i, ""); ++i)
            if (!hasItem(result->getName())) {
                list->addChild(result->clone());
                ++kept;
            }
    if (kept > 0)
        logGame("Game::saveGame",
                std::to_string(kept) + " results of levels not in the level list kept as stored");
    savegame->addChild(std::move(list));
    // A level won while its window is open has its result in the list; what its finish shows on
    // the map comes the next time the map opens.
    const std::string wonLevel =
        level && state == kLevelWon && winRecordedFor ? winRecordedFor->name : unfinishedWin;
    if (!wonLevel.empty())
        savegame->addChild(std::make_unique<Node>("WON_LEVEL"))
            ->addValue(std::make_unique<NodeValue>(wonLevel));
    // A won level is finished: resuming it would win it twice.
    if (level && state != kLevelWon) {
        savegame->addChild(level->save());
    } else if (const Node* active = stored ? stored->getChild(0, "ACTIVE_LEVEL") : nullptr) {
        const Node* nameNode = active->getChild(0, "NAME");
        if (!nameNode || !hasItem(nameNode->getText(0, ""))) {
            logGame("Game::saveGame", "the running level of a level not in the level list is kept as stored");
            savegame->addChild(active->clone());
        }
    }
    p->guthaben = points;
    p->savegame = std::move(savegame);
    profiles->save();
}

bool Game::hasItem(const std::string& name) const {
    for (const auto* items : {&tutorialItems, &levelItems})
        for (const auto& item : *items)
            if (item->name == name)
                return true;
    return false;
}

void Game::applySaveGame() {
    savedGameRead = true;
    const int index = profiles ? profiles->getActiveIndex() : -1;
    std::unique_ptr<Node> copy = index >= 0 ? profiles->loadSavegame(index) : nullptr;
    if (const Node* list = copy ? copy->getChild(0, "LEVEL") : nullptr) {
        auto apply = [&](const Node* saved, std::vector<std::unique_ptr<LevelItem>>& items) {
            for (auto& item : items) {
                if (item->name != saved->getName())
                    continue;
                if (const Node* zeit = saved->getChild(0, "ZEIT"); zeit && zeit->getValueCount() > 0) {
                    const double t = zeit->getDouble(0, 0.0);
                    if (t > 0.0) {
                        item->bestTime = t;
                        updateMedal(item.get());
                    }
                }
                const Node* anz = saved->getChild(0, "ANZ");
                item->finishCount = anz ? anz->getInt(0, 0) : 0;
                return;
            }
        };
        for (int i = 0; const Node* saved = list->getChild(i, ""); ++i) {
            apply(saved, levelItems);
            apply(saved, tutorialItems);
        }
    }
    // A win whose finish was not shown keeps its unlocks for the glitter of that finish.
    if (const Node* won = copy ? copy->getChild(0, "WON_LEVEL") : nullptr;
        won && hasItem(won->getText(0, "")))
        unfinishedWin = won->getText(0, "");
    updateUnlocks(true);
    const Node* active = copy ? copy->getChild(0, "ACTIVE_LEVEL") : nullptr;
    if (!active)
        return;
    logGame("Game::loadLevelItems", "Savegame gefunden, Spiel wird geladen....");
    const Node* nameNode = active->getChild(0, "NAME");
    if (!nameNode || nameNode->getValueCount() == 0)
        return;
    const std::string name = nameNode->getText(0, "");
    LevelItem* found = nullptr;
    for (auto& item : levelItems)
        if (item->name == name)
            found = item.get();
    if (!found)
        for (auto& item : tutorialItems)
            if (item->name == name)
                found = item.get();
    if (!found)
        return;
    selectedItem = found;
    startLevel(found);
    if (level)
        level->restore(active);
}
