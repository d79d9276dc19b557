// The upgrade and rebuild questions of the Level, asked in the game screen's question panel.
#include "world/Level.h"

#include "core/Logger.h"
#include "core/Node.h"
#include "ui/GameText.h"
#include "ui/GuiElement.h"
#include "world/LevelItem.h"
#include "world/LevelOwner.h"
#include "world/objects/Gebaeude.h"

namespace {

/// Asks the question of the text key about the object in the question panel when the panel
/// exists and is hidden: the object becomes the pending one and the game waits for the answer.
/// False (nothing asked) without such a panel. The text is cut to the panel's buffer of 256
/// characters.
bool askInPanel(LevelOwner* owner, const char* key, Objekte* object, Objekte*& pending) {
    GuiElement* panel = owner ? owner->getQuestionPanel() : nullptr;
    if (!panel || !(panel->getDesc().alpha <= 0.f))
        return false;
    std::string text = formatText(gameText(key), {object->getName(true)});
    if (text.size() > 255)
        text.resize(255);
    pending = object;
    panel->fadeIn();
    panel->getDesc().extra1 = text;
    owner->setGameState(gameState::kQuestion);
    return true;
}

} // namespace

void Level::askUpgrade(Objekte* object, bool confirmed) {
    if (!object)
        return;
    const bool atOnce = levelItem && levelItem->name == "Tutorial Part 3";
    if (!atOnce) {
        if (askInPanel(owner, "UPGRADE_ABFRAGE", object, pendingUpgrade))
            return;
        if (!confirmed)
            return;
    }
    // Nothing is paid for a stage the object's data does not have.
    if (object->canRaiseStage()) {
        addMoney(-object->getCost(object->getStage()));
        object->upgrade();
    }
    showTutorialDialog(object->getName(false));
    if (object->getStage() == object->getMaxStage() && object->getUpgradeButton())
        object->deleteUpgradeButton();
    pendingUpgrade = nullptr;
}

void Level::askRebuild(Objekte* site, bool free, bool confirmed) {
    if (!site)
        return;
    const int price = site->getUmbauInfo() ? site->getUmbauInfo()->price : 0;
    if (!free && site->getUmbauInfo() && site->getUmbauInfo()->priceMissing) {
        // Without a price the building would come for nothing: the site stays.
        logLine(8, 0,
                "Level::askRebuild   Kein Preis f\xFCr Bauplatz " + site->getUmbauInfo()->name + " (Kosten " +
                    std::to_string(site->getUmbauInfo()->first) + "): nicht gebaut");
        if (pendingRebuild == site)
            pendingRebuild = nullptr;
        return;
    }
    if (!free) {
        if (money < price) {
            std::string text = formatText("%s (%d)", {gameText("NO_MONEY"), price});
            if (text.size() > 63)
                text.resize(63);
            addFloatingText(text);
            return;
        }
        if (askInPanel(owner, "UMBAU_ABFRAGE", site, pendingRebuild))
            return;
    }
    if (!confirmed)
        return;
    const UmbauInfo* plan = site->getUmbauInfo();
    Node* entry = plan && buildingSection ? buildingSection->getChild(0, plan->name) : nullptr;
    if (!entry) {
        // The site stays and nothing is paid when the catalogue has no such building.
        logLine(8, 0,
                "Level::askRebuild   Geb\xE4ude nicht im Katalog: " + (plan ? plan->name : std::string()));
        if (pendingRebuild == site)
            pendingRebuild = nullptr;
        return;
    }
    if (!free)
        addMoney(-price);
    auto* building = new Gebaeude(this);
    building->load(entry, plan->first, plan->second);
    auto back = std::make_unique<UmbauInfo>();
    back->name = site->getName(false);
    back->first = site->getStage();
    back->second = site->getMaxStage();
    back->price = site->getCost(site->getStage());
    back->priceMissing = !site->hasCost(site->getStage());
    building->setUmbauInfo(std::move(back));
    building->createUmbauButton();
    building->playUpgradeEffect();
    addBuilding(building);
    removeObject(site);
    playSound(buildSound);
    showTutorialDialog(building->getName(false));
    if (pendingRebuild == site)
        pendingRebuild = nullptr;
    if (pendingUpgrade == site)
        pendingUpgrade = nullptr;
    delete site;
}
