// The upgrade and rebuild questions of the Level, asked in the game screen's question panel.
#include "world/Level.h"

#include "core/Node.h"
#include "ui/GameText.h"
#include "ui/GuiElement.h"
#include "world/LevelItem.h"
#include "world/LevelOwner.h"
#include "world/objects/Gebaeude.h"

namespace {

/// The question panel when it exists and is hidden.
GuiElement* hiddenPanel(LevelOwner* owner) {
    GuiElement* panel = owner ? owner->getQuestionPanel() : nullptr;
    return panel && panel->getDesc().alpha <= 0.f ? panel : nullptr;
}

/// A question text as it fits the panel's buffer of 256 characters.
std::string questionText(const char* key, const std::string& name) {
    std::string text = formatText(gameText(key), {name});
    if (text.size() > 255)
        text.resize(255);
    return text;
}

} // namespace

void Level::askUpgrade(Objekte* object, bool confirmed) {
    if (!object)
        return;
    const bool atOnce = levelItem && levelItem->name == "Tutorial Part 3";
    if (!atOnce) {
        if (GuiElement* panel = hiddenPanel(owner)) {
            pendingUpgrade = object;
            panel->fadeIn();
            panel->getDesc().extra1 = questionText("UPGRADE_ABFRAGE", object->getName(true));
            owner->setGameState(gameState::kQuestion);
            return;
        }
        if (!confirmed)
            return;
    }
    addMoney(-object->getCost(object->getStage()));
    object->upgrade();
    showTutorialDialog(object->getName(false));
    if (object->getStage() == object->getMaxStage() && object->getUpgradeButton())
        object->deleteUpgradeButton();
    pendingUpgrade = nullptr;
}

void Level::askRebuild(Objekte* site, bool free, bool confirmed) {
    if (!site)
        return;
    const int price = site->getUmbauInfo() ? site->getUmbauInfo()->price : 0;
    if (!free) {
        if (money < price) {
            std::string text = formatText("%s (%d)", {gameText("NO_MONEY"), price});
            if (text.size() > 63)
                text.resize(63);
            addFloatingText(text);
            return;
        }
        if (GuiElement* panel = hiddenPanel(owner)) {
            pendingRebuild = site;
            panel->fadeIn();
            panel->getDesc().extra1 = questionText("UMBAU_ABFRAGE", site->getName(true));
            owner->setGameState(gameState::kQuestion);
            return;
        }
    }
    if (!confirmed)
        return;
    if (!free)
        addMoney(-price);
    const UmbauInfo* plan = site->getUmbauInfo();
    auto* building = new Gebaeude(this);
    Node* entry = plan && buildingSection ? buildingSection->getChild(0, plan->name) : nullptr;
    building->load(entry, plan ? plan->first : 0, plan ? plan->second : 0);
    auto back = std::make_unique<UmbauInfo>();
    back->name = site->getName(false);
    back->first = site->getStage();
    back->second = site->getMaxStage();
    back->price = site->getCost(site->getStage());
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
